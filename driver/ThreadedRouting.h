// The command line's routing: long songs are routed and spelled on a second thread while
// this one decodes and merges them, and routes a few of the channels besides.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "pipeline/Routing.h"

namespace mmlify {

class ThreadedRouting : public Routing {
public:
    // Songs of at least this many events (and those not counted, which were not checked
    // first: large files) are shared out; below it, starting a thread costs more than it
    // saves.
    static constexpr std::uint64_t kTwoThreadsFrom = 1 << 16;

    // `spareThread` false acts as if the system had no thread to give.
    explicit ThreadedRouting(std::uint64_t twoThreadsFrom = kTwoThreadsFrom, bool spareThread = true)
        : twoThreadsFrom_(twoThreadsFrom), spareThread_(spareThread) {}

    // Every channel's parts receive the same events in the same order as when routed in
    // order, so the document and the report are the same. Throws std::bad_alloc when memory
    // runs out on either thread, once both have stopped.
    std::unique_ptr<Arranger> route(EventStream& events, std::optional<std::uint64_t> eventCount,
                                    const ArrangerMaker& make) const override;

private:
    std::uint64_t twoThreadsFrom_;
    bool spareThread_;
};

}  // namespace mmlify
