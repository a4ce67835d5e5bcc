// What the page shows of a song besides its parts: the time signatures, and each MIDI
// channel's name (the name of the track that plays it) and first program.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "smf/TrackObserver.h"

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

// Gathers the facts of the tracks it sees decoded, whatever order the tracks' events come in
// (one track after another, or merged by time), from every event or from each track's first
// channel message and its program changes only: a conversion that it observes finds them in
// its own pass over the file.
class SongFactsObserver : public TrackObserver {
public:
    SongFactsObserver() { begin(); }
    void begin() override;
    void event(std::uint32_t track, const Event& event) override;
    void meta(std::uint32_t track, std::uint32_t time, std::uint8_t type, std::span<const std::uint8_t> data) override;
    // The facts of the tracks seen so far.
    SongFacts facts() const;

private:
    struct Track {
        std::string name;  // its first name that is not blank
        int firstChannel = -1;  // the channel of its first channel message
        std::vector<SongFacts::Meter> meters;
    };
    Track& track(std::uint32_t index);

    std::vector<Track> tracks_;
    // Each channel's first program change in the file's order of tracks, and the track it is in.
    std::array<std::int32_t, 16> programs_{};
    std::array<std::uint32_t, 16> programTracks_{};
};

}  // namespace mmlify
