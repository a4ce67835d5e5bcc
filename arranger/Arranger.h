// Spreads a song's events over the parts of the sixteen MIDI channels: notes by the
// voice-allocation rule, commands to each voice, the end to every part.
#pragma once

#include <array>
#include <deque>
#include <memory>
#include <utility>
#include <vector>

#include "arranger/Channel.h"
#include "arranger/ChannelState.h"
#include "arranger/HeldBackSink.h"
#include "arranger/RankedVoices.h"
#include "arranger/VoiceUse.h"
#include "settings/Settings.h"

namespace mmlify {

class Arranger {
public:
    // The MIDI channels: every event reaches one of them, or all.
    static constexpr int kMidiChannels = 16;

    // Channels that the settings start with a voice count of their own begin as if a
    // controller 55 stood before every event of the song. Each part hands its events to a
    // sink from `sinks`.
    Arranger(const Settings& settings, PartSinkFactory sinks);

    // From now on each part's sink is told of the notes cut short in it, and the notes that a
    // channel keeping its highest or lowest pitches gives no voice when they are struck are
    // kept (the page draws both).
    void reportCuts(bool report) { cutsReported_ = report; }
    // A note given no voice when it was struck: in no part, so kept here, in time order for
    // each channel, while cuts are reported.
    struct Unvoiced {
        std::uint32_t time;
        std::uint8_t pitch, velocity;
    };
    const std::vector<Unvoiced>& unvoiced(int channel) const { return unvoiced_[channel & 0x0F]; }

    // Places one event of the song, or copies of it, into the parts; events come in time order.
    void route(const Event& event) {
        // A channel that keeps its highest or lowest pitches settles each tick once all of
        // its events are in.
        if (rankedChannels_ != 0 && event.time != now_) [[unlikely]] settleBefore(event.time);
        routeEvent(event);
    }
    // Whether routing `event` changes anything here: false for the events of another
    // arranger's channels (see routeOnly). The loop marker and the song-wide kinds reach
    // every channel, and each arranger takes its own share of them.
    bool concerns(const Event& event) const {
        const std::uint8_t kind = event.status & 0xF0;
        return owns(event.channel) || kind == Status::kSystem ||
               (kind == Status::kControlChange && event.data1 == Controller::kLoopMarker);
    }

    // From now on routes only what reaches the MIDI channels in `channels` (bit c for
    // channel c), so that another arranger can route the same events for the others at the
    // same time: no channel's parts or state depend on another channel's events.
    void routeOnly(std::uint16_t channels) {
        owned_ = channels;
        rankedChannels_ &= channels;
    }
    // Takes over the parts and the report of the channels that `other` routed (see
    // routeOnly), once both have routed every event. Their parts must hand their events to
    // sinks, and nothing more may be routed into this arranger afterwards.
    void takeChannels(Arranger& other);
    // Whether the channel keeps its highest or lowest held pitches (--keep top or bottom),
    // which costs more to route than keeping the newest.
    bool ranksHeldPitches(int channel) const { return ranked_[channel & 0x0F] != nullptr; }
    // Keeps the controller state and appends what a control change contributes.
    void controlChange(const Event& event);

    std::vector<Channel> channels;
    std::array<ChannelState, kMidiChannels> state;
    // How each MIDI channel's notes fared, for the report.
    std::array<VoiceUse, kMidiChannels> use;
    // The events that every part of a channel gets, whatever its notes: the commands to each
    // voice, and the end.
    std::array<std::uint64_t, kMidiChannels> broadcasts{};

private:
    void routeEvent(const Event& event);
    void noteOn(const Event& event);
    // A note-on on a channel whose voices all sound.
    void cutForNote(const Event& event);
    void noteOff(const Event& event);
    // The rarer kinds stay out of line, so that routing a note costs no more than its own work.
    [[gnu::noinline]] void pitchBend(const Event& event);
    [[gnu::noinline]] void systemEvent(const Event& event);
    void endMarker(const Event& event);
    void setVoices(int channel, int voices);
    void appendLevel(const Event& event);
    void releaseHeldNotes(const Event& event);
    // Appends a copy of `event` to parts 0 to voices - 1 of the channel.
    void appendToEachVoice(int channel, const Event& event);
    // Makes sure the channel has a part `index`, which the allocation may name.
    Part& part(int channel, int index);
    void addPart(int channel);
    bool owns(int channel) const { return (owned_ >> (channel & 0x0F)) & 1; }

