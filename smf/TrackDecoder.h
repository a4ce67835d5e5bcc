// Decodes the events of one track chunk in file order, with running status, at the target
// resolution: the one decoder of the reader, used to check a file and to read it.
#pragma once

#include <cstdint>
#include <span>

#include "smf/ByteCursor.h"
#include "smf/Event.h"
#include "smf/ReadError.h"

namespace mmlify {

// Where one track chunk's events lie in the image: from `begin` to its declared end,
// `end`, or to the end of the image when the declared length runs past it.
struct TrackSpan {
    std::uint64_t begin = 0;
    std::uint64_t end = 0;
};

class TrackDecoder {
public:
    enum class Step { Event, End, Error };

    // `division` is the file's ticks per quarter note (not 0), `targetResolution` the
    // converter's.
    TrackDecoder(std::span<const std::uint8_t> image, TrackSpan span, std::uint64_t division,
                 std::uint64_t targetResolution);

    // Decodes up to the next event that the track yields (meta events other than tempo and
    // system events yield none) into `event`. End at the track's end; Error with `error`
    // set for a malformed track, after which the decoder must not be used again.
    Step next(Event& event, ReadError& error);

    // Where decoding stopped: after the track's end, the next chunk is looked for here.
    std::uint64_t position() const { return cursor_.position(); }

private:
    // One event after its delta time: true when it yields `event`.
    bool decodeEvent(ByteCursor& cursor, Event& event, ReadError& error, bool& failed);

    ByteCursor cursor_;
    std::uint64_t end_;
    std::uint64_t division_;
    std::uint64_t targetResolution_;
    std::uint64_t tick_ = 0;  // in the file's ticks; wide enough that it never wraps
    std::uint8_t runningStatus_ = 0;
    std::uint64_t convertedTick_ = 0;  // the tick of `convertedTime_`, to skip equal ones
    std::uint32_t convertedTime_ = 0;
};

}  // namespace mmlify
