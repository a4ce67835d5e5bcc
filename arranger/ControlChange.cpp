/*
 * Applies control changes to the channel's state and writes what they contribute into its parts.
 * Volume and expression are stored separately but reach the parts as one combined level, while pan
 * and the loop marker are copied to each voice. Bend range and voice count write no event here;
 * they shape the bends and notes routed later. The hold pedal also writes nothing until it comes
 * up, when the notes released under it get their note-offs.
 */
#include "arranger/Arranger.h"

namespace mmlify {
namespace {

constexpr std::uint8_t kLargestBendRange = 32;

}  // namespace

void Arranger::controlChange(const Event& event) {
    const int channel = event.channel & 0x0F;
    ChannelState& channelState = state[channel];
    const std::uint8_t value = event.data2;

    switch (event.data1) {
    case Controller::kDataEntry:
        // Only the pitch-bend sensitivity (registered parameter 0/0) is acted on.
        if (channelState.rpnMsb == 0 && channelState.rpnLsb == 0) {
            // A range above the limit is not clamped: 32 is kept, but 33 stores 0, and later bends
            // then give a detune of 0. Both parameter numbers start at 0, so a data entry before
            // any selection also lands here.
            channelState.bendRange = value <= kLargestBendRange ? value : 0;
        }
        break;
    case Controller::kVolume:
        // With the switch off the stored volume stays 127, so the level equals the expression
        // alone.
        if (!settings_.levelChange) break;
        channelState.volume = value;
        appendLevel(event);
        break;
    case Controller::kExpression:
        if (!settings_.expression) break;
        channelState.expression = value;
        appendLevel(event);
        break;
    case Controller::kPan:
        if (settings_.panpot) appendToEachVoice(channel, event);
        break;
    case Controller::kVoiceCount:
        setVoices(channel, value == 0 ? 1 : value);
        use[channel].steered = true;
        break;
    case Controller::kLoopMarker:
        // One loop marker marks every voice of all sixteen channels at once.
        for (int target = 0; target < kMidiChannels; ++target) {
            if (!owns(target)) continue;
            Event marker = event;
            marker.channel = static_cast<std::uint8_t>(target);
            marker.data1 = Controller::kLoopMarker;
            marker.data2 = 0;
            appendToEachVoice(target, marker);
        }
        break;
    case Controller::kHoldPedal:
        if (!settings_.hold) break;
        // Any non-zero value counts as down, so 1 holds notes just as 127 does.
        channelState.hold = value;
        if (value == 0) releaseHeldNotes(event);
        break;
    case Controller::kRegisteredParameterLsb: channelState.rpnLsb = value; break;
    case Controller::kRegisteredParameterMsb: channelState.rpnMsb = value; break;
    default: break;
    }
}

void Arranger::setVoices(int channel, int voices) {
    // The parts' indexes, kept in a byte each by the sounding notes, rely on this bound.
    MMLIFY_EXPECT(voices >= 1 && voices <= kMostVoices);
    // Lowering the count removes no part, so notes sounding in the higher parts can still be ended
    // there.
    state[channel].voices = voices;
    if (ranked(channel)) {
        ranked_[channel]->reranked = true;
        unsettled_ |= static_cast<std::uint16_t>(1u << channel);
    }
    while (channels[channel].parts.size() < static_cast<std::size_t>(voices)) addPart(channel);
}

void Arranger::appendLevel(const Event& event) {
    const ChannelState& channelState = state[event.channel & 0x0F];
    Event level = event;
    level.data1 = Controller::kVolume;
    // The product is computed as int, so it cannot overflow a byte, and the division truncates:
    // volume 100 with expression 64 gives 6400 / 127 = 50.
    level.data2 = static_cast<std::uint8_t>(channelState.volume * channelState.expression / 127);
    appendToEachVoice(event.channel, level);
}

void Arranger::releaseHeldNotes(const Event& event) {
    const int channel = event.channel & 0x0F;
    if (ranked(channel)) return rankedPedalUp(event);
    // The pedal came up: every note released under it ends now, each in its own part.
    use[channel].pedalUp();
    state[channel].sounding.endReleased([&](const SoundingNote& note) {
        // The copy keeps the pedal event's time, so the note ends when the pedal rises, not when
        // its key did.
        Event noteOff = event;
        noteOff.status = Status::kNoteOff;
        noteOff.data1 = static_cast<std::uint8_t>(note.note);
        noteOff.data2 = 0;
        part(channel, note.part).append(noteOff);
    });
}

}  // namespace mmlify
