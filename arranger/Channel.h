// A MIDI channel's monophonic voices: each part becomes one block of MML.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "arranger/PartSink.h"

namespace mmlify {

// The events routed to one voice, in the order they were appended (never decreasing in
// time), handed to its sink.
struct Part {
    void append(const Event& event) {
        ++size;
        sink->append(event);
    }
    // From now on the part carries the song's tempo changes, and is written even when it
    // holds nothing else: a tempo is never lost.
    void carryTempo() {
        if (carriesTempo) return;
        carriesTempo = true;
        sink->keep();
    }

    std::unique_ptr<PartSink> sink;
    std::size_t size = 0;  // the events appended
    bool carriesTempo = false;
    bool omitted = false;  // its channel is left out (--omit)
};

// Part i is the channel's voice i. The parts only ever grow in number.
struct Channel {
    std::vector<Part> parts;
};

}  // namespace mmlify
