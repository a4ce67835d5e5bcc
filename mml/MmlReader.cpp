#include "mml/MmlReader.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <map>
#include <utility>

#include "settings/Contract.h"
#include "smf/Event.h"

namespace mmlify {
namespace {

// The message of each problem; "{}" stands for what the text wrote there.
constexpr std::array<std::string_view, 17> kMessages = {
    "{} is not an MML command",
    "{} stands outside a part: a part begins with a heading such as `// ch:1 pt:1`",
    "the note {} comes before any octave: write `o` and a number first",
    "the octave moves with {} before any octave is set: write `o` and a number first",
    "{} takes the octave outside 0 to 21",
    "the note {} lies outside notes 0 to 255",
    "a length is missing after {}",
    "{} is not a note length: a length divides a whole note (1920 ticks) evenly",
    "the dot after {} makes a length that is not a whole number of ticks",
    "a length takes at most two dots, and {} has more",
    "a number is missing after {}",
    "{} takes {}",
    "the part runs past tick 4294967295, the last of 2^32, at {}",
    "the part {} has no `;` at its end",
    "channel {} in a heading: channels are 1 to 16",
    "part {} in a heading: parts count from 1 to 65535",
    "a second heading for {}: that part began at line {}",
};
static_assert(kMessages.size() == static_cast<std::size_t>(MmlProblem::SecondHeading) + 1);

std::string describe(MmlProblem problem, std::string_view first, std::string_view second = {}) {
    std::string message;
    std::string_view rest = kMessages[static_cast<std::size_t>(problem)];
    for (std::string_view detail : {first, second}) {
        const std::size_t at = rest.find("{}");
        if (at == std::string_view::npos) break;
        message.append(rest.substr(0, at)).append(detail);
        rest.remove_prefix(at + 2);
    }
    return message.append(rest);
}

// A piece of the text as a message shows it: in backquotes, or a byte no one can read by
// its value.
std::string quoted(std::string_view text) {
    std::string shown = "`";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            constexpr std::string_view kHex = "0123456789ABCDEF";
            return std::string("the byte 0x") + kHex[byte >> 4] + kHex[byte & 15];
        }
        shown += c;
    }
    return shown + "`";
}

std::string decimal(std::uint64_t value) { return std::to_string(value); }

// The latest time a part reaches: times are 32-bit in the converter, as in its events.
constexpr std::uint64_t kLatestTime = UINT32_MAX;
constexpr int kHighestOctave = 21;
constexpr int kHighestPitch = 255;
constexpr int kMidiChannels = 16;
constexpr std::uint64_t kMostParts = 65535;
// Numbers are read up to this and no further, so that no run of digits overflows.
constexpr std::uint64_t kNumberCap = std::uint64_t{1} << 40;

// The ticks of each note length 1 to 1920 ("4" is 480), 0 where a length does not divide a
// whole note: looked up, not divided, for every note read.
constexpr std::array<std::uint16_t, kWholeNote + 1> kTicksOfLength = [] {
    std::array<std::uint16_t, kWholeNote + 1> ticks{};
    for (std::uint32_t length = 1; length <= kWholeNote; ++length) {
        ticks[length] = static_cast<std::uint16_t>(kWholeNote % length == 0 ? kWholeNote / length : 0);
    }
    return ticks;
}();

// For each byte: 1 for a note's letter, 2 for a command's first letter (reading reserves
// room for as many notes and commands as a part has).
constexpr std::array<std::uint8_t, 256> kCountedLetters = [] {
    std::array<std::uint8_t, 256> counted{};
    for (const char letter : std::string_view("abcdefgABCDEFG")) counted[static_cast<std::uint8_t>(letter)] = 1;
    for (const char letter : std::string_view("@kKtTqQ$")) counted[static_cast<std::uint8_t>(letter)] = 2;
    return counted;
}();

constexpr int lower(int c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }
constexpr bool isDigit(int c) { return c >= '0' && c <= '9'; }
constexpr bool isBlank(int c) { return c == ' ' || c == '\t' || c == '\r'; }

// The place of a note's name in its octave, from c; -1 for a letter that names no note.
constexpr std::array<int, 7> kNamePlaces = {9, 11, 0, 2, 4, 5, 7};  // a to g

class Reader {
public:
    explicit Reader(std::string_view text) : text_(text), cursor_(text) {}