    // The channels whose rule ranks their held pitches (see RankedVoices).
    bool ranked(int channel) const { return (rankedChannels_ >> channel) & 1; }
    [[gnu::noinline]] void rankedNoteOn(const Event& event);
    [[gnu::noinline]] void rankedNoteOff(const Event& event);
    [[gnu::noinline]] void rankedPedalUp(const Event& event);
    // Settles every ranked channel's tick before `time`, and writes the notes that have
    // waited long enough to sound again.
    [[gnu::noinline]] void settleBefore(std::uint32_t time);
    // Gives the chosen pitches of a ranked channel their voices, after the events of tick now_.
    void settle(int channel);
    // Gives a chosen pitch of a ranked channel the lowest free part: it sounds from now when
    // struck now, and waits to sound again otherwise.
    void place(int channel, int pitch);
    // Ends a ranked channel's pitch in its part: with `noteOff` written, or, while it only
    // waits to sound again, without a trace.
    void unplace(int channel, int pitch, const Event& noteOff);
    // A waiting pitch sounds after all (from the time it got its part), or never.
    void stopWaiting(int channel, int pitch, bool sounds);
    // A stand-in for a part's sink while its note waits (see HeldBackSink).
    std::unique_ptr<PartSink> heldBackSink(std::unique_ptr<PartSink> sink);
    // Before the parts of `channel` receive anything but their ranked notes: the parts whose
    // notes wait get their stand-ins, so that what they receive follows their note, should it
    // sound. Most notes stop waiting before their parts receive anything else.
    void holdBackWaiting(int channel) {
        if (((unguarded_ >> (channel & 0x0F)) & 1) != 0) [[unlikely]] giveStandIns(channel & 0x0F);
    }
    [[gnu::noinline]] void giveStandIns(int channel);
    Event rankedEvent(int channel, std::uint8_t status, int pitch, std::uint8_t velocity, std::uint32_t time) const;

    const Settings settings_;  // a copy: the switches never change during a run
    PartSinkFactory sinks_;
    bool cutsReported_ = false;
    std::uint16_t owned_ = 0xFFFF;
    std::uint16_t rankedChannels_ = 0;
    std::uint16_t unsettled_ = 0;  // ranked channels whose held pitches or voices changed at now_
    // A note of a ranked channel that waits to sound again, from the tick it got its part;
    // they are placed in time order, so the first to be placed is the first due.
    struct Return {
        // Built where it is kept, field by field: a copy of one built byte by byte would wait
        // for its bytes to be written.
        Return(std::uint32_t tick, int onChannel, int ofPitch)
            : since(tick), channel(static_cast<std::uint8_t>(onChannel)), pitch(static_cast<std::uint8_t>(ofPitch)) {}
        std::uint32_t since;
        std::uint8_t channel, pitch;
    };
    std::deque<Return> returns_;
    std::uint16_t unguarded_ = 0;  // ranked channels with waiting parts that have no stand-in  // also those that no longer wait, until they are due
    std::uint64_t nextReturn_ = UINT64_MAX;  // when the first of returns_ is due
    std::uint32_t now_ = 0;  // the tick being routed, while ranked channels need to know it
    std::array<std::unique_ptr<RankedVoices>, kMidiChannels> ranked_;
    std::array<std::vector<Unvoiced>, kMidiChannels> unvoiced_;  // while cuts are reported
    std::vector<std::unique_ptr<HeldBackSink>> spareSinks_;
};

}  // namespace mmlify
