#include "arranger/Detune.h"

#include <bit>
#include <cstdlib>

namespace mmlify {

std::int32_t detuneValue(std::int32_t bendRange, std::int32_t bend) {
    // The exact quotient is 5 x range x bend / 636. The extended-format 10.6 lies slightly
    // above 10.6, which only shows where that quotient is whole: then the computed value
    // falls one short of it when its magnitude is more than 53/32 of the largest power of
    // two not above it.
    const std::int64_t product = std::int64_t{5} * bendRange * bend;
    const std::int64_t quotient = product / 636;  // truncated toward zero
    if (product % 636 != 0 || quotient == 0) return static_cast<std::int32_t>(quotient);
    const std::uint64_t magnitude = static_cast<std::uint64_t>(std::llabs(quotient));
    const std::uint64_t power = std::bit_floor(magnitude);
    if (32 * magnitude > 53 * power) {
        return static_cast<std::int32_t>(quotient > 0 ? quotient - 1 : quotient + 1);
    }
    return static_cast<std::int32_t>(quotient);
}

}  // namespace mmlify