    MmlReading read() {
        cursor_.skipByteOrderMark();
        lineStartOffset_ = cursor_.offset();
        while (!error_ && !cursor_.atEnd()) step();
        if (!error_ && inPart_) {
            fail(cursor_.offset(), MmlProblem::PartWithoutEnd, partName(document_.parts.back()));
        }
        if (error_) return std::move(*error_);
        return std::move(document_);
    }

private:
    void step() {
        const int c = cursor_.peek();
        if (c == '\n') {
            newLine();
            return;
        }
        if (isBlank(c)) {
            cursor_.advance();
            return;
        }
        if (c == '/' && cursor_.peekAt(1) == '/') return comment();
        if (c == '#' && onlyBlanksBefore()) return hashLine();
        if (!inPart_) {
            fail(cursor_.offset(), MmlProblem::OutsidePart, quoted(character(cursor_.offset())));
            return;
        }
        // The commands of a line follow one another without a blank: read in a row.
        do {
            partCommand(cursor_.peek());
        } while (!error_ && inPart_ && isCommandStart(cursor_.peek()));
    }

    static bool isCommandStart(int c) { return c > ' ' && c != '/' && c != '#'; }

    void newLine() {
        cursor_.newLine();
        lineStartOffset_ = cursor_.offset();
    }

    // Whether only blanks stand before the cursor on its line: a "#" there starts a line of
    // its own kind. Linear overall: what is scanned is the line's leading blanks.
    bool onlyBlanksBefore() const {
        for (std::size_t at = lineStartOffset_; at < cursor_.offset(); ++at) {
            if (!isBlank(static_cast<unsigned char>(text_[at]))) return false;
        }
        return true;
    }

    // The character at `from`, all its UTF-8 bytes.
    std::string_view character(std::size_t from) const {
        MMLIFY_EXPECT(from < text_.size());
        std::size_t size = 1;
        if (static_cast<unsigned char>(text_[from]) >= 0xC0) {
            while (size < 4 && from + size < text_.size() &&
                   (static_cast<unsigned char>(text_[from + size]) & 0xC0) == 0x80) {
                ++size;
            }
        }
        return text_.substr(from, size);
    }

    void fail(std::size_t offset, MmlProblem problem, std::string_view first, std::string_view second = {}) {
        if (error_) return;
        error_ = MmlError{cursor_.positionOf(offset), problem, describe(problem, first, second)};
    }

    // Blanks and line ends between the pieces of a command.
    void skipBlanks() {
        for (;;) {
            const int c = cursor_.peek();
            if (isBlank(c)) {
                cursor_.advance();
            } else if (c == '\n') {
                newLine();
            } else {
                return;
            }
        }
    }

    // A run of digits here into `value`, capped so that it never overflows; false where none
    // stands.
    bool digits(std::uint64_t& value) {
        if (!isDigit(cursor_.peek())) return false;
        value = 0;
        while (isDigit(cursor_.peek())) {
            value = std::min(value * 10 + static_cast<std::uint64_t>(cursor_.peek() - '0'), kNumberCap);
            cursor_.advance();
        }
        return true;
    }

    // The number after a command written from `from`, within [lowest, highest]; with
    // `isSigned`, a "-" or "+" may come first.
    std::optional<std::int64_t> number(std::size_t from, bool isSigned, std::int64_t lowest, std::int64_t highest) {
        const std::string_view command = cursor_.since(from);
        skipBlanks();
        const std::size_t at = cursor_.offset();
        bool negative = false;
        if (isSigned && (cursor_.peek() == '-' || cursor_.peek() == '+')) {
            negative = cursor_.peek() == '-';
            cursor_.advance();
        }
        std::uint64_t magnitude;
        if (!digits(magnitude)) {
            fail(at, MmlProblem::NumberMissing, quoted(command));
            return std::nullopt;
        }
        const std::int64_t value = negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
        if (value < lowest || value > highest) {
            const std::string range =
                std::to_string(lowest) + " to " + std::to_string(highest) + ", not " + quoted(cursor_.since(at));
            fail(from, MmlProblem::ValueOutOfRange, quoted(command), range);
            return std::nullopt;
        }
        return value;
    }

    // A length is at least a tick: this one says that reading it failed (and why is set).
    static constexpr std::uint64_t kNoLength = 0;

