// The events of one part, kept in blocks from the arranger's pool: appending never moves
// the events already there.
#pragma once

#include <cstddef>
#include <iterator>
#include <vector>

#include "arranger/EventPool.h"

namespace mmlify {

// Event i lies in block i / 512 at slot i % 512: event 1000 is slot 488 of block 1. Growth may
// move the list of block pointers, never the blocks. The pool owns the blocks, so it must outlive
// this object.
class PartEvents {
public:
    static constexpr std::size_t kBlock = EventPool::kBlockEvents;

    explicit PartEvents(EventPool& pool) : pool_(&pool) {}
    // The copy draws its own blocks from the same pool, so appending to one leaves the other
    // untouched.
    PartEvents(const PartEvents& other) : pool_(other.pool_) {
        for (const Event& event : other) push_back(event);
    }
    PartEvents(PartEvents&&) noexcept = default;
    PartEvents& operator=(const PartEvents&) = delete;
    PartEvents& operator=(PartEvents&&) noexcept = default;

    void push_back(const Event& event) {
        // True only when every block held is full, or there is none yet. After clear() the old
        // blocks are refilled from the first before the pool is asked again. Should the allocation
        // throw, the size has not changed.
        if (size_ == blocks_.size() * kBlock) blocks_.push_back(pool_->allocate());
        blocks_[size_ / kBlock][size_ % kBlock] = event;
        ++size_;
    }
    // Forgets the events; their blocks are used again.
    void clear() { size_ = 0; }

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const Event& operator[](std::size_t i) const { return blocks_[i / kBlock][i % kBlock]; }
    // Needs at least one event: on an empty part size_ - 1 would wrap around.
    const Event& back() const { return (*this)[size_ - 1]; }

    // Holds an index rather than an address, so it stays usable while events are appended.
    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = Event;
        using difference_type = std::ptrdiff_t;
        using pointer = const Event*;
        using reference = const Event&;

        const_iterator() = default;
        const_iterator(const PartEvents* events, std::size_t index) : events_(events), index_(index) {}
        reference operator*() const { return (*events_)[index_]; }
        pointer operator->() const { return &(*events_)[index_]; }
        const_iterator& operator++() {
            ++index_;
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator before = *this;
            ++index_;
            return before;
        }
        // Compares positions only, so both iterators must come from the same PartEvents.
        friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.index_ == b.index_; }

    private:
        const PartEvents* events_ = nullptr;
        std::size_t index_ = 0;
    };
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size_}; }

    // Calls `visit` with each run of events that lie together in memory, in order.
    template <class Visit>
    void forEachRun(Visit&& visit) const {
        // Only the last run can be shorter than a block: 1100 events give runs of 512, 512 and 76.
        // An empty part gives no run.
        for (std::size_t first = 0; first < size_; first += kBlock) {
            const std::size_t count = size_ - first < kBlock ? size_ - first : kBlock;
            visit(blocks_[first / kBlock], count);
        }
    }

private:
    EventPool* pool_;
    // May hold more blocks than size_ needs, since clear() keeps them.
    std::vector<Event*> blocks_;
    std::size_t size_ = 0;
};

}  // namespace mmlify
