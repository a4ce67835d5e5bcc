// Where a song's note starts fall within their whole notes, counted while the song is
// decoded: enough to say how far any grid whose unit divides a whole note moves each start,
// without decoding the song again.
#pragma once

#include <array>
#include <cstdint>

#include "smf/Event.h"

namespace mmlify {

class NoteStarts {
public:
    // Counts `event` when it starts a note (a note-on of a velocity above 0); its time is the
    // file's, before any quantizing.
    void add(const Event& event) {
        if ((event.status & 0xF0) != Status::kNoteOn || event.data2 == 0) return;
        if (event.time > kLastOrdinary) [[unlikely]] {
            ++late_[event.time - kLastOrdinary - 1];
            return;
        }
        ++ordinary_[event.time % kWholeNote];
    }

    // Forgets every start counted (a conversion that starts over).
    void clear() {
        ordinary_.fill(0);
        late_.fill(0);
    }

    // Calls `visit(time, count)` for each place that holds starts: `count` starts at `time`,
    // or at times that every grid moves the way it moves `time`.
    template <class Visit>
    void forEach(Visit&& visit) const {
        for (std::uint32_t place = 0; place < kWholeNote; ++place) {
            if (ordinary_[place] != 0) visit(place, ordinary_[place]);
        }
        for (std::uint32_t place = 0; place < kWholeNote; ++place) {
            if (late_[place] != 0) visit(kLastOrdinary + 1 + place, late_[place]);
        }
    }

private:
    // Up to here a start moves to the nearest multiple of any unit, the same way as its place
    // within its whole note does; in the last whole note of time, rounding up may pass the
    // largest time and is not done, so those starts are kept by their time itself.
    static constexpr std::uint32_t kLastOrdinary = UINT32_MAX - kWholeNote;

    std::array<std::uint64_t, kWholeNote> ordinary_{};  // by the start's place in its whole note
    std::array<std::uint64_t, kWholeNote> late_{};      // by the start's time after kLastOrdinary
};

}  // namespace mmlify
