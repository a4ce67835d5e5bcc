// A part that keeps the events routed to it, for tests that look at what each part got.
#pragma once

#include <memory>
#include <vector>

#include "arranger/Arranger.h"
#include "arranger/PartSink.h"

namespace mmlify::test {

struct RecordedPart : PartSink {
    void append(const Event& event) override { events.push_back(event); }
    std::vector<Event> events;
};

// Makes a RecordedPart for every part.
inline PartSinkFactory recordedParts() {
    return [](int, int) { return std::make_unique<RecordedPart>(); };
}

// The events that part `index` of `channel` received.
inline const std::vector<Event>& recorded(const Arranger& arranger, int channel, int index) {
    return static_cast<const RecordedPart&>(*arranger.channels[channel].parts[index].sink).events;
}

}  // namespace mmlify::test
