// Where a part's events go when the part does not keep them: each is handed on the moment
// it is routed (the command line spells each part as MML while routing, so that no part
// holds its events until the end).
#pragma once

#include <functional>
#include <memory>

#include "smf/Event.h"

namespace mmlify {

class PartSink {
public:
    virtual ~PartSink() = default;
    // Receives the part's events in the order they are routed to it.
    virtual void append(const Event& event) = 0;
};

// Makes the sink of part `part` (from 0) of MIDI channel `channel` (0 to 31).
using PartSinkFactory = std::function<std::unique_ptr<PartSink>(int channel, int part)>;

}  // namespace mmlify
