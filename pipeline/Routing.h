// How the song's events reach the parts: in order on the caller's thread, or, for the
// command line, shared out among threads.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "arranger/Arranger.h"
#include "pipeline/EventStream.h"

namespace mmlify {

// Makes an arranger whose parts spell their MML as they are routed.
using ArrangerMaker = std::function<std::unique_ptr<Arranger>()>;

class Routing {
public:
    virtual ~Routing() = default;

    // Routes every event of `events` into arrangers from `make`, and returns the one that
    // then holds every channel's parts and report. `eventCount` is the number of events
    // when the file was checked first; nothing when it is not known. The base routes every
    // event in order into one arranger.
    virtual std::unique_ptr<Arranger> route(EventStream& events, std::optional<std::uint64_t> eventCount,
                                            const ArrangerMaker& make) const;
};

}  // namespace mmlify
