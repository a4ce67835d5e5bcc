// A note that was cut short: ended by a new note-on because its channel's voices were full.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mmlify {

struct CutNote {
    std::uint8_t channel = 0;  // 0 to 15
    std::uint16_t part = 0;    // the part it sounded in
    std::size_t endIndex = 0;  // the position in that part of the event that ended it
};

}  // namespace mmlify
