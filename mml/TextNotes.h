// What --report compares between a song's documents: how many notes a text of MML writes
// (a note that a tie carries across a command to the same pitch counted once), and how many
// of its length values are shorter than a 32nd note.
#pragma once

#include <algorithm>
#include <cstdint>

#include "smf/Event.h"

namespace mmlify {

struct TextNotes {
    std::uint64_t notes = 0;
    std::uint64_t shortValues = 0;

    TextNotes& operator+=(const TextNotes& other) {
        notes += other.notes;
        shortValues += other.shortValues;
        return *this;
    }
};

// Whether a length value, 1/n of a whole note with `dots` dots, lasts less than a 32nd note:
// 1920/n x (2 - 1/2^dots) < 60, kept in integers. The values up to 32 are never shorter.
constexpr bool isShortValue(std::uint64_t n, int dots) {
    if (n <= 32) return false;
    const std::uint64_t scale = std::uint64_t{1} << std::min(dots, 32);
    return std::uint64_t{kWholeNote} * (2 * scale - 1) < std::uint64_t{kWholeNote / 32} * n * scale;
}

}  // namespace mmlify
