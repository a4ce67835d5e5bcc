// A note that has begun on a channel and not yet ended.
#pragma once

#include <cstdint>

namespace mmlify {

struct SoundingNote {
    std::uint32_t start = 0;  // time of the note-on
    std::int32_t part = 0;    // index of the channel's part that carries the note
    std::int32_t note = 0;    // note number
    std::int32_t released = 0;  // its note-off came while the hold pedal was down
};

}  // namespace mmlify
