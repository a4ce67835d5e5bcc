/*
 * Grows the buffer by doubling, charging a shared budget when there is one, and spells numbers
 * through the ordinary append.
 */
#include "mml/TextBuffer.h"

#include <cstdint>
#include <cstdlib>

#include "smf/OutOfMemory.h"

namespace mmlify {

TextBuffer::~TextBuffer() { std::free(data_); }

void TextBuffer::grow(std::size_t extra) {
    if (extra > SIZE_MAX - size_) outOfMemory();
    std::size_t capacity = capacity_ < 4096 ? 4096 : capacity_;
    // With 4000 bytes used of 4096, asking for 200 doubles the capacity to 8192.
    while (capacity - size_ < extra) {
        if (capacity > SIZE_MAX / 2) outOfMemory();
        capacity *= 2;
    }
    // Only the increase is charged, since earlier growth has already been paid for.
    if (budget_ != nullptr && !budget_->take(capacity - capacity_)) outOfMemory();
    // realloc moves large blocks by remapping pages, so the text is not held twice.
    void* data = std::realloc(data_, capacity);
    if (data == nullptr) outOfMemory();
    data_ = static_cast<char*>(data);
    capacity_ = capacity;
}

void TextBuffer::appendUnsigned(std::uint64_t value) {
    // Twenty digits hold the largest 64-bit value.
    char digits[20];
    std::size_t count = 0;
    do {
        digits[sizeof digits - 1 - count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    append(std::string_view(digits + sizeof digits - count, count));
}

}  // namespace mmlify
