#include "mml/LengthTable.h"

#include <string>
#include <vector>

namespace mmlify {
namespace {

class RestSpellings {
public:
    // The spelling of every length below a whole note, with and without a leading "^".
    RestSpellings() : plain_(kWholeNoteTicks), tied_(kWholeNoteTicks) {
        for (std::int32_t ticks = 1; ticks < kWholeNoteTicks; ++ticks) {
            TextBuffer text;
            writeLength(text, ticks, 1, false);
            plain_[ticks] = text.str();
            tied_[ticks] = "^" + plain_[ticks];
        }
    }
    std::string_view spell(std::uint32_t ticks, bool tied) const {
        return tied ? tied_[ticks] : plain_[ticks];
    }

private:
    static constexpr std::int32_t kWholeNoteTicks = kWholeNote;
    std::vector<std::string> plain_, tied_;
};

}  // namespace

void writeLength(TextBuffer& output, std::int32_t ticks, unsigned startRow, bool tieDue) {
    for (unsigned row = startRow; row < LengthTable.size() && ticks > 0; ++row) {
        const NoteValue& value = LengthTable[row];
        while (ticks >= value.ticks) {
            if (tieDue) output.append('^');
            output.append(value.text);
            ticks -= value.ticks;
            tieDue = true;
        }
    }
}

void writeGapLength(TextBuffer& output, std::uint32_t gap) {
    static const RestSpellings spellings;
    const bool wholeNotes = gap >= kWholeNote;
    if (wholeNotes) {
        output.append('1');
        gap -= kWholeNote;
        for (; gap >= kWholeNote; gap -= kWholeNote) output.append("^1");
    }
    if (gap > 0) output.append(spellings.spell(gap, wholeNotes));
}

}  // namespace mmlify
