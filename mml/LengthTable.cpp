#include "mml/LengthTable.h"

#include <algorithm>
#include <cstring>

namespace mmlify {
namespace {

// The spelling of every length below a whole note, computed once by the compiler: the
// texts one after another, and where each begins.
struct Spellings {
    // All spellings take 25,505 characters; the slack lets the last be copied as a block.
    static constexpr std::size_t kCapacity = 25505 + kShortLengthRoom;
    std::array<char, kCapacity> text{};
    std::array<std::uint32_t, kWholeNote + 1> start{};
    std::size_t longest = 0;

    constexpr Spellings() {
        std::size_t size = 0;
        for (std::int32_t ticks = 1; ticks < static_cast<std::int32_t>(kWholeNote); ++ticks) {
            start[ticks] = static_cast<std::uint32_t>(size);
            std::int32_t left = ticks;
            bool tieDue = false;
            for (std::size_t row = 1; row < LengthTable.size() && left > 0; ++row) {
                while (left >= LengthTable[row].ticks) {
                    if (tieDue) text[size++] = '^';
                    for (char c : LengthTable[row].text) text[size++] = c;
                    left -= LengthTable[row].ticks;
                    tieDue = true;
                }
            }
        }
        start[kWholeNote] = static_cast<std::uint32_t>(size);
        longest = 0;
        for (std::uint32_t ticks = 1; ticks < kWholeNote; ++ticks) {
            longest = std::max<std::size_t>(longest, start[ticks + 1] - start[ticks]);
        }
    }
    constexpr std::string_view spell(std::uint32_t ticks) const {
        return {text.data() + start[ticks], start[ticks + 1] - start[ticks]};
    }
};

constexpr Spellings kSpellings;
static_assert(kSpellings.longest <= kShortLengthRoom);

}  // namespace

char* putShortLength(char* out, std::uint32_t ticks) {
    MMLIFY_EXPECT(ticks >= 1 && ticks < kWholeNote);
    const std::uint32_t start = kSpellings.start[ticks];
    std::memcpy(out, kSpellings.text.data() + start, kShortLengthRoom);
    return out + (kSpellings.start[ticks + 1] - start);
}

void writeGapLength(TextBuffer& output, std::uint32_t gap) {
    const bool wholeNotes = gap >= kWholeNote;
    if (wholeNotes) {
        output.append('1');
        gap -= kWholeNote;
        for (; gap >= kWholeNote; gap -= kWholeNote) output.append("^1");
    }
    if (gap > 0) {
        if (wholeNotes) output.append('^');
        output.append(kSpellings.spell(gap));
    }
}

}  // namespace mmlify