    // One length in ticks: a divisor of a whole note and up to two dots, or, with
    // `orDefault`, dots alone after the default length. `after` is what the length follows.
    std::uint64_t length(std::string_view after, bool orDefault) {
        skipBlanks();
        const std::size_t at = cursor_.offset();
        std::uint64_t value;
        if (std::uint64_t divisor; digits(divisor)) {
            value = divisor <= kWholeNote ? kTicksOfLength[divisor] : 0;
            if (value == 0) {
                fail(at, MmlProblem::LengthNotDividingWholeNote, quoted(cursor_.since(at)));
                return kNoLength;
            }
        } else if (orDefault) {
            value = defaultLength_;
        } else {
            fail(at, MmlProblem::LengthMissing, quoted(after));
            return kNoLength;
        }
        std::uint64_t added = value;
        for (int dots = 0; cursor_.peek() == '.'; ++dots) {
            if (dots == 2) {
                cursor_.advance();
                fail(at, MmlProblem::TooManyDots, quoted(cursor_.since(at)));
                return kNoLength;
            }
            if (added % 2 != 0) {
                fail(cursor_.offset(), MmlProblem::DotSplitsTick, quoted(cursor_.since(at)));
                return kNoLength;
            }
            cursor_.advance();
            added /= 2;
            value += added;
        }
        return value;
    }

    // A note's or a rest's whole duration: lengths joined by "^"; kNoLength where one fails.
    std::uint64_t duration(std::size_t from) {
        std::uint64_t total = length(cursor_.since(from), true);
        if (total == kNoLength) return kNoLength;
        for (;;) {
            skipBlanks();
            if (cursor_.peek() != '^') return total;
            cursor_.advance();
            const std::uint64_t more = length("^", false);
            if (more == kNoLength) return kNoLength;
            total += more;
            // Lengths are short: checked here, the sum never comes near overflowing.
            if (time_ + total > kLatestTime) {
                fail(from, MmlProblem::TimeTooLate, quoted(cursor_.since(from)));
                return kNoLength;
            }
        }
    }

    bool advanceTime(std::size_t from, std::uint64_t ticks) {
        time_ += ticks;
        if (time_ > kLatestTime) {
            fail(from, MmlProblem::TimeTooLate, quoted(cursor_.since(from)));
            return false;
        }
        return true;
    }

    // The tie, if one waits, ends here without the note going on: the commands since it
    // came before the note's end.
    void endTie() {
        if (!tiePending_) return;
        MmlPart& part = document_.parts.back();
        for (std::size_t i = tieCommandsFrom_; i < part.commands.size(); ++i) part.commands[i].beforeNoteEnd = true;
        tiePending_ = false;
    }

    void partCommand(int c) {
        const std::size_t from = cursor_.offset();
        const int command = lower(c);
        if (command >= 'a' && command <= 'g') return note(from, kNamePlaces[command - 'a']);
        cursor_.advance();
        MmlPart& part = document_.parts.back();
        switch (command) {
        case 'r': {
            const std::uint64_t ticks = duration(from);
            if (ticks == kNoLength) return;
            endTie();
            advanceTime(from, ticks);
            return;
        }
        case 'o': {
            if (const auto octave = number(from, false, 0, kHighestOctave)) octave_ = static_cast<int>(*octave);
            return;
        }
        case '<':
        case '>': {
            if (octave_ < 0) {
                fail(from, MmlProblem::OctaveNotSet, quoted(cursor_.since(from)));
                return;
            }
            const bool up = (command == '>') == document_.octaveUpIsGreater;
            const int octave = octave_ + (up ? 1 : -1);
            if (octave < 0 || octave > kHighestOctave) {
                fail(from, MmlProblem::OctaveOutOfRange, quoted(cursor_.since(from)));
                return;
            }
            octave_ = octave;
            return;
        }
        case '&':
            if (!part.notes.empty() && part.notes.back().end() == time_ && !tiePending_) {
                tiePending_ = true;
                tieCommandsFrom_ = part.commands.size();
            }
            return;
        case 'v':
            if (const auto velocity = number(from, false, 0, 31)) velocity_ = static_cast<std::int8_t>(*velocity);
            return;
        case 'l':
            if (const std::uint64_t ticks = length(cursor_.since(from), false); ticks != kNoLength) defaultLength_ = ticks;
            return;
        case '@': {
            skipBlanks();
            const int next = lower(cursor_.peek());
            if (next == 'v' || next == 'p') {
                cursor_.advance();
                const bool level = next == 'v';
                return valueCommand(from, level ? MmlCommandKind::Level : MmlCommandKind::Pan, !level,
                                    level ? 0 : -64, level ? 255 : 191);
            }
            return valueCommand(from, MmlCommandKind::Program, false, 0, 255);
        }
        case 'k': return valueCommand(from, MmlCommandKind::Detune, true, INT16_MIN, INT16_MAX);
        case 't': return valueCommand(from, MmlCommandKind::Tempo, false, 1, 65535);
        case '$': part.commands.push_back({time_, 0, MmlCommandKind::LoopMarker, false}); return;
        case 'q': {
            const auto gate = number(from, false, 0, 255);
            if (!gate) return;
            skipBlanks();
            if (cursor_.peek() == '%') {
                const std::size_t percent = cursor_.offset();
                cursor_.advance();
                if (!number(percent, false, 0, 255)) return;
            }
            part.commands.push_back({time_, static_cast<std::int32_t>(*gate), MmlCommandKind::Gate, false});
            return;
        }
        case ';':
            endTie();
            part.end = time_;
            inPart_ = false;
            return;
        default:
            fail(from, MmlProblem::UnknownCommand, quoted(character(from)));
            return;
        }
    }

