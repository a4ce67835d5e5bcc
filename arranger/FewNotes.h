// Up to sixteen sounding notes in the order of their note-ons, kept column by column: the
// notes of one number are found with a few word operations, and a note is taken out by
// closing up each column with one fixed-size copy, however many notes there are.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "arranger/SoundingNote.h"
#include "arranger/Voices.h"
#include "settings/Contract.h"

namespace mmlify {

class FewNotes {
public:
    static constexpr std::uint32_t kCapacity = 16;

    std::uint32_t size() const { return count_; }
    bool full() const { return count_ == kCapacity; }
    SoundingNote operator[](std::uint32_t i) const {
        return {start_[i], part_[i], number_[i], static_cast<std::int32_t>((released_ >> i) & 1)};
    }

    // Adds a note at the end; there must be room. Notes must arrive in time order.
    void append(std::uint32_t start, int part, int number) {
        static_assert(kPartIndexes <= 256, "a part index is kept in a byte");
        MMLIFY_EXPECT(count_ < kCapacity && part >= 0 && part < kPartIndexes && number >= 0 && number <= 0xFF);
        MMLIFY_EXPECT(count_ == 0 || start_[count_ - 1] <= start);
        const std::uint32_t at = count_;  // read once: the byte stores below could alias it
        // The note before ends its start time's group unless this one started with it
        // (there is no note before the first: its bit is then none).
        const std::uint32_t before = (std::uint32_t{1} << at) >> 1;
        const std::uint32_t together = start_[(at - 1) % (2 * kCapacity)] == start;
        groupEnds_ = (groupEnds_ & ~(before & (0u - together))) | std::uint32_t{1} << at;
        start_[at] = start;
        part_[at] = static_cast<std::uint8_t>(part);
        number_[at] = static_cast<std::uint8_t>(number);
        count_ = at + 1;
    }

    // The earliest-started note, and among notes that started together the one added last:
    // the end of the first group. There must be one.
    std::uint32_t oldest() const {
        MMLIFY_EXPECT(count_ != 0);
        return static_cast<std::uint32_t>(std::countr_zero(groupEnds_));
    }

    // Ends the oldest note and adds one that starts at `start` in its part; there must be a
    // note. Returns the ended note.
    SoundingNote replaceOldest(std::uint32_t start, int number) {
        const std::uint32_t i = oldest();
        const SoundingNote ended = (*this)[i];
        remove(i);
        append(start, ended.part, number);
        return ended;
    }

    // Takes out note `i`: the notes after it move up by one.
    void remove(std::uint32_t i) {
        MMLIFY_EXPECT(i < count_);
        // Each column has room to read past its last note, so every copy is of one size.
        closeUp(start_, i);
        closeUp(part_, i);
        closeUp(number_, i);
        const std::uint32_t before = (std::uint32_t{1} << i) - 1;
        released_ = (released_ & before) | ((released_ >> 1) & ~before);
        // The note before it now ends its group if either of the two did.
        const std::uint32_t justBefore = (std::uint32_t{1} << i) >> 1;
        groupEnds_ = (groupEnds_ & before) | ((groupEnds_ >> 1) & (~before | justBefore));
        --count_;
    }

    // The smallest part index below `voices` that no note holds, else `voices`.
    int lowestFreePart(int voices) const {
        // A few notes leave one of the parts 0 to kCapacity free: only those need looking at.
        std::uint32_t taken = 0;
        for (std::uint32_t i = 0; i < count_; ++i) {
            taken |= part_[i] <= kCapacity ? std::uint32_t{1} << part_[i] : 0;
        }
        const int free = std::countr_one(taken);
        return free < voices ? free : voices;
    }

    // Bit i is set where note i has this number and has not been released.
    std::uint32_t unreleased(int number) const { return withNumber(number) & ~released_; }
    // Marks every note with this number as released.
    void markReleased(int number) { released_ |= withNumber(number); }
    // Bit i is set where note i was released.
    std::uint32_t released() const { return released_; }

private:
    // Bit i is set where note i has this number, for the notes there are.
    std::uint32_t withNumber(int number) const {
        std::uint64_t low, high;
        std::memcpy(&low, &number_[0], 8);
        std::memcpy(&high, &number_[8], 8);
        const std::uint64_t pattern = 0x0101010101010101u * static_cast<std::uint8_t>(number);
        const std::uint32_t all = zeroBytes(low ^ pattern) | zeroBytes(high ^ pattern) << 8;
        return all & ((std::uint32_t{1} << count_) - 1);
    }
    // Bit i is set where byte i of `word` (from the low end) is zero.
    static std::uint32_t zeroBytes(std::uint64_t word) {
        constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Fu;
        // The top bit of each byte is set where the byte is not zero, exactly (no carries).
        const std::uint64_t nonZero = ((word & kLow7) + kLow7) | word;
        const std::uint64_t zero = (~nonZero >> 7) & 0x0101010101010101u;
        // Gathers the eight one-bit flags into the top byte.
        return static_cast<std::uint32_t>((zero * 0x0102040810204080u) >> 56);
    }
    template <class T>
    static void closeUp(std::array<T, 2 * kCapacity>& column, std::uint32_t i) {
        std::array<T, kCapacity> moved;
        std::memcpy(moved.data(), &column[i + 1], sizeof moved);
        std::memcpy(&column[i], moved.data(), sizeof moved);
    }

    std::array<std::uint32_t, 2 * kCapacity> start_{};  // notes 0 to count_ - 1; the rest is room
    std::array<std::uint8_t, 2 * kCapacity> part_{};
    std::array<std::uint8_t, 2 * kCapacity> number_{};
    std::uint32_t released_ = 0;  // bit i: note i's note-off came under the hold pedal
    // Bit i: note i is the last of the notes that started when it did (the starts never
    // decrease along the list, so such notes stand together).
    std::uint32_t groupEnds_ = 0;
    std::uint32_t count_ = 0;
};

}  // namespace mmlify
