#include "arranger/EventPool.h"

#include <utility>

namespace mmlify {
namespace {

// New regions double up to this many blocks (32 MB), so that a small song asks for little.
constexpr std::size_t kLargestSlabBlocks = 8192;

}  // namespace

Event* EventPool::allocate() {
    if (blocksLeft_ == 0) refill();
    Event* block = next_;
    next_ += kBlockEvents;
    --blocksLeft_;
    return block;
}

void EventPool::refill() {
    if (nextRegion_ == regions_.size()) {
        EventArray slab;
        slab.reserve(slabBlocks_ * kBlockEvents);
        regions_.push_back(std::move(slab));
        if (slabBlocks_ < kLargestSlabBlocks) slabBlocks_ *= 2;
    }
    EventArray& region = regions_[nextRegion_++];
    next_ = region.data();
    blocksLeft_ = region.capacity() / kBlockEvents;
}

}  // namespace mmlify