    void valueCommand(std::size_t from, MmlCommandKind kind, bool isSigned, std::int64_t lowest, std::int64_t highest) {
        const auto value = number(from, isSigned, lowest, highest);
        if (!value) return;
        document_.parts.back().commands.push_back({time_, static_cast<std::int32_t>(*value), kind, false});
    }

    void note(std::size_t from, int place) {
        if (place < 0) {
            fail(from, MmlProblem::UnknownCommand, quoted(character(from)));
            return;
        }
        cursor_.advance();
        int pitch = place;
        const int accidental = cursor_.peek();
        if (accidental == '+') {
            ++pitch;
            cursor_.advance();
        }
        if (octave_ < 0) {
            fail(from, MmlProblem::NoteBeforeOctave, quoted(cursor_.since(from)));
            return;
        }
        pitch += 12 * octave_;
        if (pitch < 0 || pitch > kHighestPitch) {
            fail(from, MmlProblem::PitchOutOfRange, quoted(cursor_.since(from)));
            return;
        }
        const std::uint64_t ticks = duration(from);
        if (ticks == kNoLength) return;
        MmlPart& part = document_.parts.back();
        if (tiePending_ && part.notes.back().pitch == pitch) {
            // The same pitch after "&": the note goes on.
            part.notes.back().length += static_cast<std::uint32_t>(ticks);
            tiePending_ = false;
        } else {
            endTie();
            part.notes.push_back({time_, static_cast<std::uint32_t>(ticks), static_cast<std::uint8_t>(pitch), velocity_});
        }
        advanceTime(from, ticks);
    }

    // "//" and the rest of the line: a comment, or a part's heading "// ch:N pt:M".
    void comment() {
        const std::size_t from = cursor_.offset();
        while (!cursor_.atEnd() && cursor_.peek() != '\n') cursor_.advance();
        std::string_view line = cursor_.since(from).substr(2);
        const auto heading = headingOf(line);
        if (!heading) return;
        const auto [channel, partNumber] = *heading;
        if (inPart_) {
            fail(from, MmlProblem::PartWithoutEnd, partName(document_.parts.back()));
            return;
        }
        if (channel < 1 || channel > static_cast<std::uint64_t>(kMidiChannels)) {
            fail(from, MmlProblem::ChannelOutOfRange, decimal(channel));
            return;
        }
        if (partNumber < 1 || partNumber > kMostParts) {
            fail(from, MmlProblem::PartNumberOutOfRange, decimal(partNumber));
            return;
        }
        const auto [seen, added] = headings_.insert({{static_cast<int>(channel), static_cast<int>(partNumber)}, 0});
        if (!added) {
            fail(from, MmlProblem::SecondHeading, partName(static_cast<int>(channel), static_cast<int>(partNumber)),
                 decimal(document_.parts[seen->second].headingLine));
            return;
        }
        seen->second = document_.parts.size();
        MmlPart& part = document_.parts.emplace_back();
        reserveFor(part);
        part.channel = static_cast<int>(channel);
        part.part = static_cast<int>(partNumber);
        part.headingLine = cursor_.line();
        inPart_ = true;
        time_ = 0;
        octave_ = -1;
        velocity_ = -1;
        defaultLength_ = kResolution;
        tiePending_ = false;
    }

