// A limit on how much room many text buffers may take together, shared by the parts of one
// conversion, which may grow on two threads at once.
#pragma once

#include <atomic>
#include <cstddef>

namespace mmlify {

class TextBudget {
public:
    explicit TextBudget(std::size_t bytes) : left_(bytes) {}

    // Takes `bytes` from what is left; false, taking nothing, when not that much is left.
    bool take(std::size_t bytes) {
        std::size_t left = left_.load(std::memory_order_relaxed);
        do {
            if (bytes > left) return false;
        } while (!left_.compare_exchange_weak(left, left - bytes, std::memory_order_relaxed));
        return true;
    }

private:
    std::atomic<std::size_t> left_;
};

}  // namespace mmlify
