#include "mml/LengthTable.h"

#include <algorithm>
#include <cstring>

namespace mmlify {

// The spelling of every length below a whole note, computed once by the compiler: the texts
// one after another, and where each begins. The greedy rule: from the second row on (whole
// notes are written apart), each row as often as it fits.
struct LengthSpellings {
    // The plain table's spellings take 25,505 characters; the slack lets the last be copied
    // as a block.
    static constexpr std::size_t kCapacity = 25505 + kShortLengthRoom;
    std::array<char, kCapacity> text{};
    std::array<std::uint32_t, kWholeNote + 1> start{};
    // How many of the values in each spelling are shorter than a 32nd note.
    std::array<std::uint8_t, kWholeNote> shortValues{};
    std::size_t longest = 0;
    std::size_t size = 0;

    template <std::size_t Rows>
    constexpr explicit LengthSpellings(const std::array<NoteValue, Rows>& table) {
        // Each row read once: the spellings below use its value over twenty thousand times,
        // more than a compiler's budget for constant evaluation allows reading it each time.
        std::array<std::uint8_t, Rows> shortRow{};
        for (std::size_t row = 0; row < Rows; ++row) shortRow[row] = isShort(table[row].text) ? 1 : 0;
        for (std::int32_t ticks = 1; ticks < static_cast<std::int32_t>(kWholeNote); ++ticks) {
            start[ticks] = static_cast<std::uint32_t>(size);
            std::int32_t left = ticks;
            bool tieDue = false;
            for (std::size_t row = 1; row < table.size() && left > 0; ++row) {
                while (left >= table[row].ticks) {
                    if (tieDue) text[size++] = '^';
                    for (char c : table[row].text) text[size++] = c;
                    shortValues[ticks] += shortRow[row];
                    left -= table[row].ticks;
                    tieDue = true;
                }
            }
        }
        start[kWholeNote] = static_cast<std::uint32_t>(size);
        for (std::uint32_t ticks = 1; ticks < kWholeNote; ++ticks) {
            longest = std::max<std::size_t>(longest, start[ticks + 1] - start[ticks]);
        }
    }
    // Whether a value as written ("16.") is shorter than a 32nd note, as the text reads.
    static constexpr bool isShort(std::string_view value) {
        std::uint64_t n = 0;
        int dots = 0;
        for (const char c : value) {
            if (c == '.') ++dots;
            else n = n * 10 + static_cast<std::uint64_t>(c - '0');
        }
        return isShortValue(n, dots);
    }
    constexpr std::string_view spell(std::uint32_t ticks) const {
        return {text.data() + start[ticks], start[ticks + 1] - start[ticks]};
    }
};

namespace {

constexpr LengthSpellings kPlain(LengthTable);
constexpr LengthSpellings kTriplets(TripletLengthTable);
static_assert(kPlain.longest <= kShortLengthRoom && kTriplets.longest <= kShortLengthRoom);
static_assert(kPlain.size + kShortLengthRoom <= LengthSpellings::kCapacity &&
              kTriplets.size + kShortLengthRoom <= LengthSpellings::kCapacity);

}  // namespace

const LengthSpellings& plainLengths() { return kPlain; }
const LengthSpellings& tripletLengths() { return kTriplets; }

char* putShortLength(char* out, std::uint32_t ticks, const LengthSpellings& spellings) {
    MMLIFY_EXPECT(ticks >= 1 && ticks < kWholeNote);
    const std::uint32_t start = spellings.start[ticks];
    std::memcpy(out, spellings.text.data() + start, kShortLengthRoom);
    return out + (spellings.start[ticks + 1] - start);
}

std::uint32_t shortValuesOf(std::uint32_t gap, const LengthSpellings& spellings) {
    return spellings.shortValues[gap % kWholeNote];
}

void writeGapLength(TextBuffer& output, std::uint32_t gap, const LengthSpellings& spellings) {
    const bool wholeNotes = gap >= kWholeNote;
    if (wholeNotes) {
        output.append('1');
        gap -= kWholeNote;
        for (; gap >= kWholeNote; gap -= kWholeNote) output.append("^1");
    }
    if (gap > 0) {
        if (wholeNotes) output.append('^');
        output.append(spellings.spell(gap));
    }
}

}  // namespace mmlify
