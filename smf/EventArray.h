// The growable array of the song's events. Events are plain bytes, so it grows with
// realloc, which moves large arrays by remapping their pages instead of copying them into
// fresh memory; its storage can be handed on once the events are not needed.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <utility>

#include "smf/Event.h"
#include "smf/OutOfMemory.h"

namespace mmlify {

class EventArray {
public:
    EventArray() = default;
    EventArray(std::initializer_list<Event> events) { assign(events.begin(), events.end()); }
    template <class Iterator>
    EventArray(Iterator first, Iterator last) {
        assign(first, last);
    }
    EventArray(const EventArray& other) {
        reserve(other.size_);
        if (other.size_ != 0) std::memcpy(data_, other.data_, other.size_ * sizeof(Event));
        size_ = other.size_;
    }
    EventArray(EventArray&& other) noexcept { swap(other); }
    EventArray& operator=(EventArray other) noexcept {
        swap(other);
        return *this;
    }
    ~EventArray() { std::free(data_); }

    void swap(EventArray& other) noexcept {
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
        std::swap(capacity_, other.capacity_);
    }

    void push_back(const Event& event) {
        if (size_ == capacity_) grow(size_ + 1);
        data_[size_++] = event;
    }
    // Room for `count` events without growing; reports running out of memory by outOfMemory().
    void reserve(std::size_t count) {
        if (count > capacity_) reallocate(count);
    }
    // Sets the size to `count` (at most the capacity) without touching the events.
    void setSizeWithinCapacity(std::size_t count) { size_ = count <= capacity_ ? count : capacity_; }
    void clear() { size_ = 0; }
    // Hands over the storage (from malloc, `capacity()` events long) and leaves the array empty.
    Event* release() {
        Event* data = data_;
        data_ = nullptr;
        size_ = capacity_ = 0;
        return data;
    }

    std::size_t size() const { return size_; }
    std::size_t capacity() const { return capacity_; }
    bool empty() const { return size_ == 0; }
    Event* data() { return data_; }
    const Event* data() const { return data_; }
    Event* begin() { return data_; }
    Event* end() { return data_ + size_; }
    const Event* begin() const { return data_; }
    const Event* end() const { return data_ + size_; }
    Event& operator[](std::size_t i) { return data_[i]; }
    const Event& operator[](std::size_t i) const { return data_[i]; }
    Event& back() { return data_[size_ - 1]; }
    const Event& back() const { return data_[size_ - 1]; }

    friend bool operator==(const EventArray& a, const EventArray& b) {
        return a.size_ == b.size_ && (a.size_ == 0 || std::memcmp(a.data_, b.data_, a.size_ * sizeof(Event)) == 0);
    }

private:
    template <class Iterator>
    void assign(Iterator first, Iterator last) {
        for (; first != last; ++first) push_back(*first);
    }
    void grow(std::size_t needed) {
        std::size_t capacity = capacity_ < 8 ? 8 : capacity_;
        while (capacity < needed) capacity *= 2;
        reallocate(capacity);
    }
    void reallocate(std::size_t capacity) {
        if (capacity > SIZE_MAX / sizeof(Event)) outOfMemory();
        void* data = std::realloc(data_, capacity * sizeof(Event));
        if (data == nullptr) outOfMemory();
        data_ = static_cast<Event*>(data);
        capacity_ = capacity;
    }

    Event* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

}  // namespace mmlify
