// The MIDI file of an MML document: its exact bytes for a small one, what the converter's
// reader makes of them, the velocity and tempo rules, and the bend of every detune value.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "SmfBuilder.h"
#include "arranger/Detune.h"
#include "pipeline/MidiFromMml.h"
#include "smf/SMFIO.h"

namespace mmlify {
namespace {

MidiBytes midiOf(const std::string& text) {
    auto midi = midiFromMml(text);
    if (const MmlError* error = std::get_if<MmlError>(&midi)) {
        ADD_FAILURE() << error->text();
        return {};
    }
    return std::get<MidiBytes>(std::move(midi));
}

// Every event of every track as the converter's reader decodes it, track by track.
std::vector<std::vector<Event>> decoded(const MidiBytes& image) {
    const auto scanned = SMFIO::scan(image, kResolution);
    if (const ReadError* error = std::get_if<ReadError>(&scanned)) {
        ADD_FAILURE() << messageOf(*error);
        return {};
    }
    const SongLayout& layout = std::get<SongLayout>(scanned);
    std::vector<std::vector<Event>> tracks;
    for (const TrackSpan& span : layout.tracks) {
        TrackDecoder decoder(image, span, layout.division, kResolution);
        ReadError error{};
        auto& events = tracks.emplace_back();
        for (Event event; decoder.nextChecked(event, error) == TrackDecoder::Step::Event;) events.push_back(event);
    }
    return tracks;
}

TEST(MidiFromMml, WritesTheTracksOfASmallDocument) {
    const MidiBytes midi = midiOf(
        "#REV;\n// ch:2 pt:1\nt120 $ q8%6@5v12o5c4&@v90r4k-20;\n"
        "// ch:2 pt:2\nt100 $ o4c2;\n");
    const MidiBytes expected = test::hexBytes(R"(
        4d 54 68 64  00 00 00 06  00 01  00 03  01 e0   # format 1, three tracks, 480 a quarter
        4d 54 72 6b  00 00 00 0f                        # track 1: tempo and loop markers
        00 ff 51 03 09 27 c0                            #   the last tempo at 0 wins: t100
        00 b0 38 00                                     #   one loop marker, on channel 1
        00 ff 2f 00
        4d 54 72 6b  00 00 00 32                        # ch:2 pt:1
        00 ff 03 09 63 68 3a 32 20 70 74 3a 31          #   its name
        00 b1 65 00  00 b1 64 00  00 b1 06 0c           #   a bend range of 12 semitones
        00 c1 05                                        #   @5
        00 91 3c 60                                     #   o5c at v12: velocity 96
        83 60 b1 07 5a                                  #   @v90 written after "&": before the note ends
        00 81 3c 00
        83 60 e1 2c 3e                                  #   k-20: a bend of -212
        00 ff 2f 00
        4d 54 72 6b  00 00 00 26                        # ch:2 pt:2
        00 ff 03 09 63 68 3a 32 20 70 74 3a 32
        00 b1 65 00  00 b1 64 00  00 b1 06 0c
        00 91 30 64                                     #   no "v": velocity 100
        87 40 81 30 00
        00 ff 2f 00
    )");
    EXPECT_EQ(midi, expected);
}

TEST(MidiFromMml, CommandsAtANotesEndKeepTheirSideOfIt) {
    // "&" then a command and a new pitch: the command comes before the note-off; without
    // "&", after it; both before the next note-on.
    for (const auto& [text, levelBeforeOff] : {std::pair{"o5c4&@v9d4;", true}, std::pair{"o5c4@v9d4;", false}}) {
        const auto tracks = decoded(midiOf(std::string("#REV;\n// ch:1 pt:1\n") + text));
        ASSERT_EQ(tracks.size(), 2u);
        std::vector<std::uint8_t> kinds;
        for (const Event& event : tracks[1]) {
            if (event.time == 480) kinds.push_back(event.status & 0xF0);
        }
        const std::vector<std::uint8_t> expected =
            levelBeforeOff ? std::vector<std::uint8_t>{0xB0, 0x80, 0x90} : std::vector<std::uint8_t>{0x80, 0xB0, 0x90};
        EXPECT_EQ(kinds, expected) << text;
    }
}

TEST(MidiFromMml, VelocitiesAndTempos) {
    // v x 8, at least 1 and at most 127; 100 without "v".
    for (const auto& [velocity, expected] : {std::pair{"v0", 1}, std::pair{"v1", 8}, std::pair{"v15", 120},
                                             std::pair{"v31", 127}, std::pair{"", 100}}) {
        const auto tracks = decoded(midiOf(std::string("// ch:3 pt:1\n") + velocity + "o5c4;"));
        ASSERT_EQ(tracks.size(), 2u);
        const Event& on = tracks[1].at(3);
        EXPECT_EQ(on.status, Status::kNoteOn);
        EXPECT_EQ(on.channel, 2);
        EXPECT_EQ(on.data2, expected) << velocity;
    }
    // floor(60,000,000 / t) microseconds, at most 16,777,215; the converter reads them back as
    // floor(60,000,000 / microseconds) beats a minute, t again up to 7767.
    for (const auto& [tempo, bpm] : {std::pair{1, 3}, std::pair{3, 3}, std::pair{120, 120}, std::pair{7767, 7767},
                                     std::pair{7768, 7769}, std::pair{65535, 37}}) {
        const auto tracks = decoded(midiOf("// ch:1 pt:1\nt" + std::to_string(tempo) + ";"));
        ASSERT_EQ(tracks.size(), 2u);
        ASSERT_EQ(tracks[0].size(), 1u);
        EXPECT_EQ(tracks[0][0].status, Status::kSystem);
        EXPECT_EQ(wordOf(tracks[0][0]), bpm & 0xFFFF) << tempo;
    }
}

TEST(MidiFromMml, AWaitLongerThanADeltaTimeIsCut) {
    // 2^29 ticks of rest, then a note: more than the 2^28 - 1 a delta time holds.
    std::string text = "// ch:1 pt:1\n";
    for (int i = 0; i < (1 << 29) / 1920; ++i) text += "r1";
    text += "r1920o5c4;";
    const auto tracks = decoded(midiOf(text));
    ASSERT_EQ(tracks.size(), 2u);
    std::vector<std::uint32_t> times;
    for (const Event& event : tracks[1]) {
        if ((event.status & 0xE0) == 0x80) times.push_back(event.time);
    }
    const std::uint32_t start = (1u << 29) / 1920 * 1920 + 1;
    EXPECT_EQ(times, (std::vector<std::uint32_t>{start, start + 480}));
}

TEST(MidiFromMml, NotesAboveTheHighestMidiNoteAreAnError) {
    const auto midi = midiFromMml("#REV;\n// ch:1 pt:1\no5c4;\n// ch:4 pt:2\no10g4a4;\n");
    ASSERT_TRUE(std::holds_alternative<MmlError>(midi));
    EXPECT_EQ(std::get<MmlError>(midi).text(),
              "line 4, column 1: the part ch:4 pt:2 holds a note above g10 (127), the highest a MIDI file holds, at tick 480");
    // The reader's error passes through.
    const auto unread = midiFromMml("// ch:1 pt:1\nt0;");
    ASSERT_TRUE(std::holds_alternative<MmlError>(unread));
    EXPECT_EQ(std::get<MmlError>(unread).problem, MmlProblem::ValueOutOfRange);
}

TEST(MidiFromMml, EveryDetuneOfTheDefaultBendRangeComesBackFromItsBend) {
    // Every detune value the converter gives at a bend range of 12 semitones: its bend is
    // read back as that value, and no bend that is also read so lies nearer value x 10.6.
    std::set<std::int32_t> detunes;
    std::vector<std::vector<std::int32_t>> bendsOf(2000);
    for (std::int32_t bend = -8192; bend <= 8191; ++bend) {
        const std::int32_t detune = detuneValue(12, bend);
        detunes.insert(detune);
        bendsOf[detune + 1000].push_back(bend);
    }
    for (const std::int32_t detune : detunes) {
        const std::int32_t bend = bendOfDetune(detune);
        ASSERT_EQ(detuneValue(12, bend), detune) << bend;
        for (const std::int32_t other : bendsOf[detune + 1000]) {
            ASSERT_LE(std::llabs(5 * bend - 53 * detune), std::llabs(5 * other - 53 * detune)) << detune;
        }
    }
    EXPECT_EQ(*detunes.begin(), -772);
    EXPECT_EQ(*detunes.rbegin(), 772);
    // Larger values, which other bend ranges give, take the nearest end of the range.
    EXPECT_EQ(bendOfDetune(2000), 8191);
    EXPECT_EQ(bendOfDetune(-2000), -8192);
}

}  // namespace
}  // namespace mmlify
