// The MML reader on small texts: what each valid one says (notes, commands, ends), what the
// lenient reading accepts, and the exact place and words of every error.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

#include "mml/MmlReader.h"

namespace mmlify {

// Stands in the types' own namespace because googletest finds `PrintTo` by argument-dependent
// lookup, which would not look inside the unnamed namespace below. The `int{}` casts print pitch
// and velocity as numbers even if the fields are character-sized; a velocity of -1 shows as `v-1`.
void PrintTo(const MmlNote& note, std::ostream* out) {
    *out << "{pitch " << int{note.pitch} << " " << note.start << "-" << note.end() << " v" << int{note.velocity} << "}";
}
// The last field is printed only when it is true. Without it, two commands that differ just in
// their side of a note's end would look the same in a failed comparison.
void PrintTo(const MmlCommand& command, std::ostream* out) {
    *out << "{" << command.time << " kind " << static_cast<int>(command.kind) << " value " << command.value
         << (command.beforeNoteEnd ? " before the note's end" : "") << "}";
}

namespace {

using Kind = MmlCommandKind;

// Reads a text that must be valid. An error is recorded as a non-fatal failure and an empty
// document comes back, so the caller keeps running: it has to check the number of parts, or use
// `at()`, before it indexes them.
MmlDocument readValid(const std::string& text) {
    MmlReading reading = readMml(text);
    // `error` points into `reading`, so the result needs a name and must outlive the message made
    // from it.
    if (const MmlError* error = std::get_if<MmlError>(&reading)) {
        ADD_FAILURE() << error->text() << "\nin: " << text;
        return {};
    }
    return std::get<MmlDocument>(std::move(reading));
}

// One part's text and what it says.
struct PartCase {
    const char* name;
    std::string text;  // after "#REV;" and a heading
    // Each is start, length, pitch and velocity, the times in ticks. The second number is a
    // length, not an end: {480, 240, 62} sounds from 480 to 720. The velocity is left out or -1
    // where no `v` is in force.
    std::vector<MmlNote> notes;
    // Each is time, value, kind and whether the command came before the end of a note that ends at
    // that same time.
    std::vector<MmlCommand> commands;
    // Counts rests too, so it can lie past the last note's end: `o5c4&@v90r4;` ends its note at
    // 480 and the part at 960.
    std::uint64_t end;
};

// Lengths divide 1920 ticks, and a pitch is 12 times the octave plus the semitone: `o20g` is 240 +
// 7 = 247. `c2..` lasts 960 + 480 + 240 = 1680, and `c4^16` 480 + 120 = 600. The command flag is
// true only where a tie stands before the command and the note does not go on after it: in
// `c4&@p-3d4` the pan precedes the end at 480, while in `c4&q8%6@3o5c4` the note runs through to
// 960, so its commands fall inside it.
const PartCase kPartCases[] = {
    {"a note interrupted by a command is one note", "o5c4d8r8>c4&k-20c4\n;",
     {{0, 480, 60, -1}, {480, 240, 62, -1}, {960, 960, 72, -1}}, {{1440, -20, Kind::Detune, false}}, 1920},
    {"the note values and dots", "o4c1c2..c16.c192c1920c12c4^16c1^1^2;",
     {{0, 1920, 48}, {1920, 1680, 48}, {3600, 180, 48}, {3780, 10, 48}, {3790, 1, 48}, {3791, 160, 48},
      {3951, 600, 48}, {4551, 4800, 48}},
     {}, 9351},
    {"a rest after a tie ends the note, and the command came before its end", "o5c4&@v90r4;",
     {{0, 480, 60}}, {{480, 90, Kind::Level, true}}, 960},
    {"another pitch after a tie starts afresh", "o5c4&@p-3d4;", {{0, 480, 60}, {480, 480, 62}},
     {{480, -3, Kind::Pan, true}}, 960},
    {"the same pitch after a tie goes on, across an octave restated", "o5c4&q8%6@3o5c4;", {{0, 960, 60}},
     {{480, 8, Kind::Gate, false}, {480, 3, Kind::Program, false}}, 960},
    {"two notes of one pitch without a tie stay two", "o5c4c4;", {{0, 480, 60}, {480, 480, 60}}, {}, 960},
    {"a tie before the end", "o5c4&;", {{0, 480, 60}}, {}, 480},
    {"velocity in force", "v12o5c4v6d4e4;", {{0, 480, 60, 12}, {480, 480, 62, 6}, {960, 480, 64, 6}}, {}, 1440},
    {"every command", "t120 $ q8%6@0@v127@p63k-772;",
     {},
     {{0, 120, Kind::Tempo},
      {0, 0, Kind::LoopMarker},
      {0, 8, Kind::Gate},
      {0, 0, Kind::Program},
      {0, 127, Kind::Level},
      {0, 63, Kind::Pan},
      {0, -772, Kind::Detune}},
     0},
    {"octave moves: > is up under #REV;", "o5c4>c4<<c4o20g;", {{0, 480, 60}, {480, 480, 72}, {960, 480, 48}, {1440, 480, 247}},
     {}, 1920},
    {"upper case, blanks, tabs, CR LF and empty lines", "O5 C 4\r\n\r\n\t@V 90 D+8.;",
     {{0, 480, 60}, {480, 360, 63}}, {{480, 90, Kind::Level}}, 840},
    {"the default length and sharps", "o5c c. l8 c d+d+^4 l2. c;",
     {{0, 480, 60}, {480, 720, 60}, {1200, 240, 60}, {1440, 240, 63}, {1680, 720, 63}, {2400, 1440, 60}}, {},
     3840},
    {"a comment to the line's end", "o5c4 // d4 is not read\ne4;", {{0, 480, 60}, {480, 480, 64}}, {}, 960},
};

TEST(MmlReader, ReadsWhatEachPartSays) {
    for (const PartCase& c : kPartCases) {
        SCOPED_TRACE(c.name);
        const MmlDocument document = readValid("#REV;\n// ch:3 pt:2\n" + c.text + "\n");
        // Fatal, unlike the checks after it, because `parts[0]` is read next and a failed reading
        // leaves no parts.
        ASSERT_EQ(document.parts.size(), 1u);
        const MmlPart& part = document.parts[0];
        EXPECT_EQ(part.channel, 3);
        EXPECT_EQ(part.part, 2);
        EXPECT_EQ(part.headingLine, 2u);
        EXPECT_EQ(part.notes, c.notes);
        EXPECT_EQ(part.commands, c.commands);
        EXPECT_EQ(part.end, c.end);
    }
}

TEST(MmlReader, WithoutTheHeaderTheOctaveSymbolsTradePlaces) {
    // From 60, an octave up gives 72 and one down 48. The third text shows that the header counts
    // in lower case, with blanks and a CR after it: there `<` goes down. `std::tuple{...}` turns
    // the literals into pointers, so texts of different lengths still share one type in the list.
    for (const auto& [text, upIsGreater, second] :
         {std::tuple{"#REV;\n// ch:1 pt:1\no5c4>c4;", true, 72}, std::tuple{"// ch:1 pt:1\no5c4>c4;", false, 48},
          std::tuple{"#rev;  \r\n// ch:1 pt:1\no5c4<c4;", true, 48}}) {
        SCOPED_TRACE(text);
        const MmlDocument document = readValid(text);
        EXPECT_EQ(document.octaveUpIsGreater, upIsGreater);
        ASSERT_EQ(document.parts.at(0).notes.size(), 2u);
        EXPECT_EQ(document.parts[0].notes[1].pitch, second);
    }
}

// The byte order mark must not hide `#REV;`, and the `//===` line must pass as a plain comment,
// not a heading. The parts stay in written order, channel 2 before channel 1, not sorted.
TEST(MmlReader, PartsInTheDocumentsOrderEachStartingAfresh) {
    const MmlDocument document = readValid(
        "\xEF\xBB\xBF#REV;\n//=== Channel 2 =====\n// ch:2 pt:1\nv3l2o4c;\n// ch:1 pt:5\no5c4;\n"
        "# a note to self\n// ch:2 pt:2\no6d;\n");
    ASSERT_EQ(document.parts.size(), 3u);
    // From the `# a note to self` line between two parts, which is skipped without disturbing
    // either.
    EXPECT_EQ(document.warnings.size(), 1u);
    // `l2` gives the bare `c` 960 ticks, and `v3` its velocity.
    EXPECT_EQ(document.parts[0].notes, (std::vector<MmlNote>{{0, 960, 48, 3}}));
    EXPECT_EQ(document.parts[1].channel, 1);
    EXPECT_EQ(document.parts[1].part, 5);
    // No velocity, octave or length is carried from one part to the next.
    EXPECT_EQ(document.parts[1].notes, (std::vector<MmlNote>{{0, 480, 60, -1}}));
    EXPECT_EQ(document.parts[2].notes, (std::vector<MmlNote>{{0, 480, 74, -1}}));
    EXPECT_EQ(document.parts[2].headingLine, 8u);
}

TEST(MmlReader, SkipsOtherHashLinesWithAWarning) {
    const MmlDocument document = readValid("#REV;\n#TITLE x\n// ch:1 pt:1\n  #REV;\no5c4;\n");
    ASSERT_EQ(document.warnings.size(), 2u);
    EXPECT_EQ(document.warnings[0].position.line, 2u);
    EXPECT_EQ(document.warnings[0].text, "a line starting with `#` is skipped: only `#REV;` is read");
    EXPECT_EQ(document.warnings[1].position.line, 4u);
    // The column is that of the `#`, after two blanks, not the start of the line.
    EXPECT_EQ(document.warnings[1].position.column, 3u);
    EXPECT_EQ(document.warnings[1].text, "`#REV;` after the first part is skipped: it must stand above the parts");
    // The late header was skipped inside an open part, and that part still reads the note after
    // it.
    EXPECT_EQ(document.parts.at(0).notes.size(), 1u);
}

TEST(MmlReader, ReadsAnEmptyDocument) {
    // A failed reading would also give no parts; the failure `readValid` records is what tells it
    // from a document that is truly empty.
    for (const char* text : {"", "#REV;\n", "\xEF\xBB\xBF", "// just a comment\n\n"}) {
        EXPECT_TRUE(readValid(text).parts.empty()) << text;
    }
}

// A text and the error it gets, as the command line prints it.
struct ErrorCase {
    std::string text;
    MmlProblem problem;
    // Compared whole, so line, column and wording are all fixed by the test.
    std::string message;
};

// Columns count characters, not bytes: after `o5c4 //üü` the end is column 10, and a byte order
// mark takes no column. A value out of range is placed at its command (`@v300` at 1), a missing
// number where it should have stood (`@v;` at 3), and a bad dot at the dot itself: `960.` is 3
// ticks, but the second dot would add half a tick, so column 8 is named.
const ErrorCase kErrorCases[] = {
    {"// ch:1 pt:1\no5c4x;", MmlProblem::UnknownCommand, "line 2, column 5: `x` is not an MML command"},
    {"// ch:1 pt:1\no5c4 ü;", MmlProblem::UnknownCommand, "line 2, column 6: `ü` is not an MML command"},
    {"// ch:1 pt:1\no5c4\x01;", MmlProblem::UnknownCommand, "line 2, column 5: the byte 0x01 is not an MML command"},
    {"// ch:1 pt:1\no5c4/d4;", MmlProblem::UnknownCommand, "line 2, column 5: `/` is not an MML command"},
    {"\xEF\xBB\xBFo5c4", MmlProblem::OutsidePart,
     "line 1, column 1: `o` stands outside a part: a part begins with a heading such as `// ch:1 pt:1`"},
    {"// ch:1 pt:1\no5c4;\nd4", MmlProblem::OutsidePart,
     "line 3, column 1: `d` stands outside a part: a part begins with a heading such as `// ch:1 pt:1`"},
    {"// ch:1 pt:1\nc+4;", MmlProblem::NoteBeforeOctave,
     "line 2, column 1: the note `c+` comes before any octave: write `o` and a number first"},
    {"// ch:1 pt:1\n>c4;", MmlProblem::OctaveNotSet,
     "line 2, column 1: the octave moves with `>` before any octave is set: write `o` and a number first"},
    {"#REV;\n// ch:1 pt:1\no21>c;", MmlProblem::OctaveOutOfRange, "line 3, column 4: `>` takes the octave outside 0 to 21"},
    {"// ch:1 pt:1\no22c;", MmlProblem::ValueOutOfRange, "line 2, column 1: `o` takes 0 to 21, not `22`"},
    {"// ch:1 pt:1\no21b+;", MmlProblem::PitchOutOfRange, "line 2, column 4: the note `b+` lies outside notes 0 to 255"},
    {"// ch:1 pt:1\no5c-;", MmlProblem::UnknownCommand, "line 2, column 4: `-` is not an MML command"},
    {"// ch:1 pt:1\no5c#;", MmlProblem::UnknownCommand, "line 2, column 4: `#` is not an MML command"},
    {"// ch:1 pt:1\n  o5c+^;", MmlProblem::LengthMissing, "line 2, column 8: a length is missing after `^`"},
    {"// ch:1 pt:1\nl;", MmlProblem::LengthMissing, "line 2, column 2: a length is missing after `l`"},
    {"// ch:1 pt:1\no5c7;", MmlProblem::LengthNotDividingWholeNote,
     "line 2, column 4: `7` is not a note length: a length divides a whole note (1920 ticks) evenly"},
    {"// ch:1 pt:1\no5c0;", MmlProblem::LengthNotDividingWholeNote,
     "line 2, column 4: `0` is not a note length: a length divides a whole note (1920 ticks) evenly"},
    {"// ch:1 pt:1\no5r3840;", MmlProblem::LengthNotDividingWholeNote,
     "line 2, column 4: `3840` is not a note length: a length divides a whole note (1920 ticks) evenly"},
    {"// ch:1 pt:1\no5c1920.;", MmlProblem::DotSplitsTick,
     "line 2, column 8: the dot after `1920` makes a length that is not a whole number of ticks"},
    {"// ch:1 pt:1\no5c960..;", MmlProblem::DotSplitsTick,
     "line 2, column 8: the dot after `960.` makes a length that is not a whole number of ticks"},
    {"// ch:1 pt:1\no5c4...;", MmlProblem::TooManyDots, "line 2, column 4: a length takes at most two dots, and `4...` has more"},
    {"// ch:1 pt:1\n@v;", MmlProblem::NumberMissing, "line 2, column 3: a number is missing after `@v`"},
    {"// ch:1 pt:1\nk-;", MmlProblem::NumberMissing, "line 2, column 2: a number is missing after `k`"},
    {"// ch:1 pt:1\nq8%;", MmlProblem::NumberMissing, "line 2, column 4: a number is missing after `%`"},
    {"// ch:1 pt:1\n@v300;", MmlProblem::ValueOutOfRange, "line 2, column 1: `@v` takes 0 to 255, not `300`"},
    {"// ch:1 pt:1\n@p-65;", MmlProblem::ValueOutOfRange, "line 2, column 1: `@p` takes -64 to 191, not `-65`"},
    {"// ch:1 pt:1\nt0;", MmlProblem::ValueOutOfRange, "line 2, column 1: `t` takes 1 to 65535, not `0`"},
    {"// ch:1 pt:1\nk99999999999999999999;", MmlProblem::ValueOutOfRange,
     "line 2, column 1: `k` takes -32768 to 32767, not `99999999999999999999`"},
    {"// ch:1 pt:1\nv32;", MmlProblem::ValueOutOfRange, "line 2, column 1: `v` takes 0 to 31, not `32`"},
    {"// ch:1 pt:1\n o5 @v\n300;", MmlProblem::ValueOutOfRange, "line 2, column 5: `@v` takes 0 to 255, not `300`"},
    {"// ch:1 pt:1\no5c4", MmlProblem::PartWithoutEnd, "line 2, column 5: the part ch:1 pt:1 has no `;` at its end"},
    {"// ch:1 pt:1\no5c4 //üü", MmlProblem::PartWithoutEnd, "line 2, column 10: the part ch:1 pt:1 has no `;` at its end"},
    {"// ch:1 pt:1\no5c4\n// ch:1 pt:2\n;", MmlProblem::PartWithoutEnd,
     "line 3, column 1: the part ch:1 pt:1 has no `;` at its end"},
    {"// ch:17 pt:1\n;", MmlProblem::ChannelOutOfRange, "line 1, column 1: channel 17 in a heading: channels are 1 to 16"},
    {"// ch:1 pt:0\n;", MmlProblem::PartNumberOutOfRange,
     "line 1, column 1: part 0 in a heading: parts count from 1 to 65535"},
    {"// ch:1 pt:1\n;\n\n  // CH:1  PT:1\n;", MmlProblem::SecondHeading,
     "line 4, column 3: a second heading for ch:1 pt:1: that part began at line 1"},
};

TEST(MmlReader, SaysWhereAndWhyATextIsNotMml) {
    for (const ErrorCase& c : kErrorCases) {
        SCOPED_TRACE(c.text);
        const MmlReading reading = readMml(c.text);
        const MmlError* error = std::get_if<MmlError>(&reading);
        // Fatal, since the pointer is null when the text was read as valid and is dereferenced
        // below.
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->problem, c.problem);
        EXPECT_EQ(error->text(), c.message);
    }
}

TEST(MmlReader, TimeFromTwoToTheThirtyTwoTicksOnIsAnError) {
    // 2^32 ticks are 2,236,962 whole notes and 256 ticks: the last tick a part reaches is
    // the one before, 255 ticks on (an eighth, 240, and a 128th, 15).
    std::string text = "// ch:1 pt:1\n";
    // Builds one line of about 4.5 million characters that reaches tick 4,294,967,040, which is
    // 256 short of 2^32.
    for (int i = 0; i < 2236962; ++i) text += "r1";
    const MmlReading last = readMml(text + "r8^128;");
    // The streamed message runs only when the assertion fails, so taking the error out of the
    // variant there does not throw when the reading succeeded.
    ASSERT_TRUE(std::holds_alternative<MmlDocument>(last)) << std::get<MmlError>(last).text();
    EXPECT_EQ(std::get<MmlDocument>(last).parts[0].end, UINT32_MAX);
    // Both go one tick past the last one allowed, by different ways: a rest lengthened by a tie,
    // and a note that starts in time at the last tick but ends at 2^32.
    for (const char* past : {"r8^128^1920;", "r8^128o5c1920;"}) {
        const MmlReading reading = readMml(text + past);
        ASSERT_TRUE(std::holds_alternative<MmlError>(reading)) << past;
        EXPECT_EQ(std::get<MmlError>(reading).problem, MmlProblem::TimeTooLate);
        EXPECT_EQ(std::get<MmlError>(reading).position.line, 2u);
    }
}

}  // namespace
}  // namespace mmlify
