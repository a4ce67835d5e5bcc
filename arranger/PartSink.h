// Where a part's events go: each is handed on the moment it is routed (each part spells its
// MML as its events arrive, so that no part holds them until the end).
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
    // The next event appended ends a note that was cut short to make room for another.
    virtual void noteCut() {}
    // The part is written whatever it holds (it carries the tempo changes).
    virtual void keep() {}
    // The part's channel is left out: only the tempo changes, the loop markers and the end
    // still count, should the part carry the tempo.
    virtual void omit() {}
};

// Makes the sink of part `part` (from 0) of channel `channel`.
using PartSinkFactory = std::function<std::unique_ptr<PartSink>(int channel, int part)>;

}  // namespace mmlify
