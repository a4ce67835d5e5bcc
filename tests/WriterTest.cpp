// The MML writer: lengths, one part's text, and the document around the parts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "Converting.h"
#include "SmfBuilder.h"
#include "mml/LengthTable.h"
#include "mml/PartText.h"
#include "mml/PartWriter.h"
#include "pipeline/EventStream.h"
#include "pipeline/GridUnit.h"

namespace mmlify {
namespace {

using test::Track;

std::string gapText(std::uint32_t gap) {
    TextBuffer text;
    writeGapLength(text, gap);
    return text.str();
}

TEST(Lengths, GapsAreSpelledWholeNotesFirst) {
    // Each spelling is a sum of fractions of the whole note's 1920 ticks, longest first: 500 is
    // 480 + 15 + 5, so a 4th, a 128th and a 384th. A dot adds half of the length and a second dot
    // a quarter, so 2.. is 960 + 480 + 240 = 1680 ticks, the start of the 1919 case.
    const std::pair<std::uint32_t, const char*> cases[] = {
        {1, "1920"},        {3, "960^1920"},  {160, "16^64^192"}, {480, "4"},
        {500, "4^128^384"}, {720, "4."},      {1000, "2^64^192"},  {1919, "2..^16..^128^192^480"},
        {1920, "1"},        {1921, "1^1920"}, {2400, "1^4"},       {3840, "1^1"},
        {4800, "1^1^2"},    {658, "4^16^64^128^192^960^1920"}};
    for (const auto& [gap, text] : cases) EXPECT_EQ(gapText(gap), text) << gap;
}

TEST(Lengths, GapBeyondThirtyOneBitsIsWrittenInWholeNotes) {
    const std::string text = gapText(0x80000000u);  // 1118481 whole notes and 128 ticks
    // The whole notes take one digit each with a ^ between them, hence twice their count less one.
    // The 128 ticks left are 120 + 8, and ^16^240 adds seven characters.
    EXPECT_EQ(text.size(), 2 * 1118481 - 1 + 7);
    EXPECT_EQ(text.substr(0, 4), "1^1^");
    EXPECT_EQ(text.substr(text.size() - 9), "^1^16^240");
}

// These builders make a part's events directly, at absolute times in ticks. The Track calls
// further down differ: their first argument is the time since the event before.
Event on(std::uint32_t time, int note, int velocity = 100) {
    return Event{time, 0, 0x90, static_cast<std::uint8_t>(note), static_cast<std::uint8_t>(velocity)};
}
// The note number may stay at its default even where another note sounds: in the "octave jump up"
// case an off for 60 ends note 84, as the writer follows one note at a time.
Event off(std::uint32_t time, int note = 60) { return Event{time, 0, 0x80, static_cast<std::uint8_t>(note), 0}; }
Event program(std::uint32_t time, int number) { return Event{time, 0, 0xC0, static_cast<std::uint8_t>(number), 0}; }
Event level(std::uint32_t time, int value) { return Event{time, 0, 0xB0, 7, static_cast<std::uint8_t>(value)}; }
Event pan(std::uint32_t time, int value) { return Event{time, 0, 0xB0, 10, static_cast<std::uint8_t>(value)}; }
Event loop(std::uint32_t time) { return Event{time, 0, 0xB0, 56, 0}; }
// The signed value travels as 16 bits, low byte first: -20 becomes 0xFFEC, sent as 0xEC and then
// 0xFF. The writer has to join both bytes and read them as signed to print k-20.
Event detune(std::uint32_t time, int value) {
    const auto word = static_cast<std::uint16_t>(value);
    return Event{time, 0, 0xE0, static_cast<std::uint8_t>(word), static_cast<std::uint8_t>(word >> 8)};
}
// The same byte order, but unsigned: 300 is 0x12C, sent as 0x2C and then 0x01, and 65535 fills
// both bytes.
Event tempo(std::uint32_t time, int bpm) {
    return Event{time, 0, 0xF1, static_cast<std::uint8_t>(bpm), static_cast<std::uint8_t>(bpm >> 8)};
}
// The end's time matters: silence between the last note off and this event is written as a rest,
// and a note still sounding here keeps its & before the closing semicolon.
Event end(std::uint32_t time) { return Event{time, 0, 0xFF, 0xFF, 0xFF}; }

// The part's MML, written as the events arrive, and alike by a part that holds its first
// two events back until it knows it is written.
std::string partText(std::vector<Event> events, Settings settings = {}) {
    TextBuffer text;
    PartWriter writer(text, settings);
    PartText streamed(settings);
    // Both writers get the same events in the same order, so that a case checks the streamed route
    // as well as the text it compares itself.
    for (const Event& event : events) {
        writer.write(event);
        streamed.append(event);
    }
    // A part of two events or fewer is never written, so it is not spelled while routed.
    if (events.size() > 2) EXPECT_EQ(streamed.view(), text.view());
    else EXPECT_EQ(streamed.view(), "");
    return text.str();
}

TEST(PartWriter, WorkedExampleWithEachSwitch) {
    const std::vector<Event> part = {program(0, 5), on(0, 60),  off(480, 60),  on(480, 62), off(720, 62),
                                     on(960, 72, 80), detune(1440, -20), off(1920, 72), end(1920)};
    // The program change brings q8%6 with it. After c and d comes a rest from 720 to 960, and note
    // 72 lies one octave up, so > is enough. The detune at 1440 cuts that note into two quarters
    // joined by &. The lengths reach 1920 ticks there, so the line ends and the semicolon stands
    // on the next.
    EXPECT_EQ(partText(part), "q8%6@5o5c4d8r8>c4&k-20c4\n;\n");
    Settings velocity;
    velocity.velocity = true;
    // The velocity is divided by 8 and rounded down: 100 gives v12 and 80 gives v10. The d has
    // none because its velocity equals that of the note before.
    EXPECT_EQ(partText(part, velocity), "q8%6@5v12o5c4d8r8v10>c4&k-20c4\n;\n");
    Settings reverse;
    reverse.reverseOctave = true;
    EXPECT_EQ(partText(part, reverse), "q8%6@5o5c4d8r8<c4&k-20c4\n;\n");
}

// A command that falls inside a sounding note first writes the stretch played so far and a tie; a
// second command at the same time adds no other tie. A command at the note's own start goes before
// the name, which is not written yet. Lines end only after a whole stretch, so a long length is
// not split, and a tie stays in front of the line end.
TEST(PartWriter, SmallParts) {
    Settings velocity;
    velocity.velocity = true;
    struct Case {
        const char* what;
        std::vector<Event> events;
        Settings settings;
        const char* text;
    };
    // The octave is the note number divided by 12. One step is written > or <, a wider one as o
    // with its number: 119 is o9b, 120 is one step up, and 255 = 21 * 12 + 3 is o21d+. A program
    // change makes the next note state its octave again. A note on ends the note before it, and
    // with velocity 0 it still plays, as v0. A velocity that changes is written even when it
    // divides to the same number, as 100 and 101 do.
    const Case cases[] = {
        {"rest at the start", {on(480, 60), off(960), end(960)}, {}, "r4o5c4;\n"},
        {"long rest at the start", {on(4800, 60), off(5280), end(5280)}, {}, "r1^1^2\no5c4;\n"},
        {"note on and off at one time", {on(0, 60), off(0), on(0, 62), off(480), end(480)}, {}, "o5d4;\n"},
        {"octave jump up", {on(0, 60), off(480), on(480, 84), off(960), end(960)}, {}, "o5c4o7c4;\n"},
        {"octave step down", {on(0, 72), off(480), on(480, 60), off(960), end(960)}, {}, "o6c4<c4;\n"},
        {"octave step down reversed", {on(0, 72), off(480), on(480, 60), off(960), end(960)},
         [] { Settings s; s.reverseOctave = true; return s; }(), "o6c4>c4;\n"},
        {"octaves past 9, up to the last note number", {on(0, 119), off(480), on(480, 120), off(960), on(960, 255),
                                                       off(1440), on(1440, 0), off(1920), end(1920)},
         {}, "o9b4>c4o21d+4o0c4\n;\n"},
        {"sharps", {on(0, 61), on(120, 66), on(240, 70), off(360), end(360)}, {}, "o5c+16f+16a+16;\n"},
        {"program interrupts a note", {on(0, 60), program(480, 3), off(960), end(960)}, {},
         "o5c4&q8%6@3o5c4;\n"},
        {"q8%6 only once", {program(0, 1), program(0, 2), on(0, 60), off(480), end(480)}, {}, "q8%6@1@2o5c4;\n"},
        {"octave stated after a program change", {on(0, 60), off(480), program(480, 1), on(480, 62), off(960),
                                                  end(960)},
         {}, "o5c4q8%6@1o5d4;\n"},
        {"pan values", {pan(0, 0), pan(0, 64), pan(0, 127), end(0)}, {}, "@p-64@p0@p63;\n"},
        {"velocity changes", {on(0, 60, 100), on(240, 60, 100), on(480, 60, 101), off(720), end(720)}, velocity,
         "v12o5c8c8v12c8;\n"},
        {"velocities of damaged files", {on(0, 60, 200), on(240, 60, 8), on(480, 60, 0), off(720), end(720)},
         velocity, "v25o5c8v1c8v0c8;\n"},
        {"velocity off", {on(0, 60, 100), on(240, 60, 7), off(480), end(480)}, {}, "o5c8c8;\n"},
        {"one tie for two commands", {on(0, 60), level(240, 90), pan(240, 10), off(480), end(480)}, {},
         "o5c8&@v90@p-54c8;\n"},
        {"no tie before the name is written", {on(0, 60), level(0, 90), off(480), end(480)}, {}, "@v90o5c4;\n"},
        {"still sounding at the end", {on(0, 60), end(480)}, {}, "o5c4&;\n"},
        {"tie stays on the line it ties", {on(0, 60), level(1920, 64), off(2400), end(2400)}, {},
         "o5c1&\n@v64c4;\n"},
        {"line end after the stretch and before the command", {loop(0), on(0, 60), off(1000), loop(1000),
                                                               on(1000, 60), off(2000), end(2000)},
         {}, " $ o5c2^64^192 $ c2^64^192\n;\n"},
        {"tempo", {tempo(0, 300), tempo(0, 65535), end(0)}, {}, "t300t65535;\n"},
        {"unknown control change still ties", {on(0, 60), Event{240, 0, 0xB0, 1, 0}, off(480), end(480)}, {},
         "o5c8&c8;\n"},
        {"empty part", {}, {}, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(partText(c.events, c.settings), c.text) << c.what;
}

TEST(PartWriter, HugeGapNeitherWrapsTheLineNorLosesItsLength) {
    // The note's length, 2^31, is one more than a signed 32-bit number holds, and the end stands
    // at the last time an unsigned one can give. Sums of lengths in the writer must survive both.
    const std::string text = partText({on(0, 60), off(0x80000000u), end(0xFFFFFFFFu)});
    // 2^31 ticks of note, then 2^31 - 1 ticks of rest: one line end after each stretch.
    EXPECT_EQ(text.substr(0, 6), "o5c1^1");
    EXPECT_NE(text.find("^16^240\nr1^1"), std::string::npos);
    // The rest has one tick less than the note: 127 ticks remain after its whole notes, which is
    // 120 + 5 + 2.
    EXPECT_EQ(text.substr(text.size() - 14), "^16^384^960\n;\n");
    // The third line end is the one after the semicolon. A writer that broke the line at each
    // whole note would give over a million.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3);
}

// A failed conversion is reported with EXPECT, as ASSERT can't be used in a function that returns
// a value; the caller's comparison then still runs.
std::string documentOf(const test::Bytes& image, Settings settings = {}) {
    const test::Outcome converted = test::convertImage(image, settings);
    EXPECT_FALSE(converted.error.has_value());
    return converted.text;
}

TEST(Document, OneQuarterNoteWithAndWithoutHeader) {
    const test::Bytes image = test::smf({Track().tempo(0, 500000), Track().noteOn(0, 0, 60, 100).noteOff(480, 0, 60)});
    // A tempo of 500000 microseconds a quarter is 60000000 / 500000 = 120 beats a minute. It comes
    // from another track but is written in the part. The #REV; line appears only while
    // reverseOctave is off.
    EXPECT_EQ(documentOf(image), "#REV;\n//=== Channel 1 =====================\n// ch:1 pt:1\nt120o5c4;\n");
    Settings reverse;
    reverse.reverseOctave = true;
    EXPECT_EQ(documentOf(image, reverse), "//=== Channel 1 =====================\n// ch:1 pt:1\nt120o5c4;\n");
}

TEST(Document, PartsAreNumberedByPositionAndOnlyFullOnesWritten) {
    // Channel 3 (heading 3) gets three voices; only the first and third carry notes.
    const test::Bytes image = test::smf({Track()
                                             .control(0, 2, 55, 3)
                                             .noteOn(0, 2, 60, 100)
                                             .noteOn(0, 2, 64, 100)
                                             .noteOn(0, 2, 67, 100)
                                             .noteOff(480, 2, 64)
                                             .noteOff(0, 2, 60)
                                             .noteOff(0, 2, 67)
                                             .noteOn(0, 2, 72, 100)
                                             .noteOff(480, 2, 72)});
    // The chord's notes take the three parts in the order they arrive. When note 72 starts all
    // three are free, and it goes to the first, giving o5c4>c4. The other two are filled with a
    // rest up to the song's end at 960.
    EXPECT_EQ(documentOf(image), "#REV;\n//=== Channel 3 =====================\n"
                                 "// ch:3 pt:1\no5c4>c4;\n// ch:3 pt:2\no5e4r4;\n// ch:3 pt:3\no5g4r4;\n");
}

TEST(Document, NothingButTheHeaderWhenNoPartIsFull) {
    // The note is never ended, so its part holds just the note on and the end, too few to be
    // written. The channel's heading disappears with it.
    const test::Bytes image = test::smf({Track().noteOn(0, 0, 60, 100)});
    EXPECT_EQ(documentOf(image), "#REV;\n");
    Settings reverse;
    reverse.reverseOctave = true;
    EXPECT_EQ(documentOf(image, reverse), "");
}

// Eighth notes a quarter apart on channel 1, with or without a program change first, in a
// song whose tempo stands in a track of its own (so that the reader merges two tracks).
test::Bytes eighthNotes(int count, bool program) {
    Track notes;
    if (program) notes.program(0, 0, 0);
    // The times are differences: the first note starts at 0 and each later one 240 ticks after the
    // last note off, so a note and its rest take 480 ticks.
    for (int i = 0; i < count; ++i) notes.noteOn(i == 0 ? 0 : 240, 0, 60, 100).noteOff(240, 0, 60);
    return test::smf({Track().tempo(0, 500000), notes});
}

// The expected text is built without the writer. Four notes with their rests fill 1920 ticks,
// hence the line end after each fourth rest. The last note has no rest, since the part ends with
// it.
std::string eighthNotesText(int count, bool program) {
    std::string text = program ? "t120q8%6@0" : "t120";
    for (int i = 0; i < count; ++i) {
        text += i == 0 ? "o5c8" : "c8";
        if (i + 1 < count) text += (i + 1) % 4 == 0 ? "r8\n" : "r8";
    }
    return "#REV;\n//=== Channel 1 =====================\n// ch:1 pt:1\n" + text + ";\n";
}

TEST(Document, PartsOfAnyLength) {
    // A part holds the tempo, the program change, two events a note and its end: 511, 512
    // and 513 events, then parts of many thousands, whose text grows many times.
    const std::pair<int, bool> cases[] = {{254, false}, {254, true}, {255, false}, {255, true},
                                          {256, false}, {5000, true}, {40000, false}};
    // With the program change, 254 notes make 1 + 1 + 508 + 1 = 511 events; 255 notes make 512
    // without it and 513 with it.
    for (const auto& [count, program] : cases) {
        const test::Bytes image = eighthNotes(count, program);
        EXPECT_EQ(documentOf(image), eighthNotesText(count, program)) << count << (program ? " with a program" : "");
    }
}

TEST(Quantize, RoundsToTheNearestUnitHalfUp) {
    struct Case {
        std::int32_t unit;
        std::uint32_t time, quantized;
    };
    // Half the unit is taken in whole numbers: for 147 it is 73, so 73 goes up and 72 down. Where
    // rounding up would pass 32 bits the time goes down instead: 4294967295 is 5 past a multiple
    // of 10, but the next multiple does not fit.
    const Case cases[] = {{120, 59, 0},          {120, 60, 120},          {120, 179, 120},
                          {120, 180, 240},       {147, 72, 0},            {147, 73, 147},
                          {1920, 959, 0},        {1920, 960, 1920},       {10, 4294967295u, 4294967290u},
                          {1920, 4294967040u, 4294967040u}, {1920, 4294966000u, 4294965120u}};
    for (const Case& c : cases) {
        EXPECT_EQ(quantizeTime(c.time, static_cast<std::uint32_t>(c.unit)), c.quantized) << c.unit << " " << c.time;
    }
}

TEST(Quantize, TheRemainderWithoutADivisionIsTheRemainder) {
    // Every unit that -q and --grid give (1920 / n), every other one up to a whole note,
    // and some far larger; at the edges of each unit's multiples, of the time's range and
    // at random.
    std::vector<std::uint32_t> units;
    for (std::uint32_t unit = 1; unit <= 1920; ++unit) units.push_back(unit);
    for (const std::uint32_t unit : {1921u, 65535u, 65536u, 1000003u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFEu, 0xFFFFFFFFu}) {
        units.push_back(unit);
    }
    // The fixed seed gives the same times in each run, so a failure can be repeated.
    std::mt19937 random(17);
    for (const std::uint32_t unit : units) {
        const GridUnit grid(unit);
        // For unit 1, unit / 2 - 1 wraps round to UINT32_MAX, which is defined for unsigned
        // numbers and just repeats a time. UINT32_MAX / unit * unit is the last multiple that
        // fits, the edge where rounding up has to stop.
        std::vector<std::uint32_t> times = {0, 1, unit / 2 - 1, unit / 2, unit - 1, unit, UINT32_MAX, UINT32_MAX - 1,
                                            UINT32_MAX - unit / 2, UINT32_MAX - unit / 2 - 1, UINT32_MAX / unit * unit,
                                            UINT32_MAX / unit * unit - 1};
        for (int i = 0; i < 64; ++i) times.push_back(static_cast<std::uint32_t>(random()));
        for (const std::uint32_t time : times) {
            ASSERT_EQ(grid.remainderOf(time), time % unit) << unit << " " << time;
            const std::uint32_t down = time - time % unit;
            // The sum is made in 64 bits because in 32 it could wrap to a small number and pass
            // the comparison.
            const bool up = time % unit >= unit / 2 && std::uint64_t{down} + unit <= UINT32_MAX;
            ASSERT_EQ(grid.nearest(time), up ? down + unit : down) << unit << " " << time;
        }
    }
}

TEST(Quantize, WholeNoteUnitSilencesAShortNote) {
    const test::Bytes image = test::smf({Track().noteOn(100, 0, 60, 100).noteOff(200, 0, 60).noteOn(1700, 0, 62, 90)
                                             .noteOff(1920, 0, 62)});
    Settings settings;
    settings.quantize = true;
    settings.quantizeUnit = 1920;
    // The notes run from 100 to 300 and from 2000 to 3920. On a grid of 1920 the first starts and
    // ends at 0, so it has no length and leaves no name; the second runs from 1920 to 3840, a
    // whole note after a whole rest.
    EXPECT_EQ(documentOf(image, settings), "#REV;\n//=== Channel 1 =====================\n// ch:1 pt:1\nr1\no5d1\n;\n");
}

}  // namespace
}  // namespace mmlify
