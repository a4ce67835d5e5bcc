// The detune value of a pitch bend: a unit is 127.2/8192 of a semitone.
#pragma once

#include <cstdint>

namespace mmlify {

// (range x bend / 12) / 10.6 truncated toward zero, as the 80-bit extended format computes
// it, in exact integer arithmetic so that every platform gives the same values.
std::int32_t detuneValue(std::int32_t bendRange, std::int32_t bend);

}  // namespace mmlify
