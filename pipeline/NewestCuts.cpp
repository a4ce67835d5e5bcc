#include "pipeline/NewestCuts.h"

#include <algorithm>

#include "arranger/Voices.h"

namespace mmlify {

// A count's notes are counted in bytes: no channel has more voices than kMostVoices.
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

template <class Visit>
void NewestCuts::eachCount(Channel& channel, Visit&& visit) const {
    std::size_t voices = 0;
    for (Count& count : channel.counts) visit(count, ++voices);
    if (channel.counts.size() < counts_) visit(channel.unlimited, SIZE_MAX);
}

void NewestCuts::noteOn(Channel& channel, std::uint32_t time, std::uint8_t pitch) {
    // A count with as many voices as notes sound now, and as ever did, is full for the first
    // time: it parts from the counts that cut nothing.
    if (channel.sounding == channel.mostSounding && channel.counts.size() < std::min<std::uint64_t>(channel.sounding, counts_)) {
        if (channel.counts.empty()) channel.counts.reserve(counts_);
        channel.counts.push_back(channel.unlimited);
        if (channel.counts.size() == counts_) channel.unlimited = Count{};
    }
    // The first note to sound beside as many others as ever opens the next part, with every
    // count that has that part: no note is cut before so many sound.
    std::uint16_t part = kNoPart;
    ++channel.unreleased[pitch];
    if (++channel.sounding > channel.mostSounding) {
        if (channel.mostSounding < counts_) part = static_cast<std::uint16_t>(channel.mostSounding);
        channel.mostSounding = channel.sounding;
    }
    const Note note{++channel.order, part, pitch};
    eachCount(channel, [&](Count& count, std::size_t voices) {
        if (count.tick != time) {
            if (count.first > 0 && 2 * count.first >= count.earlier.size()) {
                count.earlier.erase(count.earlier.begin(), count.earlier.begin() + static_cast<std::ptrdiff_t>(count.first));
                count.first = 0;
            }
            count.earlier.insert(count.earlier.end(), count.latest.rbegin(), count.latest.rend());
            count.latest.clear();
            count.tick = time;
        }
        if (count.earlier.size() - count.first + count.latest.size() == voices) {
            Note cut;
            if (count.first < count.earlier.size()) {
                cut = count.earlier[count.first++];
            } else {
                cut = count.latest.back();
                count.latest.pop_back();
            }
            if (channel.isReleased(cut)) --count.released;
            else --count.unreleased[cut.pitch];
            ++count.cut;
        }
        count.latest.push_back(note);
        ++count.unreleased[pitch];
    });
}

template <class Ends>
void NewestCuts::remove(Count& count, Ends&& ends) {
    count.earlier.erase(std::remove_if(count.earlier.begin() + static_cast<std::ptrdiff_t>(count.first), count.earlier.end(), ends),
                        count.earlier.end());
    count.latest.erase(std::remove_if(count.latest.begin(), count.latest.end(), ends), count.latest.end());
}

void NewestCuts::noteOff(Channel& channel, std::uint8_t pitch) {
    if (channel.hold != 0) {
        // Released under the pedal: they keep their voices until it comes up.
        channel.released += channel.unreleased[pitch];
        channel.unreleased[pitch] = 0;
        channel.releasedUpTo[pitch] = channel.order + 1;
        eachCount(channel, [&](Count& count, std::size_t) {
            count.released += count.unreleased[pitch];
            count.unreleased[pitch] = 0;
        });
        return;
    }
    channel.sounding -= channel.unreleased[pitch];
    channel.unreleased[pitch] = 0;
    const auto ends = [&](const Note& note) { return note.pitch == pitch && !channel.isReleased(note); };
    eachCount(channel, [&](Count& count, std::size_t) {
        if (count.unreleased[pitch] == 0) return;
        count.unreleased[pitch] = 0;
        remove(count, ends);
    });
}

void NewestCuts::pedalUp(Channel& channel) {
    channel.sounding -= channel.released;
    channel.released = 0;
    const auto ends = [&](const Note& note) { return channel.isReleased(note); };
    eachCount(channel, [&](Count& count, std::size_t) {
        if (count.released == 0) return;
        count.released = 0;
        remove(count, ends);
    });
    // Every released note has ended: none is released any more.
    channel.releasedUpTo.fill(0);
}

void NewestCuts::end(Channel& channel) {
    // A part whose first note still sounds has had no other.
    const auto lonely = [](const Count& count, std::size_t voices) {
        const auto lone = [&](const Note& note) { return note.part != kNoPart && note.part < voices; };
        return static_cast<std::uint64_t>(
            std::count_if(count.earlier.begin() + static_cast<std::ptrdiff_t>(count.first), count.earlier.end(), lone) +
            std::count_if(count.latest.begin(), count.latest.end(), lone));
    };
    std::size_t voices = 0;
    for (Count& count : channel.counts) count.lone = lonely(count, ++voices);
    // The shared count stands for every count that has not parted from it.
    channel.unlimited.lone = lonely(channel.unlimited, SIZE_MAX);
}

std::uint64_t NewestCuts::cut(int channel, int voices) const {
    const std::vector<Count>& counts = state_[channel].counts;
    return static_cast<std::size_t>(voices) <= counts.size() ? counts[static_cast<std::size_t>(voices) - 1].cut : 0;
}

std::uint64_t NewestCuts::loneParts(int channel, int voices) const {
    const Channel& state = state_[channel];
    return static_cast<std::size_t>(voices) <= state.counts.size() ? state.counts[static_cast<std::size_t>(voices) - 1].lone
                                                                   : state.unlimited.lone;
}

std::uint64_t NewestCuts::writtenParts(int channel, int voices, std::uint64_t everyPart) const {
    if (everyPart >= 3) return static_cast<std::uint64_t>(voices);
    const std::uint64_t used = std::min<std::uint64_t>(static_cast<std::uint64_t>(voices), state_[channel].mostSounding);
    return everyPart == 2 ? used : used - loneParts(channel, voices);
}

}  // namespace mmlify
