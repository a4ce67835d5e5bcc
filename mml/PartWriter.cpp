#include "mml/PartWriter.h"

#include <array>
#include <cstring>

#include "mml/LengthTable.h"
#include "mml/NoteNames.h"

namespace mmlify {
namespace {

// What a note number writes: its octave, and its name padded to two characters so that it
// is copied as a pair. Note numbers are data bytes, so the table covers all 256.
struct NoteSpelling {
    std::uint8_t octave;
    std::array<char, 2> name;
    std::uint8_t nameSize;
};
constexpr std::array<NoteSpelling, 256> kNoteSpellings = [] {
    std::array<NoteSpelling, 256> spellings{};
    for (int note = 0; note < 256; ++note) {
        const std::string_view name = kNoteNames[note % 12];
        spellings[note] = {static_cast<std::uint8_t>(note / 12), {name[0], name.size() > 1 ? name[1] : ' '},
                           static_cast<std::uint8_t>(name.size())};
    }
    return spellings;
}();

// "00" to "99", two characters a value: numbers are written two digits at a time.
constexpr std::array<char, 200> kDigitPairs = [] {
    std::array<char, 200> pairs{};
    for (int i = 0; i < 100; ++i) {
        pairs[2 * i] = static_cast<char>('0' + i / 10);
        pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
    return pairs;
}();

// Writes `value` (below 100000) in decimal at `out` and returns where it ends.
char* putUnsigned(char* out, std::uint32_t value) {
    MMLIFY_EXPECT(value < 100000);
    const int digits = value < 10 ? 1 : value < 100 ? 2 : value < 1000 ? 3 : value < 10000 ? 4 : 5;
    char* end = out + digits;
    char* at = end;
    for (; value >= 100; value /= 100) {
        at -= 2;
        std::memcpy(at, &kDigitPairs[2 * (value % 100)], 2);
    }
    if (value >= 10) {
        std::memcpy(at - 2, &kDigitPairs[2 * value], 2);
    } else {
        at[-1] = static_cast<char>('0' + value);
    }
    return end;
}

// "v0" to "v31": what a note velocity writes (a data byte, divided by 8), padded to four.
struct VelocitySpelling {
    std::array<char, 4> text;
    std::uint32_t size;
};
constexpr std::array<VelocitySpelling, 32> kVelocitySpellings = [] {
    std::array<VelocitySpelling, 32> spellings{};
    for (int value = 0; value < 32; ++value) {
        spellings[value].text[0] = 'v';
        if (value < 10) {
            spellings[value].text[1] = static_cast<char>('0' + value);
            spellings[value].size = 2;
        } else {
            spellings[value].text[1] = static_cast<char>('0' + value / 10);
            spellings[value].text[2] = static_cast<char>('0' + value % 10);
            spellings[value].size = 3;
        }
    }
    return spellings;
}();

char* putSigned(char* out, std::int32_t value) {
    if (value < 0) {
        *out++ = '-';
        return putUnsigned(out, static_cast<std::uint32_t>(-value));
    }
    return putUnsigned(out, static_cast<std::uint32_t>(value));
}

char* put(char* out, const char* text, std::size_t size) {
    std::memcpy(out, text, size);
    return out + size;
}

}  // namespace

constexpr PartWriter::OctaveChanges PartWriter::octaveChanges(char up, char down) {
    OctaveChanges changes{};
    for (int from = 0; from <= kNoOctave; ++from) {
        for (int to = 0; to < kNoOctave; ++to) {
            OctaveChange& change = changes[from][to];
            if (from == to) {
                change.size = 0;
            } else if (from != kNoOctave && to == from + 1) {
                change = {{up}, 1};
            } else if (from != kNoOctave && to == from - 1) {
                change = {{down}, 1};
            } else if (to < 10) {
                change = {{'o', static_cast<char>('0' + to)}, 2};
            } else {
                change = {{'o', static_cast<char>('0' + to / 10), static_cast<char>('0' + to % 10)}, 3};
            }
        }
    }
    return changes;
}
constexpr PartWriter::OctaveChanges PartWriter::kOctaveChanges = octaveChanges('>', '<');
constexpr PartWriter::OctaveChanges PartWriter::kReversedOctaveChanges = octaveChanges('<', '>');

PartWriter::PartWriter(TextBuffer& output, const Settings& settings, bool countNotes)
    : output_(output),
      velocity_(settings.velocity),
      velocityBits_(settings.tidy ? ~7 : ~0),
      lengths_(settings.tidy ? tripletLengths() : plainLengths()),
      octaveChanges_(settings.reverseOctave ? kReversedOctaveChanges : kOctaveChanges),
      countNotes_(countNotes) {
    // No velocity's number is a tidy part's first: its first "v" is always written.
    if (settings.tidy) writtenVelocity_ = -8;
}

void PartWriter::count(std::uint32_t gap, bool tie) {
    if (gap != 0) {
        // Every note name is a note, unless a tie carries the same note on to it; every
        // note states its octave since the part began or its program changed, so the same
        // note reads as the same pitch.
        if (noteSounding_) notes_.notes += !(tiePending_ && tiedNote_ == currentNote_);
        tiePending_ = false;
        notes_.shortValues += shortValuesOf(gap, lengths_);
    }
    if (tie) {
        tiePending_ = true;
        tiedNote_ = currentNote_;
    }
}

char* PartWriter::stretch(char* out, std::uint32_t gap) {
    if (noteSounding_) {
        // The velocity when it changed (with the switch), the octave when it changed and the
        // name: each copied from a table, its size chosen without a branch.
        const VelocitySpelling& velocity = kVelocitySpellings[(currentVelocity_ >> 3) & 31];
        std::memcpy(out, velocity.text.data(), 4);
        const unsigned changed =
            static_cast<unsigned>(velocity_) &
            static_cast<unsigned>((currentVelocity_ & velocityBits_) != (writtenVelocity_ & velocityBits_));
        out += velocity.size & (0u - changed);
        writtenVelocity_ = currentVelocity_;  // read only with the switch, and then written
        const NoteSpelling& note = kNoteSpellings[currentNote_ & 0xFF];
        const OctaveChange& change = octaveChanges_[currentOctave_][note.octave];
        std::memcpy(out, change.text.data(), 3);
        out += change.size;
        currentOctave_ = note.octave;
        out = put(out, note.name.data(), 2) - 2 + note.nameSize;
    } else {
        *out++ = 'r';
    }
    if (gap < kWholeNote) return putShortLength(out, gap, lengths_);
    // Whole notes can run to millions of characters: written with a check for each.
    output_.commit(out);
    writeGapLength(output_, gap, lengths_);
    return output_.room(kEventRoom);
}

char* PartWriter::command(char* out, const Event& event, std::uint8_t kind) {
    switch (kind) {
    case Status::kControlChange:
        if (event.data1 == Controller::kLoopMarker) {
            out = put(out, " $ ", 3);
        } else if (event.data1 == Controller::kVolume) {
            out = putUnsigned(put(out, "@v", 2), event.data2);
        } else if (event.data1 == Controller::kPan) {
            out = putSigned(put(out, "@p", 2), event.data2 - 64);
        }
        return out;
    case Status::kProgramChange:
        if (!programSeen_) {
            out = put(out, "q8%6", 4);
            programSeen_ = true;
        }
        *out++ = '@';
        currentOctave_ = kNoOctave;  // the next note states its octave in full
        return putUnsigned(out, event.data1);
    case Status::kPitchBend:
        *out++ = 'k';
        return putSigned(out, static_cast<std::int16_t>(wordOf(event)));
    default: break;
    }
    if (event.status == Status::kPartTempo) {
        *out++ = 't';
        out = putUnsigned(out, wordOf(event));
    } else if (event.status == Status::kPartEnd) {
        out = put(out, ";\n", 2);
    }
    return out;
}

}  // namespace mmlify
