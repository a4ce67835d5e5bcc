// The one checked cursor over the image: every read of the file's bytes goes through it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "settings/Contract.h"

namespace mmlify {

// The position is an offset, not a pointer: skipping a declared length may move it past
// the end of the image, and a read there reports nothing instead of guessing.
class ByteCursor {
public:
    explicit ByteCursor(std::span<const std::uint8_t> image) : image_(image) {}

    std::uint64_t position() const { return position_; }
    void seek(std::uint64_t position) { position_ = position; }
    // Moves past `count` bytes without reading them; the end of the image is no limit.
    void skip(std::uint64_t count) { position_ += count; }
    // How many bytes remain before the end of the image (0 when the position is past it).
    std::uint64_t remaining() const {
        return position_ < image_.size() ? image_.size() - position_ : 0;
    }

    std::optional<std::uint8_t> next() {
        if (position_ >= image_.size()) return std::nullopt;
        return image_[position_++];
    }

    // A variable-length quantity: 7 bits a byte, most significant first, accumulated in
    // 32 bits (longer ones wrap). Any number of bytes is accepted.
    std::optional<std::uint32_t> variableLength() {
        std::uint32_t value = 0;
        for (;;) {
            if (position_ >= image_.size()) return std::nullopt;
            const std::uint8_t byte = image_[position_++];
            value = (value << 7) | (byte & 0x7F);
            if ((byte & 0x80) == 0) return value;
        }
    }

    // The `bytes` bytes at the position, for a decoder that reads them without a check each
    // and then moves past those it used; nothing when fewer remain before the image's end.
    const std::uint8_t* window(std::uint64_t bytes) const {
        return remaining() >= bytes ? image_.data() + position_ : nullptr;
    }

    // Up to `count` bytes from the position, cut short where the image ends; the position
    // does not move.
    std::span<const std::uint8_t> ahead(std::uint64_t count) const {
        const std::uint64_t available = remaining();
        return image_.subspan(available == 0 ? image_.size() : position_,
                              static_cast<std::size_t>(count < available ? count : available));
    }

    // A big-endian number of `size` bytes (1 to 4) at the position.
    std::optional<std::uint32_t> bigEndian(unsigned size) {
        MMLIFY_EXPECT(size >= 1 && size <= 4);
        if (remaining() < size) return std::nullopt;
        std::uint32_t value = 0;
        for (unsigned i = 0; i < size; ++i) value = (value << 8) | image_[position_++];
        return value;
    }

    // Whether the four bytes at the position are `tag`; the position does not move.
    bool startsWith(const char (&tag)[5]) const {
        if (remaining() < 4) return false;
        for (std::size_t i = 0; i < 4; ++i) {
            if (image_[position_ + i] != static_cast<std::uint8_t>(tag[i])) return false;
        }
        return true;
    }

private:
    std::span<const std::uint8_t> image_;
    std::uint64_t position_ = 0;
};

}  // namespace mmlify
