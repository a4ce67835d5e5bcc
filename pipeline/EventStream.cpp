#include "pipeline/EventStream.h"

#include "settings/Contract.h"

namespace mmlify {

std::uint32_t quantizeTime(std::uint32_t time, std::uint32_t unit) {
    MMLIFY_EXPECT(unit != 0);
    const std::uint32_t half = unit / 2;
    const std::uint32_t remainder = time % unit;
    // Rounding up past the largest time would put the event before its predecessors.
    if (remainder < half || time > UINT32_MAX - (unit - remainder)) return time - remainder;
    return time + (unit - remainder);
}

}  // namespace mmlify
