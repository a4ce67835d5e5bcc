// The reader: checks the image of a Standard MIDI File and finds where its tracks' events
// lie, or says why the file is rejected; EventMerger then reads them in time order.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "smf/EventMerger.h"
#include "smf/ReadError.h"
#include "smf/TrackDecoder.h"

namespace mmlify {

// What a first walk over the image finds: where every track's events lie, and what they
// add up to.
struct SongLayout {
    std::vector<TrackSpan> tracks;
    std::uint64_t division = 0;     // the file's ticks per quarter note
    std::uint64_t eventCount = 0;   // the events that the tracks yield
};

class SMFIO {
    // The header chunk's checks; the cursor is left at the first track chunk.
    struct Header {
        std::uint32_t trackCount;
        std::uint64_t division;
    };
    static std::variant<Header, ReadError> readHeader(ByteCursor& cursor, std::size_t imageSize);

public:
    // Walks every track chunk once, in file order, checking it as it will be read: the first
    // malformed track in file order decides the verdict, whatever the times of its events.
    static std::variant<SongLayout, ReadError> scan(std::span<const std::uint8_t> image,
                                                    std::int32_t targetResolution);

    // Where the tracks' events lie if every chunk ends where its length says, as in a
    // well-formed file; nothing when the header is wrong or a chunk's tag is not in its
    // place. Nothing is decoded: only scan() tells whether the tracks agree (its tracks are
    // then the same) and counts their events.
    static std::optional<SongLayout> declaredLayout(std::span<const std::uint8_t> image);
};

// The end marker of a song whose latest event time is `time`: the last event the parts get.
Event endMarkerAt(std::uint32_t time);

}  // namespace mmlify
