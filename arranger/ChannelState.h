// The controller state of one channel and the notes that sound on it.
#pragma once

#include <cstdint>

#include "arranger/SoundingNotes.h"

namespace mmlify {

struct ChannelState {
    std::uint8_t volume = 127;
    std::uint8_t expression = 127;
    std::uint8_t bendRange = 12;  // semitones of a full pitch bend
    std::int32_t rpnMsb = 0;      // the selected registered parameter
    std::int32_t rpnLsb = 0;
    std::int32_t voices = 1;      // the channel's voice count, at least 1
    std::int32_t hold = 0;        // non-zero while the hold pedal is down
    SoundingNotes sounding;
};

}  // namespace mmlify
