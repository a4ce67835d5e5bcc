// What the reader returns: every event of every track in one time-ordered array.
#pragma once

#include <cstdint>
#include "smf/EventArray.h"

namespace mmlify {

// Events are ordered by time, stably (equal times in track order, then file order),
// and the end marker is the last one. `resolution` is 480 in every returned song.
struct Song {
    std::int32_t resolution = 0;
    EventArray events;
};

}  // namespace mmlify
