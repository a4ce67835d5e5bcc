// A MIDI channel's monophonic voices: each part becomes one block of MML.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "arranger/PartEvents.h"
#include "arranger/PartSink.h"

namespace mmlify {

// The events routed to one voice, in the order they were appended (never decreasing in
// time): kept in `events`, or handed to `sink` when the part has one.
struct Part {
    Part(EventPool& pool, std::unique_ptr<PartSink> partSink) : events(pool), sink(std::move(partSink)) {}

    void append(const Event& event) {
        ++size;
        if (sink) sink->append(event);
        else events.push_back(event);
    }

    PartEvents events;
    std::unique_ptr<PartSink> sink;
    std::size_t size = 0;  // the events appended, kept or handed on
};

// Part i is the channel's voice i. The parts only ever grow in number.
struct Channel {
    std::vector<Part> parts;
};

}  // namespace mmlify
