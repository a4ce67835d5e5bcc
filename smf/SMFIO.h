// The reader: turns the image of a Standard MIDI File into a `Song` at 480 ticks per
// quarter note, or says why the file is rejected.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "smf/ByteCursor.h"
#include "smf/ReadError.h"
#include "smf/Song.h"

namespace mmlify {

// Either the song or the reason the file was rejected; the reader itself prints nothing.
struct ParseResult {
    std::optional<Song> song;
    ReadError error = ReadError::HeaderIllegal;
    // Memory the reader used on the way and no longer needs, for the arranger to reuse.
    EventArray spare;
};

class SMFIO {
public:
    // Reads the whole image once. Each track's events are appended as they come and the
    // tracks are merged by time at the end, equal times in track order.
    ParseResult parse(std::span<const std::uint8_t> image, std::int32_t targetResolution);

private:
    // The decoding state of one track chunk.
    struct TrackState {
        std::uint64_t tick = 0;  // in the file's ticks; wide enough that it never wraps
        std::uint8_t runningStatus = 0;
        std::uint64_t convertedTick = 0;  // the tick of `convertedTime`, to skip equal ones
        std::uint32_t convertedTime = 0;
    };

    std::optional<ReadError> parseTrack(ByteCursor& cursor, std::uint64_t end);
    std::optional<ReadError> parseEvent(ByteCursor& cursor, TrackState& track);

    std::uint64_t targetResolution_ = 0;
    std::uint64_t division_ = 0;
    Song song_;
};

}  // namespace mmlify
