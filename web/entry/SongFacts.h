// What the page shows of a song besides its parts: the time signatures, and each MIDI
// channel's name (the name of the track that plays it) and first program.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace mmlify {

struct SongFacts {
    struct Meter {
        std::uint32_t time;         // ticks at 480 per quarter note
        std::uint32_t numerator;    // beats in a bar
        std::uint32_t denominator;  // the note value of a beat: 4 for quarter notes
    };
    std::vector<Meter> meters;  // in time order; 4/4 before the first
    std::array<std::string, 16> names;
    std::array<std::int32_t, 16> programs;  // the first program change, or -1
};

// The facts of a file that the reader accepts; nothing of one that it rejects.
SongFacts songFacts(std::span<const std::uint8_t> image);

}  // namespace mmlify