    // Room for the notes and commands of the part that starts here, counted up to its ";"
    // from the letters that may write them, so that reading never copies them as they grow
    // (at most one more pass over the text: the next part starts after that ";").
    void reserveFor(MmlPart& part) const {
        const std::size_t from = cursor_.offset();
        std::size_t end = text_.find(';', from);
        if (end == std::string_view::npos) end = text_.size();
        std::size_t notes = 0, commands = 0;
        for (const char byte : text_.substr(from, end - from)) {
            const std::uint8_t counted = kCountedLetters[static_cast<std::uint8_t>(byte)];
            notes += counted & 1;
            commands += counted >> 1;
        }
        part.notes.reserve(notes);
        part.commands.reserve(commands);
    }

    // The channel and part of a heading's text after "//", or nothing for a comment.
    static std::optional<std::pair<std::uint64_t, std::uint64_t>> headingOf(std::string_view line) {
        std::size_t at = 0;
        const auto blanks = [&] {
            while (at < line.size() && isBlank(static_cast<unsigned char>(line[at]))) ++at;
        };
        const auto word = [&](std::string_view expected) {
            if (line.size() - at < expected.size()) return false;
            for (std::size_t i = 0; i < expected.size(); ++i) {
                if (lower(static_cast<unsigned char>(line[at + i])) != expected[i]) return false;
            }
            at += expected.size();
            return true;
        };
        const auto value = [&]() -> std::optional<std::uint64_t> {
            if (at >= line.size() || !isDigit(static_cast<unsigned char>(line[at]))) return std::nullopt;
            std::uint64_t number = 0;
            for (; at < line.size() && isDigit(static_cast<unsigned char>(line[at])); ++at) {
                number = std::min(number * 10 + static_cast<std::uint64_t>(line[at] - '0'), kNumberCap);
            }
            return number;
        };
        blanks();
        if (!word("ch:")) return std::nullopt;
        const auto channel = value();
        if (!channel) return std::nullopt;
        blanks();
        if (!word("pt:")) return std::nullopt;
        const auto part = value();
        blanks();
        if (!part || at != line.size()) return std::nullopt;
        return std::pair{*channel, *part};
    }

    // A line starting with "#": the header "#REV;" before the first part, or skipped.
    void hashLine() {
        const std::size_t from = cursor_.offset();
        while (!cursor_.atEnd() && cursor_.peek() != '\n') cursor_.advance();
        std::string_view line = cursor_.since(from);
        while (!line.empty() && isBlank(static_cast<unsigned char>(line.back()))) line.remove_suffix(1);
        bool header = line.size() == 5;
        for (std::size_t i = 0; header && i < 5; ++i) header = lower(static_cast<unsigned char>(line[i])) == "#rev;"[i];
        if (header && document_.parts.empty()) {
            document_.octaveUpIsGreater = true;
            return;
        }
        document_.warnings.push_back(
            {cursor_.positionOf(from), header ? "`#REV;` after the first part is skipped: it must stand above the parts"
                                              : "a line starting with `#` is skipped: only `#REV;` is read"});
    }

    static std::string partName(int channel, int part) {
        return "ch:" + std::to_string(channel) + " pt:" + std::to_string(part);
    }
    static std::string partName(const MmlPart& part) { return partName(part.channel, part.part); }

    std::string_view text_;
    TextCursor cursor_;
    std::size_t lineStartOffset_ = 0;
    MmlDocument document_;
    std::optional<MmlError> error_;
    std::map<std::pair<int, int>, std::size_t> headings_;  // each part's place in the document

    // The part being read.
    bool inPart_ = false;
    std::uint64_t time_ = 0;
    int octave_ = -1;  // none set
    std::int8_t velocity_ = -1;
    std::uint64_t defaultLength_ = kResolution;
    bool tiePending_ = false;  // an "&" after a note, whose next note may go on with it
    std::size_t tieCommandsFrom_ = 0;
};

}  // namespace

std::string MmlError::text() const {
    return "line " + std::to_string(position.line) + ", column " + std::to_string(position.column) + ": " + message;
}

MmlReading readMml(std::string_view text) {
    return Reader(text).read();
}

}  // namespace mmlify
