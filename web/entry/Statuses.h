// What a conversion for the page ends with, as the command line's exit statuses.
#pragma once

#include <cstdint>

namespace mmlify {

inline constexpr std::int32_t kPageDone = 0;
inline constexpr std::int32_t kPageRejected = 1;     // the reader's message
inline constexpr std::int32_t kPageBadOption = 255;  // a bad option value, or a --fit budget too small

}  // namespace mmlify
