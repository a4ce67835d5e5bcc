// The arranger: which parts receive which events, by the voice-allocation rule, the hold
// pedal and the controllers.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "RecordedPart.h"
#include "arranger/Arranger.h"
#include "arranger/Detune.h"

namespace mmlify {
namespace {

Event on(std::uint32_t time, int note, int velocity = 100, int channel = 0) {
    return Event{time, static_cast<std::uint8_t>(channel), 0x90, static_cast<std::uint8_t>(note),
                 static_cast<std::uint8_t>(velocity)};
}
// Velocity defaults to 0, the value the pedal's release writes; notes ended by a new note carry
// that note's velocity instead.
Event off(std::uint32_t time, int note, int velocity = 0, int channel = 0) {
    return Event{time, static_cast<std::uint8_t>(channel), 0x80, static_cast<std::uint8_t>(note),
                 static_cast<std::uint8_t>(velocity)};
}
Event cc(std::uint32_t time, int controller, int value, int channel = 0) {
    return Event{time, static_cast<std::uint8_t>(channel), 0xB0, static_cast<std::uint8_t>(controller),
                 static_cast<std::uint8_t>(value)};
}
Event program(std::uint32_t time, int number, int channel = 0) {
    return Event{time, static_cast<std::uint8_t>(channel), 0xC0, static_cast<std::uint8_t>(number), 0};
}
// Stores the value as a 16-bit two's complement word, low byte first, not as two 7-bit halves. 772
// is 0x0304 and gives the bytes 4 and 3; -772 gives 252 and 252. The same layout serves for bends
// going in and detunes coming out.
Event bend(std::uint32_t time, int value, int channel = 0) {
    const auto word = static_cast<std::uint16_t>(value);
    return Event{time, static_cast<std::uint8_t>(channel), 0xE0, static_cast<std::uint8_t>(word),
                 static_cast<std::uint8_t>(word >> 8)};
}
// The marker as it enters the arranger. In the parts it is expected with status 0xFF and the
// channel of the part.
Event endMarker(std::uint32_t time) { return Event{time, 15, 0xF0, 0xFF, 0xFF}; }

// Routes the events in order through a fresh arranger.
struct Routed {
    explicit Routed(const std::vector<Event>& events, Settings settings = {})
        : settings(settings), arranger(this->settings, test::recordedParts()) {
        for (const Event& event : events) arranger.route(event);
    }
    std::vector<Event> part(int channel, int index) const { return test::recorded(arranger, channel, index); }
    std::size_t partCount(int channel) const { return arranger.channels[channel].parts.size(); }

