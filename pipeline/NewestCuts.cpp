#include "pipeline/NewestCuts.h"

#include <algorithm>

#include "arranger/Voices.h"

namespace mmlify {

NewestCuts::NewestCuts(std::uint16_t channels, int mostVoices, bool hold)
    : channels_(channels), counts_(static_cast<std::size_t>(std::clamp(mostVoices, 1, kMostVoices))), hold_(hold) {}

void NewestCuts::route(const Event& event) {
    const std::uint8_t kind = event.status & 0xF0;
    if (kind == Status::kSystem) {
        if ((event.channel & 0x0F) == SystemKind::kEndMarker) {
            for (Channel& channel : state_) end(channel);
        }
        return;
    }
    const int number = event.channel & 0x0F;
    if (((channels_ >> number) & 1) == 0) return;
    Channel& channel = state_[number];
    switch (kind) {
    case Status::kNoteOn:
        if (event.data2 != 0) noteOn(channel, event.time, event.data1);
        break;
    case Status::kNoteOff: noteOff(channel, event.data1); break;
    case Status::kControlChange:
        if (event.data1 == Controller::kVoiceCount) {
            // The file sets the channel's voices itself: none is chosen for it.
            channels_ &= static_cast<std::uint16_t>(~(1u << number));
            channel = Channel{};
            break;
        }
        if (event.data1 != Controller::kHoldPedal || !hold_) break;
        channel.hold = event.data2;
        if (event.data2 == 0) pedalUp(channel);
        break;
    default: break;
    }
}

void NewestCuts::noteOn(Channel& channel, std::uint32_t time, std::uint8_t pitch) {
    const std::size_t bound = counts_;
    if (channel.sounding.empty()) {
        earliestKey_.resize(bound + 2);
        earliest_.resize(bound + 2);
        channel.sounding.assign(bound + 1, 0);
        channel.cut.assign(bound + 1, 0);
        channel.lone.assign(bound + 1, 0);
    }
    // The first note to sound beside as many others as ever opens the next part, with every
    // count that has that part: no note is cut before so many sound.
    std::uint16_t part = kNoPart;
    ++channel.unreleased[pitch];
    if (++channel.allSounding > channel.mostSounding) {
        if (channel.mostSounding < bound) part = static_cast<std::uint16_t>(channel.mostSounding);
        channel.mostSounding = channel.allSounding;
    }
    const std::uint64_t key = (std::uint64_t{time} << 32) | (UINT32_MAX - ++channel.order);
    std::vector<Note>& notes = channel.notes;
    // A count parts from the larger ones once as many notes sound as it has voices.
    const std::size_t apart = std::min<std::size_t>(bound, channel.mostSounding);
    for (std::size_t voices = channel.apart + 1; voices <= apart; ++voices) {
        channel.sounding[voices] = static_cast<std::uint16_t>(notes.size());
    }
    channel.apart = apart;
    if (channel.allFull) {
        // Every count is full and holds one note at each level, kept at notes[level - 1].
        // Count 1 cuts its note; each larger count cuts the earlier of what the count below
        // cut and the note at its own level, which leaves the other there; what the largest
        // cuts sounds with none.
        Note* const slot = notes.data();
        Note cutBelow = slot[0];
        slot[0] = {key, part, 1, pitch};
        for (std::size_t voices = 2; voices <= bound; ++voices) {
            Note& there = slot[voices - 1];
            if (there.key < cutBelow.key) std::swap(there, cutBelow);
            there.level = static_cast<std::uint16_t>(voices);
        }
        ++channel.allFullNoteOns;
        return;
    }

    // Each full count cuts the earliest note at or below its level: that note then sounds
    // only with more voices than the last count that cut it. Pointers are read once: the
    // compiler must assume that the counts written may be any of them.
    Note* const note = notes.data();
    const std::size_t held = notes.size();
    std::uint64_t* const earliestKey = earliestKey_.data();
    std::uint32_t* const earliest = earliest_.data();
    std::fill(earliestKey + 1, earliestKey + apart + 2, UINT64_MAX);
    for (std::uint32_t i = 0; i < held; ++i) {
        const std::uint16_t level = note[i].level;
        if (note[i].key < earliestKey[level]) {
            earliestKey[level] = note[i].key;
            earliest[level] = i;
        }
    }
    std::uint16_t* const sounding = channel.sounding.data();
    std::uint64_t* const cut = channel.cut.data();
    std::uint64_t victimKey = UINT64_MAX;
    std::uint32_t victim = 0;
    bool allFull = apart == bound;  // after this note
    for (std::size_t voices = 1; voices <= apart; ++voices) {
        if (earliestKey[voices] < victimKey) {
            victimKey = earliestKey[voices];
            victim = earliest[voices];
        }
        if (sounding[voices] == voices) {
            note[victim].level = static_cast<std::uint16_t>(voices + 1);
            ++cut[voices];
        } else {
            ++sounding[voices];
            allFull = allFull && sounding[voices] == voices;
        }
    }
    // The note that the largest count cuts sounds with none of them.
    if (held != 0 && note[victim].level > bound) {
        note[victim] = notes.back();
        notes.pop_back();
    }
    notes.push_back({key, part, 1, pitch});
    if (allFull && notes.size() == bound) {
        // One note at each level: each goes to its place, and each swap puts one there for
        // good (two notes at one level would leave the notes as they are).
        bool placed = true;
        for (std::size_t i = 0; i < bound && placed; ++i) {
            while (placed && notes[i].level != i + 1) {
                Note& place = notes[notes[i].level - 1u];
                placed = place.level != notes[i].level;
                if (placed) std::swap(notes[i], place);
            }
        }
        channel.allFull = placed;
    }
}

template <class Ends>
void NewestCuts::remove(Channel& channel, Ends&& ends) const {
    std::uint16_t* const sounding = channel.sounding.data();
    const std::size_t apart = channel.apart;
    const auto ended = [&](const Note& note) {
        if (!ends(note)) return false;
        channel.allFull = false;
        for (std::size_t voices = note.level; voices <= apart; ++voices) --sounding[voices];
        return true;
    };
    channel.notes.erase(std::remove_if(channel.notes.begin(), channel.notes.end(), ended), channel.notes.end());
}

void NewestCuts::noteOff(Channel& channel, std::uint8_t pitch) {
    if (channel.hold != 0) {
        // Released under the pedal: they keep their voices until it comes up.
        channel.released += channel.unreleased[pitch];
        channel.unreleased[pitch] = 0;
        channel.releasedUpTo[pitch] = channel.order + 1;
        return;
    }
    if (channel.unreleased[pitch] == 0) return;
    channel.allSounding -= channel.unreleased[pitch];
    channel.unreleased[pitch] = 0;
    remove(channel, [&](const Note& note) { return note.pitch == pitch && !channel.isReleased(note); });
}

void NewestCuts::pedalUp(Channel& channel) {
    if (channel.released != 0) {
        channel.allSounding -= channel.released;
        channel.released = 0;
        remove(channel, [&](const Note& note) { return channel.isReleased(note); });
    }
    // Every released note has ended: none is released any more.
    channel.releasedUpTo.fill(0);
}

void NewestCuts::end(Channel& channel) {
    // A part whose first note still sounds has had no other: it counts with every count that
    // holds the note and has the part.
    std::fill(channel.lone.begin(), channel.lone.end(), 0);
    // The note-ons that found every count full cut a note in each.
    for (std::size_t voices = 1; voices < channel.cut.size(); ++voices) channel.cut[voices] += channel.allFullNoteOns;
    channel.allFullNoteOns = 0;
    for (const Note& note : channel.notes) {
        if (note.part == kNoPart) continue;
        for (std::size_t voices = std::max<std::size_t>(note.level, note.part + 1u); voices <= counts_; ++voices) {
            ++channel.lone[voices];
        }
    }
}

std::uint64_t NewestCuts::cut(int channel, int voices) const {
    const std::vector<std::uint64_t>& cut = state_[channel].cut;
    return static_cast<std::size_t>(voices) < cut.size() ? cut[static_cast<std::size_t>(voices)] : 0;
}

std::uint64_t NewestCuts::loneParts(int channel, int voices) const {
    const std::vector<std::uint64_t>& lone = state_[channel].lone;
    return static_cast<std::size_t>(voices) < lone.size() ? lone[static_cast<std::size_t>(voices)] : 0;
}

std::uint64_t NewestCuts::writtenParts(int channel, int voices, std::uint64_t everyPart) const {
    if (everyPart >= 3) return static_cast<std::uint64_t>(voices);
    const std::uint64_t used = std::min<std::uint64_t>(static_cast<std::uint64_t>(voices), state_[channel].mostSounding);
    return everyPart == 2 ? used : used - loneParts(channel, voices);
}

}  // namespace mmlify
