// The reader: decoding of every kind of event, time conversion, order, and the messages
// for malformed files.
#include <gtest/gtest.h>

#include <optional>

#include "SmfBuilder.h"
#include "pipeline/EventStream.h"
#include "smf/ByteCursor.h"
#include "smf/SMFIO.h"

namespace mmlify {
namespace {

using test::Bytes;
using test::hexBytes;
using test::operator+;
using test::smf;
using test::Track;

// The events of a checked file in the order the parts receive them, end marker included.
std::vector<Event> eventsOf(const Bytes& image) {
    // The scan must accept the file before EventStream may read it, since the stream needs the
    // layout that the scan returns. 480 is the resolution, in ticks a quarter, to which times are
    // converted.
    const auto scanned = SMFIO::scan(image, 480);
    // The message is only built when the expectation fails; std::get<ReadError> would throw on a
    // scan that succeeded.
    EXPECT_TRUE(std::holds_alternative<SongLayout>(scanned)) << messageOf(std::get<ReadError>(scanned));
    // EXPECT_TRUE records a failure but does not stop, so a rejected file leaves here with no
    // events.
    if (!std::holds_alternative<SongLayout>(scanned)) return {};
    EventStream stream(image, std::get<SongLayout>(scanned), Settings{}, false);
    std::vector<Event> events;
    for (Event event; stream.next(event);) events.push_back(event);
    return events;
}

// Takes the verdict from the scan alone, without decoding events into a list; an accepted file
// gives nullopt.
std::optional<ReadError> errorOf(const Bytes& image) {
    const auto scanned = SMFIO::scan(image, 480);
    if (const ReadError* error = std::get_if<ReadError>(&scanned)) return *error;
    return std::nullopt;
}

// Takes ints so that the tables below can be written without casts. Each value but the time is
// narrowed to a byte, so a signed 16-bit value has to be given as its two bytes, low one first.
Event event(std::uint32_t time, int channel, int status, int data1, int data2) {
    return Event{time, static_cast<std::uint8_t>(channel), static_cast<std::uint8_t>(status),
                 static_cast<std::uint8_t>(data1), static_cast<std::uint8_t>(data2)};
}

// Shares status 0xF0 with the tempo events; channel 15 tells it from a tempo, which comes on
// channel 1.
Event endMarker(std::uint32_t time) { return event(time, 15, 0xF0, 0xFF, 0xFF); }

TEST(VariableLength, DecodesValuesAndReportsTruncation) {
    struct Case {
        Bytes bytes;
        std::optional<std::uint32_t> value;
        std::uint64_t used;
    };
    // Each byte adds its low seven bits below those read before, and a byte under 0x80 ends the
    // value: 81 00 is 1 * 128 + 0 = 0x80. In the five-byte case 0x0F lands in bits 28 to 31 and
    // just fills the 32 bits. The last three cases run out of bytes before such an end and give no
    // value.
    const Case cases[] = {
        {{0x00}, 0, 1},
        {{0x7F}, 0x7F, 1},
        {{0x81, 0x00}, 0x80, 2},
        {{0xC0, 0x00}, 0x2000, 2},
        {{0xFF, 0x7F}, 0x3FFF, 2},
        {{0x81, 0x80, 0x00}, 0x4000, 3},
        {{0xFF, 0xFF, 0xFF, 0x7F}, 0x0FFFFFFF, 4},
        {{0x8F, 0xFF, 0xFF, 0xFF, 0x7F}, 0xFFFFFFFF, 5},       // a fifth byte: wraps in 32 bits
        {{0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01}, 1, 7},  // no cap on the byte count
        {{0x00, 0x55}, 0, 1},                                // stops at the first byte below 0x80
        {{}, std::nullopt, 0},
        {{0x81}, std::nullopt, 1},
        {{0xFF, 0xFF, 0xFF}, std::nullopt, 3},
    };
    for (const Case& c : cases) {
        ByteCursor cursor(c.bytes);
        EXPECT_EQ(cursor.variableLength(), c.value) << ::testing::PrintToString(c.bytes);
        // The position is checked for failed reads too: a truncated value has used up the bytes
        // there were.
        EXPECT_EQ(cursor.position(), c.used) << ::testing::PrintToString(c.bytes);
    }
}

TEST(Reader, DecodesEveryKindOfChannelMessage) {
    const Bytes image = smf({Track()
                                 .noteOn(0, 0, 0x3C, 0x40)
                                 .noteOn(0, 0, 0x3C, 0x00)  // velocity 0: a note off
                                 .noteOff(0, 1, 0x3E, 0x22)
                                 .raw(0, {0xA2, 0x3C, 0x11})  // key pressure
                                 .control(0, 3, 7, 100)
                                 .raw(0, {0xC5, 0x10})  // program change: one data byte
                                 .raw(0, {0xD6, 0x33})  // channel pressure: one data byte
                                 .raw(0, {0xE7, 0x00, 0x40})
                                 .raw(0, {0xE7, 0x7F, 0x7F})
                                 .raw(0, {0xE7, 0x00, 0x00})
                                 .raw(0, {0xE7, 0x7F, 0x3F})
                                 .raw(0, {0xE7, 0xFF, 0xFF})  // data bits 7 are not tested
                                 .endOfTrack()});
    // A bend is data1 + data2 * 128 - 8192, stored as a signed 16-bit value with its low byte in
    // data1. 00 40 gives 0, 7F 7F gives 8191 (FF 1F) and 00 00 gives -8192 (00 E0). The bytes are
    // added unmasked: FF FF is 255 + 32640 - 8192 = 24703, or 7F 60. Messages with one data byte
    // get 0 as their second.
    const std::vector<Event> expected = {
        event(0, 0, 0x90, 0x3C, 0x40), event(0, 0, 0x80, 0x3C, 0x00), event(0, 1, 0x80, 0x3E, 0x22),
        event(0, 2, 0xA0, 0x3C, 0x11), event(0, 3, 0xB0, 7, 100),      event(0, 5, 0xC0, 0x10, 0),
        event(0, 6, 0xD0, 0x33, 0),    event(0, 7, 0xE0, 0x00, 0x00),  event(0, 7, 0xE0, 0xFF, 0x1F),
        event(0, 7, 0xE0, 0x00, 0xE0), event(0, 7, 0xE0, 0xFF, 0xFF),  event(0, 7, 0xE0, 0x7F, 0x60),
        endMarker(0)};
    EXPECT_EQ(eventsOf(image), expected);
}

TEST(Reader, RunningStatusSurvivesMetaAndSystemEvents) {
    // The first 0x90 serves every later note here. If a meta or system event cleared it, the data
    // bytes that follow would have no status and the file would be rejected. F3 is followed by a
    // length of 1, so its 00 is skipped and not taken for a delta.
    const Bytes image = smf({Track()
                                 .raw(0, {0x90, 0x3C, 0x40})
                                 .raw(0, {0x3E, 0x40})  // running status
                                 .meta(10, 0x01, {'h', 'i'})
                                 .raw(0, {0x40, 0x00})  // still note on, velocity 0: note off
                                 .sysex(10, {1, 2, 3, 4, 5})
                                 .raw(0, {0x41, 0x50})
                                 .raw(0, {0xF3, 0x01, 0x00})  // other system bytes carry a length too
                                 .raw(0, {0x42, 0x50})
                                 .endOfTrack()});
    // The skipped events leave nothing in the list, yet their deltas count: the meta event moves
    // the time to 10 and the system exclusive to 20.
    const std::vector<Event> expected = {event(0, 0, 0x90, 0x3C, 0x40), event(0, 0, 0x90, 0x3E, 0x40),
                                         event(10, 0, 0x80, 0x40, 0x00), event(20, 0, 0x90, 0x41, 0x50),
                                         event(20, 0, 0x90, 0x42, 0x50), endMarker(20)};
    EXPECT_EQ(eventsOf(image), expected);
}

TEST(Reader, SkipsMetaEventsWithLongLengths) {
    Track track;
    // 128 and 300 do not fit in seven bits, so each length takes two bytes. A reader that took
    // only the first would carry on inside the payload and miss the notes.
    track.meta(0, 0x01, Bytes(128, 'x')).noteOn(0, 0, 60, 1).sysex(0, Bytes(300, 0)).noteOn(0, 0, 61, 1);
    const auto events = eventsOf(smf({track}));
    // Two notes and the end marker.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].data1, 60);
    EXPECT_EQ(events[1].data1, 61);
}

TEST(Reader, TempoBecomesBeatsPerMinute) {
    struct Case {
        std::uint32_t microseconds;
        std::uint8_t low, high;
    };
    // The value is 60000000 / microseconds, rounded down and cut to 16 bits, low byte first. 916
    // gives 65502, or 0xFFDE, the last that fits among these; 915 gives 65573, which wraps to 37.
    // Rounding to nearest would give 38 there.
    const Case cases[] = {{500000, 0x78, 0x00}, {1000000, 0x3C, 0x00}, {400000, 150, 0},
                          {600000, 100, 0},     {333333, 180, 0},      {916, 0xDE, 0xFF},
                          {915, 37, 0},         {1, 0x00, 0x87}};  // 60000000 keeps its low 16 bits
    for (const Case& c : cases) {
        const auto events = eventsOf(smf({Track().tempo(0, c.microseconds)}));
        ASSERT_EQ(events.size(), 2u);
        EXPECT_EQ(events[0], event(0, 1, 0xF0, c.low, c.high)) << c.microseconds;
    }
}

TEST(Reader, UnusableTempoIsSkipped) {
    // A tempo of zero microseconds has to be skipped before the division into 60000000. The
    // four-byte one is used: 07 A1 20 is 500000, so 120 beats a minute, and the 99 is passed over.
    const Bytes image = smf({Track()
                                 .meta(0, 0x51, {0x07, 0xA1})              // too short
                                 .meta(0, 0x51, {0x00, 0x00, 0x00})        // zero microseconds
                                 .meta(0, 0x51, {0x07, 0xA1, 0x20, 0x99})  // longer: the first three count
                                 .noteOn(0, 0, 60, 100)});
    EXPECT_EQ(eventsOf(image), (std::vector<Event>{event(0, 1, 0xF0, 0x78, 0), event(0, 0, 0x90, 60, 100),
                                                   endMarker(0)}));
}

TEST(Reader, ConvertsTimesToFourHundredEightyTicks) {
    struct Case {
        std::uint16_t division;
        std::uint32_t tick, time;
    };
    // Time is tick * 480 / division, rounded down: 1 at 384 is 1.25 and becomes 1. Of 0x8060 the
    // top bit is ignored, which leaves 96. The last case is the largest tick that fits at division
    // 1: one more would give 4294967520, past 32 bits.
    const Case cases[] = {{96, 1, 5},     {96, 96, 480},  {384, 1, 1},       {384, 4, 5},
                          {1000, 1, 0},   {1000, 3, 1},   {480, 12345, 12345}, {0x8060, 96, 480},
                          {1, 8947848, 4294967040u}};
    for (const Case& c : cases) {
        const auto events = eventsOf(smf({Track().noteOn(c.tick, 0, 60, 1)}, c.division));
        ASSERT_EQ(events.size(), 2u);
        EXPECT_EQ(events[0].time, c.time) << c.division << " " << c.tick;
    }
}

TEST(Reader, TimesAreConvertedFromTheAbsoluteTick) {
    // Three deltas of 1 at division 1000: 0.48 each would round to 0 every time.
    const auto events = eventsOf(smf({Track().noteOn(1, 0, 1, 1).noteOn(1, 0, 2, 1).noteOn(1, 0, 3, 1)}, 1000));
    ASSERT_EQ(events.size(), 4u);
    // Ticks 1, 2 and 3 are 0.48, 0.96 and 1.44 in converted time. The second stays at 0 because
    // times are rounded down, and the third reaches 1 only because the ticks are summed before
    // converting.
    EXPECT_EQ(events[0].time, 0u);
    EXPECT_EQ(events[1].time, 0u);
    EXPECT_EQ(events[2].time, 1u);
}

TEST(Reader, EqualTimesKeepTrackOrderAndTheEndMarkerComesLast) {
    const Bytes image = smf({Track().noteOn(0, 0, 1, 1).noteOn(100, 0, 2, 1).noteOn(100, 0, 3, 1),
                             Track().noteOn(0, 1, 4, 1).noteOn(200, 1, 5, 1),
                             Track().noteOn(100, 2, 6, 1).noteOn(100, 2, 7, 1)});
    std::vector<int> notes;
    for (const Event& e : eventsOf(image)) notes.push_back(e.data1);
    // Deltas add up within a track, so notes 3, 5 and 7 all fall at 200 and come out in track
    // order, as 1 and 4 do at 0 and 2 and 6 at 100. The 0xFF is the end marker's data byte.
    EXPECT_EQ(notes, (std::vector<int>{1, 4, 2, 6, 3, 5, 7, 0xFF}));
    EXPECT_EQ(eventsOf(image).back(), endMarker(200));
}

TEST(Reader, EndMarkerOfASongWithoutEventsIsAtZero) {
    EXPECT_EQ(eventsOf(test::headerChunk(1, 0, 480)), std::vector<Event>{endMarker(0)});
    // The marker takes the time of the last event handed on, not of the last one in the file: the
    // meta events at 500 and 1000 yield nothing, so it stays at 0.
    EXPECT_EQ(eventsOf(smf({Track().meta(500, 0x01, {}).endOfTrack(500)})), std::vector<Event>{endMarker(0)});
}

TEST(Reader, EmptyTrackChunkIsFollowedRightAfterItsHeader) {
    const Bytes image = test::headerChunk(1, 2, 480) + test::trackChunk({}) +
                        test::trackChunk(Track().noteOn(0, 0, 60, 1).bytes());
    // One note and the end marker: the empty track is accepted and adds nothing.
    EXPECT_EQ(eventsOf(image).size(), 2u);
}

TEST(Reader, TrackLengthRunningPastTheImageIsReadToTheEnd) {
    // The chunk claims 1000 bytes but the image stops after one note. Running out between events
    // ends the track; running out inside one is an error, as the table of malformed files shows.
    const Bytes image = test::headerChunk(0, 1, 480) + test::trackChunk(Track().noteOn(0, 0, 60, 1).bytes(), 1000);
    EXPECT_EQ(eventsOf(image).size(), 2u);
}

TEST(Reader, WhatFollowsTheLastDeclaredTrackIsNotRead) {
    // The header's track count decides when to stop. These bytes are no track chunk and would be
    // rejected if another were looked for.
    const Bytes image = smf({Track().noteOn(0, 0, 60, 1)}) + hexBytes("de ad be ef 00 01");
    EXPECT_EQ(eventsOf(image).size(), 2u);
}

TEST(Reader, AnEventMayRunPastItsChunkIntoTheNext) {
    // The second chunk is looked for where the last event of the first one ended.
    const Bytes image = test::headerChunk(1, 2, 480) + test::trackChunk(hexBytes("00 90 3c 40"), 2) +
                        test::trackChunk(hexBytes("00 91 3d 40"));
    EXPECT_EQ(eventsOf(image).size(), 3u);
}

TEST(Reader, MalformedFilesAreRejectedWithTheirReason) {
    const Bytes header = test::headerChunk(0, 1, 480);
    // Promises a second track, for the cases where the error only shows when the reader goes on to
    // the next chunk.
    const Bytes twoTracks = test::headerChunk(1, 2, 480);
    struct Case {
        const char* what;
        Bytes image;
        ReadError error;
    };
    // Each case is intact up to the fault it names, so that no earlier check answers first; the
    // division cases declare no tracks for that reason. A system exclusive that runs past the
    // image is no error in itself: it fails here because the second chunk is then missing. Tempo
    // bytes are read rather than skipped, so missing ones are a truncation. The last case holds no
    // event but an end of track, whose time is checked all the same.
    const Case cases[] = {
        {"empty image", {}, ReadError::HeaderIllegal},
        {"three bytes", hexBytes("4d 54 68"), ReadError::HeaderIllegal},
        {"fourth tag byte", hexBytes("4d 54 68 65 00 00 00 06 00 00 00 00 01 e0"), ReadError::HeaderIllegal},
        {"no length", hexBytes("4d 54 68 64 00 00 00"), ReadError::HeaderLengthIllegal},
        {"length 7", hexBytes("4d 54 68 64 00 00 00 07 00 00 00 00 01 e0 00"), ReadError::HeaderLengthIllegal},
        {"header cut short", hexBytes("4d 54 68 64 00 00 00 06 00 00 00 00 01"), ReadError::HeaderLengthIllegal},
        {"division 0", test::headerChunk(0, 0, 0), ReadError::DivisionIllegal},
        {"division 0x8000", test::headerChunk(0, 0, 0x8000), ReadError::DivisionIllegal},
        {"missing track", header, ReadError::TrackIllegal},
        {"short track header", header + hexBytes("4d 54 72 6b 00 00 00"), ReadError::TrackIllegal},
        {"wrong track tag", header + hexBytes("4d 54 72 6c 00 00 00 00"), ReadError::TrackIllegal},
        {"second chunk of another type", twoTracks + test::trackChunk({}) + hexBytes("58 58 58 58 00 00 00 00"),
         ReadError::TrackIllegal},
        {"skip past the image", twoTracks + test::trackChunk(hexBytes("00 f0 7f")), ReadError::TrackIllegal},
        {"delta cut short", header + test::trackChunk(hexBytes("81")), ReadError::TrackTruncated},
        {"no event after delta", header + test::trackChunk(hexBytes("00"), 5), ReadError::TrackTruncated},
        {"data byte missing", header + test::trackChunk(hexBytes("00 90 3c")), ReadError::TrackTruncated},
        {"first data byte missing", header + test::trackChunk(hexBytes("00 c0")), ReadError::TrackTruncated},
        {"running data byte missing", header + test::trackChunk(hexBytes("00 90 3c 40 00 3c")),
         ReadError::TrackTruncated},
        {"meta type missing", header + test::trackChunk(hexBytes("00 ff")), ReadError::TrackTruncated},
        {"meta length missing", header + test::trackChunk(hexBytes("00 ff 51")), ReadError::TrackTruncated},
        {"meta length cut short", header + test::trackChunk(hexBytes("00 ff 01 81")), ReadError::TrackTruncated},
        {"tempo bytes missing", header + test::trackChunk(hexBytes("00 ff 51 03 07 a1")),
         ReadError::TrackTruncated},
        {"sysex length missing", header + test::trackChunk(hexBytes("00 f0")), ReadError::TrackTruncated},
        {"data before any status", header + test::trackChunk(hexBytes("00 3c 40")),
         ReadError::RunningStatusIllegal},
        {"running status is per track", twoTracks + test::trackChunk(hexBytes("00 90 3c 40")) +
                                            test::trackChunk(hexBytes("00 3c 40")),
         ReadError::RunningStatusIllegal},
        {"time past 32 bits", header + test::trackChunk(hexBytes("8f ff ff ff 7f 90 3c 40  "
                                                                 "8f ff ff ff 7f 90 3c 40")),
         ReadError::TrackTooLong},
        {"time past 32 bits at division 1",
         test::headerChunk(0, 1, 1) + test::trackChunk(hexBytes("84 a2 c4 09 ff 2f 00")),  // tick 8947849
         ReadError::TrackTooLong},
    };
    for (const Case& c : cases) {
        // Comparing optionals makes a file that was wrongly accepted fail here too, as nullopt
        // against the expected error.
        EXPECT_EQ(errorOf(c.image), std::optional<ReadError>(c.error)) << c.what;
    }
}

TEST(Reader, SkippingPastTheImageEndsTheLastTrackQuietly) {
    // The same overlong system exclusive as in "skip past the image" above, but with no track to
    // come after it: the file is accepted with its note and the end marker.
    const Bytes image = test::headerChunk(0, 1, 480) + test::trackChunk(hexBytes("00 90 3c 40 00 f0 7f"));
    EXPECT_EQ(eventsOf(image).size(), 2u);
}

TEST(ReadErrorMessages, AreTheReadersOwnWords) {
    // The texts are compared whole, so any change of wording or punctuation in messageOf has to be
    // made here as well.
    EXPECT_EQ(messageOf(ReadError::HeaderIllegal), "SMFIO: HeaderChunk Illegal, abort...");
    EXPECT_EQ(messageOf(ReadError::HeaderLengthIllegal), "SMFIO: HeaderChunk Length Illegal, abort...");
    EXPECT_EQ(messageOf(ReadError::DivisionIllegal), "SMFIO: HeaderChunk Division Illegal, abort...");
    EXPECT_EQ(messageOf(ReadError::TrackIllegal), "SMFIO: TrackChunk Illegal, abort...");
    EXPECT_EQ(messageOf(ReadError::TrackTruncated), "SMFIO: TrackChunk Truncated, abort...");
    EXPECT_EQ(messageOf(ReadError::RunningStatusIllegal), "SMFIO: Running Status Illegal, abort...");
    EXPECT_EQ(messageOf(ReadError::TrackTooLong), "SMFIO: TrackChunk Too Long, abort...");
}

}  // namespace
}  // namespace mmlify
