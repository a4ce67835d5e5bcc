// Hands out the fixed-size blocks in which parts keep their events.
#pragma once

#include <cstddef>
#include <vector>

#include "smf/EventArray.h"

namespace mmlify {

class EventPool {
public:
    static constexpr std::size_t kBlockEvents = 512;

    EventPool() = default;
    EventPool(const EventPool&) = delete;
    EventPool& operator=(const EventPool&) = delete;

    // A block of kBlockEvents events, valid as long as the pool lives. Throws std::bad_alloc.
    Event* allocate();

private:
    void refill();

    std::vector<EventArray> regions_;  // every piece of memory the pool owns
    std::size_t nextRegion_ = 0;       // the first region not carved yet
    Event* next_ = nullptr;
    std::size_t blocksLeft_ = 0;
    std::size_t slabBlocks_ = 16;      // the size of the next new region, doubling
};

}  // namespace mmlify
