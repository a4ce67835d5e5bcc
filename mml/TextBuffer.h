// The in-memory text that receives the whole MML document: one contiguous buffer,
// grown in place where the allocator can, written out with one call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "smf/EventArray.h"

namespace mmlify {

class TextBuffer {
public:
    TextBuffer() = default;
    // A buffer that refuses to grow past `limit` bytes, as if memory had run out there.
    explicit TextBuffer(std::size_t limit) : limit_(limit) {}
    TextBuffer(const TextBuffer&) = delete;
    TextBuffer& operator=(const TextBuffer&) = delete;
    ~TextBuffer();

    void append(char c) {
        if (size_ == capacity_) grow(1);
        data_[size_++] = c;
    }
    void append(std::string_view text) {
        if (capacity_ - size_ < text.size()) grow(text.size());
        if (!text.empty()) std::memcpy(data_ + size_, text.data(), text.size());
        size_ += text.size();
    }
    // Takes the storage of events that are no longer needed as room for the text, when it
    // is larger than the room there is; the text written so far is kept.
    void reuse(EventArray spare);

    // Decimal, with no leading zeros, blanks or sign.
    void appendUnsigned(std::uint64_t value);
    // Decimal, with "-" when negative.
    void appendSigned(std::int64_t value);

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
    std::size_t limit_ = SIZE_MAX;
};

}  // namespace mmlify
