// A MIDI channel's monophonic voices: each part becomes one block of MML.
#pragma once

#include <vector>

#include "smf/EventArray.h"

namespace mmlify {

// The events routed to one voice, in the order they were appended (never decreasing in time).
struct Part {
    EventArray events;
};

// Part i is the channel's voice i. The parts only ever grow in number.
struct Channel {
    std::vector<Part> parts = std::vector<Part>(1);
};

}  // namespace mmlify
