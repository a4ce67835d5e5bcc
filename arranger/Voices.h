// How many voices a channel can have: a voice count is one data byte (controller 55, or
// --voices), so part indexes run from 0 to kMostVoices and each fits in a byte.
#pragma once

namespace mmlify {

inline constexpr int kMostVoices = 255;
inline constexpr int kPartIndexes = kMostVoices + 1;

}  // namespace mmlify
