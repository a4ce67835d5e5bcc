// The unit that -q and --grid put every event's time on, with its reciprocal, so that the
// nearest multiple is found without a division instruction: one per event otherwise, and
// the costliest step of decoding a quantized song.
#pragma once

#include <cstdint>

#include "settings/Contract.h"

namespace mmlify {

class GridUnit {
public:
    // A unit of at least one tick.
    explicit GridUnit(std::uint32_t unit) : unit_(unit), reciprocal_(UINT64_MAX / unit + 1) { MMLIFY_EXPECT(unit != 0); }

    // time % unit. The fraction of time / unit lies in the low bits of time x (2^64 / unit,
    // rounded up), exactly for every 32-bit time and unit (Lemire, Kaser and Kurz, "Faster
    // remainder by direct computation", 2019); scaled back by the unit, its top bits are the
    // remainder. The product's top half is put together from 64-bit products.
    std::uint32_t remainderOf(std::uint32_t time) const {
        const std::uint64_t fraction = reciprocal_ * time;
        const std::uint64_t low = (fraction & 0xFFFFFFFFu) * unit_;
        const std::uint64_t high = (fraction >> 32) * unit_;
        return static_cast<std::uint32_t>((high + (low >> 32)) >> 32);
    }

    // The nearest multiple of the unit (a remainder of half the unit or more goes up, unless
    // that would pass the largest time), so that the order of the events stays.
    std::uint32_t nearest(std::uint32_t time) const {
        const std::uint32_t remainder = remainderOf(time);
        if (remainder < unit_ / 2 || time > UINT32_MAX - (unit_ - remainder)) return time - remainder;
        return time + (unit_ - remainder);
    }

private:
    std::uint32_t unit_;
    std::uint64_t reciprocal_;  // 0 for a unit of 1: every remainder is 0
};

}  // namespace mmlify
