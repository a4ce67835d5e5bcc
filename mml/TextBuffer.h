// A growing text in one contiguous buffer, grown in place where the allocator can: a part's
// MML as it is spelled, the document's headings, or the page's whole document.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "mml/TextBudget.h"
#include "settings/Contract.h"

namespace mmlify {

class TextBuffer {
public:
    TextBuffer() = default;
    // A buffer whose every growth is taken from `budget` (when given), and that reports
    // running out of memory when the budget has no more to give.
    explicit TextBuffer(TextBudget* budget) : budget_(budget) {}
    TextBuffer(const TextBuffer&) = delete;
    TextBuffer& operator=(const TextBuffer&) = delete;
    // The text moves without being copied: views of it stay valid.
    TextBuffer(TextBuffer&& other) noexcept
        : data_(other.data_), size_(other.size_), capacity_(other.capacity_), budget_(other.budget_) {
        other.data_ = nullptr;
        other.size_ = other.capacity_ = 0;
    }
    TextBuffer& operator=(TextBuffer&&) = delete;
    ~TextBuffer();

    void append(char c) {
        if (size_ == capacity_) grow(1);
        data_[size_++] = c;
    }
    void append(std::string_view text) {
        const std::size_t n = text.size();
        if (capacity_ - size_ < n) grow(n);
        char* to = data_ + size_;
        const char* from = text.data();
        // Most pieces of MML are a few characters: copied in two overlapping fixed-size
        // moves, which cost less than a call to memcpy.
        if (n >= 8 && n <= 16) {
            std::memcpy(to, from, 8);
            std::memcpy(to + n - 8, from + n - 8, 8);
        } else if (n >= 4 && n < 8) {
            std::memcpy(to, from, 4);
            std::memcpy(to + n - 4, from + n - 4, 4);
        } else if (n > 0 && n < 4) {
            to[0] = from[0];
            to[n / 2] = from[n / 2];
            to[n - 1] = from[n - 1];
        } else if (n > 16) {
            std::memcpy(to, from, n);
        }
        size_ += n;
    }
    // Decimal, with no leading zeros, blanks or sign.
    void appendUnsigned(std::uint64_t value);

    // Room for at least `bytes` more characters at the end of the text, for a writer that
    // stores them one by one without a check each; `commit` then makes them part of the text.
    char* room(std::size_t bytes) {
        if (capacity_ - size_ < bytes) grow(bytes);
#if MMLIFY_CONTRACTS_CHECKED
        roomEnd_ = size_ + bytes;
#endif
        return data_ + size_;
    }
    // The characters written in the room up to `end` are text now; they must lie within the
    // room last given.
    void commit(const char* end) {
        MMLIFY_EXPECT(end >= data_ + size_ && end <= data_ + roomEnd_);
        size_ = static_cast<std::size_t>(end - data_);
    }

    // Forgets the text and keeps the room.
    void clear() { size_ = 0; }

    std::string_view view() const { return {data_, size_}; }
    std::string str() const { return std::string(view()); }
    std::size_t size() const { return size_; }

private:
    // Makes room for `extra` more bytes; reports running out of memory by outOfMemory().
    void grow(std::size_t extra);

    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
    TextBudget* budget_ = nullptr;
    std::size_t roomEnd_ = 0;  // where the room last given ends; kept in checked builds only
};

}  // namespace mmlify
