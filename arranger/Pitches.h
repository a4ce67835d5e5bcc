// A set of note numbers (a data byte each, so 0 to 255), kept as bits: the held keys of a
// channel are ranked and compared a word at a time.
#pragma once

#include <array>
#include <bit>
#include <cstdint>

#include "settings/Contract.h"

namespace mmlify {

class Pitches {
public:
    static constexpr int kSize = 256;

    bool has(int pitch) const { return (words_[pitch >> 6] >> (pitch & 63)) & 1; }
    void add(int pitch) { words_[pitch >> 6] |= std::uint64_t{1} << (pitch & 63); }
    void remove(int pitch) { words_[pitch >> 6] &= ~(std::uint64_t{1} << (pitch & 63)); }
    // Adds or removes `pitch` as `when` says, without a branch.
    void addIf(int pitch, bool when) { words_[pitch >> 6] |= std::uint64_t{when} << (pitch & 63); }
    void removeIf(int pitch, bool when) { words_[pitch >> 6] &= ~(std::uint64_t{when} << (pitch & 63)); }
    void clear() { words_ = {}; }
    bool empty() const { return (words_[0] | words_[1] | words_[2] | words_[3]) == 0; }
    // How many pitches the set holds.
    int count() const {
        int count = 0;
        for (const std::uint64_t word : words_) count += bitsOf(word);
        return count;
    }

    friend Pitches operator|(Pitches a, const Pitches& b) {
        for (int i = 0; i < kWords; ++i) a.words_[i] |= b.words_[i];
        return a;
    }
    friend Pitches operator&(Pitches a, const Pitches& b) {
        for (int i = 0; i < kWords; ++i) a.words_[i] &= b.words_[i];
        return a;
    }
    Pitches operator~() const {
        Pitches inverse;
        for (int i = 0; i < kWords; ++i) inverse.words_[i] = ~words_[i];
        return inverse;
    }
    friend bool operator==(const Pitches&, const Pitches&) = default;

    // Calls `visit(pitch)` for each pitch, from the lowest up or from the highest down, while
    // it returns true.
    template <class Visit>
    void upwards(Visit&& visit) const {
        for (int i = 0; i < kWords; ++i) {
            for (std::uint64_t word = words_[i]; word != 0; word &= word - 1) {
                if (!visit(i * 64 + std::countr_zero(word))) return;
            }
        }
    }
    template <class Visit>
    void downwards(Visit&& visit) const {
        for (int i = kWords - 1; i >= 0; --i) {
            for (std::uint64_t word = words_[i]; word != 0;) {
                const int bit = highestBit(word);
                if (!visit(i * 64 + bit)) return;
                word &= ~(std::uint64_t{1} << bit);
            }
        }
    }
    // Calls `visit(pitch)` for the `n` lowest or highest pitches, in that order: `n` must not
    // exceed the set's size. A known count needs no test of what is left, and notes (0 to
    // 127) need no more than two words, chosen between without a branch.
    template <class Visit>
    void lowestFirst(int n, Visit&& visit) const {
        MMLIFY_EXPECT(n <= count());
        if ((words_[2] | words_[3]) != 0) [[unlikely]] {
            upwards([&](int pitch) { return n-- > 0 && (visit(pitch), true); });
            return;
        }
        std::uint64_t low = words_[0], high = words_[1];
        for (; n > 0; --n) {
            const bool inHigh = low == 0;
            const std::uint64_t word = inHigh ? high : low;
            const int pitch = (inHigh ? 64 : 0) + std::countr_zero(word);
            const std::uint64_t rest = word & (word - 1);
            low = inHigh ? low : rest;
            high = inHigh ? rest : high;
            visit(pitch);
        }
    }
    template <class Visit>
    void highestFirst(int n, Visit&& visit) const {
        MMLIFY_EXPECT(n <= count());
        if ((words_[2] | words_[3]) != 0) [[unlikely]] {
            downwards([&](int pitch) { return n-- > 0 && (visit(pitch), true); });
            return;
        }
        std::uint64_t low = words_[0], high = words_[1];
        for (; n > 0; --n) {
            const bool inLow = high == 0;
            const std::uint64_t word = inLow ? low : high;
            const int bit = highestBit(word);
            const int pitch = (inLow ? 0 : 64) + bit;
            const std::uint64_t rest = word & ~(std::uint64_t{1} << bit);
            low = inLow ? rest : low;
            high = inLow ? high : rest;
            visit(pitch);
        }
    }
    // The lowest and the highest pitch of a set that is not empty.
    int lowest() const {
        for (int i = 0; i < kWords; ++i) {
            if (words_[i] != 0) return i * 64 + std::countr_zero(words_[i]);
        }
        return kSize;
    }
    int highest() const {
        for (int i = kWords - 1; i >= 0; --i) {
            if (words_[i] != 0) return i * 64 + highestBit(words_[i]);
        }
        return -1;
    }
    // The lowest number not in the set, or kSize when every one is.
    int lowestAbsent() const {
        for (int i = 0; i < kWords; ++i) {
            if (~words_[i] != 0) return i * 64 + std::countr_one(words_[i]);
        }
        return kSize;
    }

private:
    static constexpr int kWords = kSize / 64;
    // The highest bit set in a word that is not 0. The lowest bit never changes the count of
    // leading zeros of such a word, and setting it spares the test for 0.
    static int highestBit(std::uint64_t word) { return 63 - std::countl_zero(word | 1); }
    // The bits set in a word, without a call: the processor need not count them itself.
    static int bitsOf(std::uint64_t word) {
        word -= (word >> 1) & 0x5555555555555555;
        word = (word & 0x3333333333333333) + ((word >> 2) & 0x3333333333333333);
        word = (word + (word >> 4)) & 0x0F0F0F0F0F0F0F0F;
        return static_cast<int>((word * 0x0101010101010101) >> 56);
    }
    std::array<std::uint64_t, kWords> words_{};
};

}  // namespace mmlify
