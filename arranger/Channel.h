// A MIDI channel's monophonic voices: each part becomes one block of MML.
#pragma once

#include <vector>

#include "arranger/PartEvents.h"

namespace mmlify {

// The events routed to one voice, in the order they were appended (never decreasing in time).
struct Part {
    explicit Part(EventPool& pool) : events(pool) {}
    PartEvents events;
};

// Part i is the channel's voice i. The parts only ever grow in number.
struct Channel {
    explicit Channel(EventPool& pool) : parts{Part(pool)} {}
    std::vector<Part> parts;
};

}  // namespace mmlify
