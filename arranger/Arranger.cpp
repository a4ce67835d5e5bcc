#include "arranger/Arranger.h"

#include "arranger/Detune.h"

namespace mmlify {

Arranger::Arranger(const Settings& settings, PartSinkFactory sinks)
    : channels(kMidiChannels), settings_(settings), sinks_(std::move(sinks)) {
    for (int channel = 0; channel < kMidiChannels; ++channel) {
        addPart(channel);
        const int voices = settings.startVoices[channel];
        if (voices != Settings::kFileVoices) setVoices(channel, voices == 0 ? 1 : voices);
        if (settings.keep[channel] != KeepRule::Newest) {
            ranked_[channel] = std::make_unique<RankedVoices>();
            ranked_[channel]->rule = settings.keep[channel];
            rankedChannels_ |= static_cast<std::uint16_t>(1u << channel);
        }
    }
}

void Arranger::routeEvent(const Event& event) {
    // Events of another arranger's channels change nothing here (see routeOnly).
    const bool mine = owns(event.channel);
    switch (event.status & 0xF0) {
    case Status::kNoteOff:
        if (mine) noteOff(event);
        break;
    case Status::kNoteOn:
        if (mine) noteOn(event);
        break;
    case Status::kControlChange:
        if (mine || event.data1 == Controller::kLoopMarker) controlChange(event);
        break;
    case Status::kProgramChange:
        if (mine) appendToEachVoice(event.channel, event);
        break;
    case Status::kPitchBend:
        if (mine) pitchBend(event);
        break;
    case Status::kSystem: systemEvent(event); break;
    default: break;  // key and channel pressure leave no trace
    }
}

void Arranger::systemEvent(const Event& event) {
    if ((event.channel & 0x0F) == SystemKind::kTempo) {
        Event tempo = event;
        tempo.channel = 0;
        tempo.status = Status::kPartTempo;
        if (!settings_.tempoFirst) {
            if (!owns(0)) return;  // tempo is written in channel 1's parts
            appendToEachVoice(0, tempo);
            channels[0].parts[0].carryTempo();
        } else if (settings_.tempoChannel >= 0) {
            // Only into the part found to be written first, which never lacks a tempo.
            if (!owns(settings_.tempoChannel)) return;
            holdBackWaiting(settings_.tempoChannel);
            Part& carrier = part(settings_.tempoChannel, settings_.tempoPart);
            carrier.append(tempo);
            carrier.carryTempo();
        }
    } else if ((event.channel & 0x0F) == SystemKind::kEndMarker) {
        endMarker(event);
    }
}

void Arranger::noteOn(const Event& event) {
    if (event.data2 == 0) return;
    const int channel = event.channel & 0x0F;
    if (ranked(channel)) [[unlikely]] return rankedNoteOn(event);
    ChannelState& channelState = state[channel];
    use[channel].noteOn(event.data1);
    if (channelState.sounding.size() == static_cast<std::size_t>(channelState.voices)) return cutForNote(event);
    // With more notes sounding than voices (the count was lowered), this may be part
    // `voices` itself, beside a note already there: the only part that may not exist yet.
    const int free = channelState.sounding.lowestFreePart(channelState.voices);
    channelState.sounding.append(event.time, free, event.data1);
    (free < channelState.voices ? channels[channel].parts[free] : part(channel, free)).append(event);
}

void Arranger::cutForNote(const Event& event) {
    // A full channel ends the note that began earliest and gives its part to the new one.
    const int channel = event.channel & 0x0F;
    SoundingNotes& sounding = state[channel].sounding;
    const bool others = sounding.size() >= 2;
    const SoundingNote ended = sounding.replaceOldest(event.time, event.data1);
    // Every sounding note's part exists: parts are never taken away.
    Part& part = channels[channel].parts[ended.part];
    // The event that ends it comes next in its part: the note-off below or, with one voice,
    // the new note-on itself.
    if (cutsReported_) part.sink->noteCut();
    if (others) {
        Event noteOff = event;
        noteOff.status = Status::kNoteOff;
        noteOff.data1 = static_cast<std::uint8_t>(ended.note);
        part.append(noteOff);
    }
    ++use[channel].cut;
    part.append(event);
}

void Arranger::noteOff(const Event& event) {
    const int channel = event.channel & 0x0F;
    if (ranked(channel)) [[unlikely]] return rankedNoteOff(event);
    ChannelState& channelState = state[channel];
    use[channel].noteOff(event.data1, channelState.hold != 0);
    if (channelState.hold != 0) {
        // A note released under the hold pedal keeps its voice until the pedal comes up.
        channelState.sounding.markReleased(event.data1);
        return;
    }
    // Every sounding note's part exists: parts are never taken away.
    Part* const parts = channels[channel].parts.data();
    channelState.sounding.endAll(event.data1, [&](const SoundingNote& note) { parts[note.part].append(event); });
}

void Arranger::pitchBend(const Event& event) {
    if (!settings_.pitchBend) return;
    const int channel = event.channel & 0x0F;
    const auto bend = static_cast<std::int16_t>(wordOf(event));
    const auto detune = static_cast<std::uint16_t>(detuneValue(state[channel].bendRange, bend));
    Event detuneEvent = event;
    detuneEvent.data1 = static_cast<std::uint8_t>(detune);
    detuneEvent.data2 = static_cast<std::uint8_t>(detune >> 8);
    appendToEachVoice(channel, detuneEvent);
}

void Arranger::endMarker(const Event& event) {
    // Every part of the sixteen MIDI channels ends here; notes still sounding get no note-off.
    for (int channel = 0; channel < kMidiChannels; ++channel) {
        if (!owns(channel)) continue;
        if (ranked(channel)) {
            // The last tick settles, and what still waits to sound again is too short to.
            if (((unsettled_ >> channel) & 1) != 0) settle(channel);
            const Pitches waiting = ranked_[channel]->waiting;
            waiting.upwards([&](int pitch) {
                stopWaiting(channel, pitch, false);
                return true;
            });
        }
        Event end = event;
        end.channel = static_cast<std::uint8_t>(channel);
        end.status = Status::kPartEnd;
        for (Part& part : channels[channel].parts) part.append(end);
        ++broadcasts[channel];
    }
}

void Arranger::appendToEachVoice(int channel, const Event& event) {
    channel &= 0x0F;
    holdBackWaiting(channel);
    std::vector<Part>& parts = channels[channel].parts;
    const int voices = state[channel].voices;
    for (int i = 0; i < voices; ++i) parts[i].append(event);
    ++broadcasts[channel];
}

void Arranger::takeChannels(Arranger& other) {
    for (int channel = 0; channel < kMidiChannels; ++channel) {
        if (!other.owns(channel) || owns(channel)) continue;
        channels[channel] = std::move(other.channels[channel]);
        use[channel] = other.use[channel];
        unvoiced_[channel] = std::move(other.unvoiced_[channel]);
        broadcasts[channel] = other.broadcasts[channel];
    }
    owned_ |= other.owned_;
}

Part& Arranger::part(int channel, int index) {
    std::vector<Part>& parts = channels[channel].parts;
    // Only reachable when the voice count was lowered below the sounding notes and raised
    // again to the number of parts: the named part is then one past the last.
    while (parts.size() <= static_cast<std::size_t>(index)) addPart(channel);
    return parts[index];
}

void Arranger::addPart(int channel) {
    std::vector<Part>& parts = channels[channel].parts;
    const bool omitted = ((settings_.omitted >> channel) & 1) != 0;
    parts.push_back({sinks_(channel, static_cast<int>(parts.size())), 0, false, omitted});
    if (omitted) parts.back().sink->omit();
}

}  // namespace mmlify