    // Must stay declared before the arranger: members are initialised in this order, and the
    // arranger is built from this member.
    Settings settings;
    Arranger arranger;
};

using Events = std::vector<Event>;

// Note 62 replaces 60 at once, so the note-off for 60 at 200 finds nothing sounding and is
// dropped.
TEST(Allocation, OneVoiceEndsTheSoundingNoteWithoutANoteOff) {
    const Routed r({on(0, 60), on(100, 62), off(200, 60), off(300, 62)});
    EXPECT_EQ(r.part(0, 0), (Events{on(0, 60), on(100, 62), off(300, 62)}));
}

// The note-off at 200 carries velocity 90 from the note that forces it, not a value of note 60.
TEST(Allocation, FullChannelEndsTheEarliestNoteWithTheNewVelocity) {
    const Routed r({cc(0, 55, 2), on(0, 60), on(100, 62), on(200, 64, 90)});
    EXPECT_EQ(r.part(0, 0), (Events{on(0, 60), off(200, 60, 90), on(200, 64, 90)}));
    EXPECT_EQ(r.part(0, 1), (Events{on(100, 62)}));
}

// Notes 1 to 3 fill the parts. All starts are equal, so note 4 ends the last added, 3 in part 2,
// and note 5 then ends 4 in the same part; parts 0 and 1 keep their notes. With one voice the same
// replacing happens without note-offs.
TEST(Allocation, ChordLargerThanTheVoiceCount) {
    const Routed three({cc(0, 55, 3), on(0, 1, 10), on(0, 2, 20), on(0, 3, 30), on(0, 4, 40), on(0, 5, 50)});
    EXPECT_EQ(three.part(0, 0), (Events{on(0, 1, 10)}));
    EXPECT_EQ(three.part(0, 1), (Events{on(0, 2, 20)}));
    EXPECT_EQ(three.part(0, 2), (Events{on(0, 3, 30), off(0, 3, 40), on(0, 4, 40), off(0, 4, 50), on(0, 5, 50)}));

    const Routed one({on(0, 1), on(0, 2), on(0, 3)});
    EXPECT_EQ(one.part(0, 0), (Events{on(0, 1), on(0, 2), on(0, 3)}));
}

// The first note-off clears both entries of 60, so the one at 30 has nothing left to end.
TEST(Allocation, OneNoteOffEndsEveryEntryOfItsNumber) {
    const Routed r({cc(0, 55, 2), on(0, 60), on(10, 60), off(20, 60), off(30, 60)});
    EXPECT_EQ(r.part(0, 0), (Events{on(0, 60), off(20, 60)}));
    EXPECT_EQ(r.part(0, 1), (Events{on(10, 60), off(20, 60)}));
}

TEST(Allocation, NoteOffForANoteNotSoundingIsDropped) {
    const Routed r({off(0, 60), on(10, 61), off(20, 62), off(30, 61, 64)});
    EXPECT_EQ(r.part(0, 0), (Events{on(10, 61), off(30, 61, 64)}));
}

// Part 1 is freed before part 0, yet note 4 goes to part 0: the lowest index counts, not the order
// of release.
TEST(Allocation, FreedPartIsReusedLowestFirst) {
    const Routed r({cc(0, 55, 3), on(0, 1), on(0, 2), on(0, 3), off(10, 2), off(10, 1), on(20, 4)});
    EXPECT_EQ(r.part(0, 0), (Events{on(0, 1), off(10, 1), on(20, 4)}));
    EXPECT_EQ(r.part(0, 1), (Events{on(0, 2), off(10, 2)}));
}

// Four notes sound against a count of 2, so the channel is not exactly full and nothing is ended.
// Parts 0 and 1 are taken, which puts note 5 in part 2 beside note 3. The program change reaches
// parts 0 and 1 only, the end marker all four.
TEST(Allocation, LoweredVoiceCountSendsNewNotesBesideTheSoundingOnes) {
    const Routed r({cc(0, 55, 4), on(0, 1), on(0, 2), on(0, 3), on(0, 4), cc(10, 55, 2), on(20, 5), program(30, 7),
                    endMarker(40)});
    EXPECT_EQ(r.partCount(0), 4u);
    EXPECT_EQ(r.part(0, 0), (Events{on(0, 1), program(30, 7), Event{40, 0, 0xFF, 0xFF, 0xFF}}));
    EXPECT_EQ(r.part(0, 2), (Events{on(0, 3), on(20, 5), Event{40, 0, 0xFF, 0xFF, 0xFF}}));
    EXPECT_EQ(r.part(0, 3), (Events{on(0, 4), Event{40, 0, 0xFF, 0xFF, 0xFF}}));
}

// After two releases the two remaining notes match the count of 2, so the channel is full. Note 3
// began at 5, before note 4 at 6, and gives way; note 5 takes its part 2, although parts 0 and 1
// are free.
TEST(Allocation, LoweredVoiceCountEndsTheEarlierOfTheRemainingNotes) {
    const Routed r({cc(0, 55, 4), on(0, 1), on(0, 2), on(5, 3), on(6, 4), off(10, 1), off(10, 2), cc(10, 55, 2),
                    on(20, 5)});
    EXPECT_EQ(r.part(0, 2), (Events{on(5, 3), off(20, 3, 100), on(20, 5)}));
    EXPECT_EQ(r.part(0, 3), (Events{on(6, 4)}));
}

TEST(Allocation, RaisedVoiceCountAfterLoweringGrowsTheMissingPart) {
    // Two notes sound in parts 0 and 1; at one voice the third goes to part 1 beside them;
    // back at two voices every index below 2 is taken and the fourth needs part 2.
    const Routed r({cc(0, 55, 2), on(0, 1), on(0, 2), cc(1, 55, 1), on(2, 3), cc(3, 55, 2), on(4, 4)});
    ASSERT_EQ(r.partCount(0), 3u);
    EXPECT_EQ(r.part(0, 1), (Events{on(0, 2), on(2, 3)}));
    EXPECT_EQ(r.part(0, 2), (Events{on(4, 4)}));
}

// The count is 1, then 3, then 0, which is taken as 1, so the last program change reaches part 0
// alone.
TEST(Allocation, ProgramChangesReachEachCurrentVoice) {
    const Routed r({program(0, 1), cc(0, 55, 3), program(10, 2), cc(20, 55, 0), program(30, 3)});
    EXPECT_EQ(r.part(0, 0), (Events{program(0, 1), program(10, 2), program(30, 3)}));
    EXPECT_EQ(r.part(0, 1), (Events{program(10, 2)}));
    EXPECT_EQ(r.part(0, 2), (Events{program(10, 2)}));
}

// The note-on of velocity 0 must vanish too: with nothing sounding it neither starts a note nor
// writes a note-off.
TEST(Allocation, PressureLeavesNoTrace) {
    const Routed r({Event{0, 0, 0xA0, 60, 10}, Event{0, 0, 0xD0, 10, 0}, on(0, 60, 0)});
    EXPECT_TRUE(r.part(0, 0).empty());
}

// Both ends carry time 30 and velocity 0 from the pedal event, not the times 20 and 10 of their
// own note-offs.
TEST(HoldPedal, ReleasedNotesEndWhenThePedalComesUpInListOrder) {
    // Both voices are free again after the release: the next note takes the lowest.
    const Routed r(
        {cc(0, 55, 3), cc(0, 64, 127), on(0, 60), on(0, 62), off(10, 62), off(20, 60), cc(30, 64, 0), on(40, 64)});
    EXPECT_EQ(r.part(0, 0), (Events{on(0, 60), off(30, 60), on(40, 64)}));
    EXPECT_EQ(r.part(0, 1), (Events{on(0, 62), off(30, 62)}));
}

TEST(HoldPedal, HeldNotesKeepTheirVoicesAndCount) {
    // Pedal value 1 is down too. Both held notes fill the two voices, so the third note
    // ends the later-added of the two that began together.
    const Routed r({cc(0, 55, 2), cc(0, 64, 1), on(0, 60), on(0, 62), off(10, 60), off(10, 62), on(20, 64),
                    on(25, 65), cc(30, 64, 0)});
    // Note 65 ends 60, which began at 0, before 64 at 20. By time 30 both released notes are gone,
    // so the rising pedal adds nothing.
    EXPECT_EQ(r.part(0, 0), (Events{on(0, 60), off(25, 60, 100), on(25, 65)}));
    EXPECT_EQ(r.part(0, 1), (Events{on(0, 62), off(20, 62, 100), on(20, 64)}));
}

// Note 62 never had its note-off while the pedal was down, so the pedal leaves it sounding until
// 30.
TEST(HoldPedal, UnreleasedNotesStayThroughTheRelease) {
    const Routed r({cc(0, 55, 2), cc(0, 64, 127), on(0, 60), on(5, 62), off(10, 60), cc(20, 64, 0), off(30, 62)});
    EXPECT_EQ(r.part(0, 0), (Events{on(0, 60), off(20, 60)}));
    EXPECT_EQ(r.part(0, 1), (Events{on(5, 62), off(30, 62)}));
}

TEST(HoldPedal, PedalUpWithNothingReleasedAppendsNothing) {
    // The pedal is up afterwards: the next note-off ends its note at once.
    const Routed r({on(0, 60), cc(10, 64, 0), off(20, 60)});
    EXPECT_EQ(r.part(0, 0), (Events{on(0, 60), off(20, 60)}));
}

// With the switch off the pedal event is ignored and the note-off takes effect at 10.
TEST(HoldPedal, DisabledByTheSwitch) {
    Settings noHold;
    noHold.hold = false;
    const Routed r({cc(0, 64, 127), on(0, 60), off(10, 60)}, noHold);
    EXPECT_EQ(r.part(0, 0), (Events{on(0, 60), off(10, 60)}));
}

// Settings with one or two switches turned on; the second is optional, and a null member pointer
// must not be applied.
Settings with(bool Settings::*a, bool Settings::*b = nullptr) {
    Settings settings;
    settings.*a = true;
    if (b) settings.*b = true;
    return settings;
}

TEST(Controllers, LevelPanAndTheirSwitches) {
    // Volume 100 and expression 100 combine to 100 * 100 / 127 = 78.7, cut to 78. Before the
    // volume arrives, expression 100 alone gives 100, as if the volume were full. Either
    // controller comes out as controller 7.
    const Event level78{20, 0, 0xB0, 7, 78};
    struct Case {
        const char* what;
        Events input;
        Settings settings;
        Events part;
    };
    const Case cases[] = {
        {"volume without -l", {cc(0, 7, 100)}, {}, {}},
        {"volume with -l", {cc(0, 7, 100)}, with(&Settings::levelChange), {cc(0, 7, 100)}},
        {"expression without -e", {cc(0, 11, 100)}, {}, {}},
        {"expression with -e", {cc(0, 11, 64)}, with(&Settings::expression), {cc(0, 7, 64)}},
        {"volume ignored without -l", {cc(0, 7, 10), cc(10, 11, 64)}, with(&Settings::expression), {cc(10, 7, 64)}},
        {"both", {cc(10, 11, 100), cc(20, 7, 100)}, with(&Settings::expression, &Settings::levelChange),
         {cc(10, 7, 100), level78}},
        {"same level again", {cc(0, 7, 5), cc(1, 7, 5)}, with(&Settings::levelChange), {cc(0, 7, 5), cc(1, 7, 5)}},
        {"pan without -p", {cc(0, 10, 0)}, {}, {}},
        {"pan with -p", {cc(0, 10, 0), cc(1, 10, 127)}, with(&Settings::panpot), {cc(0, 10, 0), cc(1, 10, 127)}},
        {"unknown controller", {cc(0, 1, 5), cc(0, 38, 5), cc(0, 121, 0)}, with(&Settings::panpot), {}},
    };
    for (const Case& c : cases) {
        const Routed r(c.input, c.settings);
        EXPECT_EQ(r.part(0, 0), c.part) << c.what;
    }
}

// The level goes to the three voices, not just to the part that would take the next note.
TEST(Controllers, LevelReachesEachVoice) {
    const Routed r({cc(0, 55, 3), cc(10, 7, 90)}, with(&Settings::levelChange));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(r.part(0, i), (Events{cc(10, 7, 90)})) << i;
}

TEST(Controllers, VoiceCountGrowsPartsAndNeverShrinksThem) {
    // A program change afterwards reaches the voices of the last count only.
    const Routed r({cc(0, 55, 4, 2), cc(0, 55, 2, 2), cc(0, 55, 3, 2), cc(0, 55, 0, 3), program(1, 7, 2)});
    // The counts 4, 2, 3 leave four parts, of which the last count covers three; part 3 therefore
    // stays empty. On channel 3 a count of 0 keeps its single part.
    ASSERT_EQ(r.partCount(2), 4u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(r.part(2, i), (Events{program(1, 7, 2)})) << i;
    EXPECT_TRUE(r.part(2, 3).empty());
    EXPECT_EQ(r.partCount(3), 1u);
}

// The marker arrives on channel 5 with value 99, but each voice gets it with its own channel and
// the value 0.
TEST(Controllers, LoopMarkerReachesEveryVoiceOfAllSixteenChannels) {
    const Routed r({cc(0, 55, 2, 9), cc(0, 55, 3, 4), cc(7, 56, 99, 5)});
    for (int channel = 0; channel < 16; ++channel) {
        const std::size_t voices = channel == 9 ? 2 : channel == 4 ? 3 : 1;
        ASSERT_EQ(r.partCount(channel), voices);
        for (std::size_t i = 0; i < voices; ++i) {
            const Events expected{Event{7, static_cast<std::uint8_t>(channel), 0xB0, 56, 0}};
            EXPECT_EQ(r.part(channel, static_cast<int>(i)), expected) << channel << " " << i;
        }
    }
}

// The range starts at 12, and a data entry sets it even if no parameter was selected. 32 is still
// accepted, while 40 gives 0. After parameter 0/1 is selected a data entry leaves the range alone,
// until 0/0 is selected again.
TEST(Controllers, BendRangeFollowsRegisteredParameterZeroZero) {
    struct Case {
        Events input;
        int range;
    };
    const Case cases[] = {
        {{}, 12},
        {{cc(0, 6, 2)}, 2},
        {{cc(0, 6, 32)}, 32},
        {{cc(0, 6, 40)}, 0},
        {{cc(0, 101, 0), cc(0, 100, 1), cc(0, 6, 2)}, 12},
        {{cc(0, 101, 0), cc(0, 100, 1), cc(0, 100, 0), cc(0, 6, 5)}, 5},
    };
    // The range shows in the detune of a full upward bend.
    for (const Case& c : cases) {
        Events input = c.input;
        input.push_back(bend(10, 8191));
        const Routed r(input, with(&Settings::pitchBend));
        // The cast to 16 bits lets a negative detune be split into bytes as bend() does it.
        const auto detune = static_cast<std::uint16_t>(detuneValue(c.range, 8191));
        EXPECT_EQ(r.part(0, 0), (Events{Event{10, 0, 0xE0, static_cast<std::uint8_t>(detune),
                                              static_cast<std::uint8_t>(detune >> 8)}}))
            << c.range;
    }
}

TEST(Routing, PitchBendBecomesDetuneOnlyWithTheSwitch) {
    const Routed without({bend(0, 8191)});
    EXPECT_TRUE(without.part(0, 0).empty());

    const Settings b = with(&Settings::pitchBend);
    const Routed r({cc(0, 55, 2), bend(0, 8191), bend(1, -8192), bend(2, 0), cc(3, 6, 3), bend(4, 636), cc(5, 6, 0),
                    bend(6, 8191)},
                   b);
    // The range is 12 for the first three bends, 3 for the fourth and 0 for the last, which gives
    // a detune of 0 even for a full bend. A zero detune is still written, so that a part can
    // return to its pitch.
    const Events expected = {bend(0, 772), bend(1, -772), bend(2, 0), bend(4, 14), bend(6, 0)};
    EXPECT_EQ(r.part(0, 0), expected);
    EXPECT_EQ(r.part(0, 1), expected);
}

// The tempo keeps its time and data but changes its channel to 0 and its status to 0xF1. The event
// with data 1, 1 leaves nothing in either part.
TEST(Routing, TempoFromAnyTrackReachesTheVoicesOfChannelZero) {
    const Routed r({cc(0, 55, 2), Event{10, 1, 0xF0, 0x78, 0x00}, Event{20, 7, 0xF0, 1, 1}});
    EXPECT_EQ(r.part(0, 0), (Events{Event{10, 0, 0xF1, 0x78, 0x00}}));
    EXPECT_EQ(r.part(0, 1), (Events{Event{10, 0, 0xF1, 0x78, 0x00}}));
}

// Channel 15 has three parts and a count lowered to 1, yet all three get the marker, unlike a
// program change. The note still sounding there gets no note-off before it.
TEST(Routing, EndMarkerReachesEveryPartOfTheSixteenChannels) {
    const Routed r({cc(0, 55, 3, 15), cc(0, 55, 1, 15), on(0, 60, 100, 15), endMarker(50)});
    for (int channel = 0; channel < 16; ++channel) {
        for (std::size_t i = 0; i < r.partCount(channel); ++i) {
            const Events& part = r.part(channel, static_cast<int>(i));
            ASSERT_FALSE(part.empty());
            EXPECT_EQ(part.back(), (Event{50, static_cast<std::uint8_t>(channel), 0xFF, 0xFF, 0xFF}));
        }
    }
    EXPECT_EQ(r.part(15, 0), (Events{on(0, 60, 100, 15), Event{50, 15, 0xFF, 0xFF, 0xFF}}));
    EXPECT_EQ(r.partCount(15), 3u);
}

// The value is range * bend / 12 / 10.6, cut toward zero: 12 * 8191 / 127.2 = 772.7 gives 772. For
// bend 636 the exact quotient is 5 * range, but ranges 3, 6, 11 and 12 come out one lower, since
// 10.6 has no exact binary form and the quotient falls just under the whole number.
TEST(Detune, WorkedValues) {
    struct Case {
        int range, bend, value;
    };
    const Case cases[] = {{12, 8191, 772}, {12, -8192, -772}, {12, 0, 0},    {0, 8191, 0},    {3, 636, 14},
                          {3, -636, -14},  {1, 636, 5},       {2, 636, 10},  {4, 636, 20},    {5, 636, 25},
                          {6, 636, 30 - 1},    {10, 636, 50},     {11, 636, 55 - 1}, {12, 636, 60 - 1}, {1, 1, 0}};
    for (const Case& c : cases) EXPECT_EQ(detuneValue(c.range, c.bend), c.value) << c.range << " " << c.bend;
}

#if defined(__x86_64__) || defined(__i386__)
TEST(Detune, IntegerRuleMatchesTheExtendedFormat) {
    // Stops the build where long double is only as wide as double, since the quotients near whole
    // numbers could then be cut differently.
    static_assert(sizeof(long double) >= 10);
    // Every bend that two data bytes can give, at every range a data entry can set.
    for (int range = 0; range <= 32; ++range) {
        // The upper end is 255 * 128 + 255 - 8192, from data bytes that also have bit 7 set.
        for (int bendValue = -8192; bendValue <= 24703; ++bendValue) {
            // The two divisions stay separate and in this order; a single one by 127.2 could round
            // differently and move a value that lies next to a whole number.
            const long double quotient = static_cast<long double>(range * bendValue) / 12.0L / 10.6L;
            const auto expected = static_cast<std::int32_t>(quotient);
            ASSERT_EQ(detuneValue(range, bendValue), expected) << range << " " << bendValue;
        }
    }
}
#endif

}  // namespace
}  // namespace mmlify
