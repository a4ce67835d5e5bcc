// The command line's conversion, which merges the tracks as it decodes them and spells each
// part while routing (on two threads for long songs), against a straightforward one: every
// track's events in one array, a stable sort by time, the end marker, parts that keep their
// events and are written at the end. Random files must give the same document and report.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <variant>
#include <vector>

#include "SmfBuilder.h"
#include "driver/Conversion.h"
#include "driver/StreamedConversion.h"
#include "smf/SMFIO.h"

namespace mmlify {
namespace {

using test::Track;

// The straightforward reading of a checked file.
Song sortedSong(const test::Bytes& image) {
    const auto layout = std::get<SongLayout>(SMFIO::scan(image, 480));
    Song song;
    song.resolution = 480;
    for (const TrackSpan& span : layout.tracks) {
        TrackDecoder decoder(image, span, layout.division, 480);
        ReadError error;
        for (Event event; decoder.next(event, error) == TrackDecoder::Step::Event;) song.events.push_back(event);
    }
    std::stable_sort(song.events.begin(), song.events.end(),
                     [](const Event& a, const Event& b) { return a.time < b.time; });
    song.events.push_back(endMarkerAt(song.events.empty() ? 0 : song.events.back().time));
    return song;
}

std::string joined(const std::vector<std::string_view>& pieces) {
    std::string text;
    for (const std::string_view piece : pieces) text += piece;
    return text;
}

std::string reportText(const std::vector<ChannelReport>& report) {
    std::string text;
    for (const ChannelReport& channel : report) text += reportLine(channel);
    return text;
}

// A random file: tracks of notes (chords, repeats), every controller the arranger knows,
// programs, bends, tempos, pressure, meta and system events, odd divisions.
test::Bytes randomFile(std::mt19937& random, int events) {
    const auto below = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    // Mostly a few tracks; now and then dozens, in numbers that fill no power of two.
    const int trackCount = below(8) == 0 ? 6 + below(40) : 1 + below(5);
    std::vector<Track> tracks(trackCount);
    const int controllers[] = {6, 7, 10, 11, 55, 56, 64, 100, 101, 1};
    for (Track& track : tracks) {
        for (int i = 0; i < events / trackCount; ++i) {
            const std::uint32_t delta = below(3) == 0 ? 0 : static_cast<std::uint32_t>(below(below(8) == 0 ? 5000 : 200));
            const int channel = below(below(4) == 0 ? 16 : 3);
            const int note = 55 + below(12);
            switch (below(20)) {
            case 0: track.control(delta, channel, controllers[below(10)], below(4) == 0 ? 0 : below(128)); break;
            case 1: track.program(delta, channel, below(128)); break;
            case 2: track.pitchBend(delta, channel, below(16384) - 8192); break;
            case 3: track.tempo(delta, 300000 + static_cast<std::uint32_t>(below(400000))); break;
            case 4: track.raw(delta, {0xA0 | channel, note, 10}); break;
            case 5: track.meta(delta, 1, {'x'}); break;
            case 6: track.sysex(delta, {0x7E, 0x7F, 0xF7}); break;
            case 7: case 8: case 9: case 10: case 11: track.noteOn(delta, channel, note, 1 + below(127)); break;
            default: track.noteOff(delta, channel, note); break;
            }
        }
    }
    const std::uint16_t divisions[] = {480, 96, 384, 1000, 7};
    return test::smf(tracks, divisions[below(5)]);
}

Settings randomSettings(std::mt19937& random) {
    const auto coin = [&] { return std::uniform_int_distribution<int>(0, 1)(random) == 1; };
    Settings settings;
    settings.velocity = coin();
    settings.expression = coin();
    settings.levelChange = coin();
    settings.pitchBend = coin();
    settings.panpot = coin();
    settings.reverseOctave = coin();
    settings.hold = coin();
    if (coin()) {
        settings.quantize = true;
        settings.quantizeUnit = 1920 / std::uniform_int_distribution<int>(1, 192)(random);
    }
    if (coin()) settings.startVoices[0] = static_cast<std::int16_t>(std::uniform_int_distribution<int>(0, 4)(random));
    return settings;
}

TEST(Pipeline, SameDocumentAsSortingTheWholeSong) {
    std::mt19937 random(1214);
    for (int file = 0; file < 300; ++file) {
        const test::Bytes image = randomFile(random, file % 50 == 0 ? 3000 : 200);
        const Settings settings = randomSettings(random);

        Song song = sortedSong(image);
        TextBuffer expected;
        const std::vector<ChannelReport> expectedReport = writeSong(song, settings, expected);

        // As these short songs are converted, and as long ones are: on two threads, checked
        // by the merge itself.
        for (const std::uint64_t threadsFrom : {StreamedConversion::kTwoThreadsFrom, std::uint64_t{0}}) {
            StreamedConversion conversion(settings, threadsFrom, threadsFrom);
            ASSERT_FALSE(conversion.run(image)) << file;
            EXPECT_EQ(joined(conversion.document()), expected.view()) << "file " << file;
            EXPECT_EQ(reportText(conversion.report()), reportText(expectedReport)) << "file " << file;
        }
    }
}

TEST(Pipeline, DamagedFilesGetTheVerdictAndDocumentOfCheckingFirst) {
    // Random files with bytes changed, cut short, or a chunk length changed: converting at
    // once and checking while merging must end as the whole-song reader does.
    std::mt19937 random(1215);
    const auto below = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
    int rejected = 0;
    for (int file = 0; file < 300; ++file) {
        test::Bytes image = randomFile(random, 200);
        switch (file % 3) {
        case 0:
            for (int i = 0; i < 3; ++i) image[14 + below(image.size() - 14)] = static_cast<std::uint8_t>(below(256));
            break;
        case 1: image.resize(14 + below(image.size() - 14)); break;
        default: image[18 + 3] = static_cast<std::uint8_t>(image[18 + 3] + below(9) - 4); break;
        }
        const Settings settings = randomSettings(random);
        const ParseResult parsed = SMFIO().parse(image, 480);
        StreamedConversion conversion(settings, 0, 0);
        const std::optional<ReadError> verdict = conversion.run(image);
        if (!parsed.song) {
            ++rejected;
            EXPECT_EQ(verdict, parsed.error) << "file " << file;
            continue;
        }
        ASSERT_FALSE(verdict) << "file " << file;
        Song song = *parsed.song;
        TextBuffer expected;
        writeSong(song, settings, expected);
        EXPECT_EQ(joined(conversion.document()), expected.view()) << "file " << file;
    }
    // Both outcomes must have been seen for the comparison to mean anything.
    EXPECT_GT(rejected, 30);
    EXPECT_LT(rejected, 270);
}

TEST(Pipeline, ChunksThatEndElsewhereThanTheirLengthSays) {
    // The first chunk's length ends it inside a system exclusive event whose bytes look like
    // a chunk of one note; the event runs on, and the real second chunk follows it.
    const test::Bytes image = test::hexBytes(R"(
        4d 54 68 64  00 00 00 06  00 01  00 02  01 e0   # format 1, two tracks
        4d 54 72 6b  00 00 00 03                        # a length of 3: too short
        00 f0 0c                                        # system exclusive of 12 bytes:
        4d 54 72 6b  00 00 00 04  00 90 3c 40           #   these, which look like a chunk
        4d 54 72 6b  00 00 00 09                        # the real second chunk
        00 90 40 50  83 60 80 40 00                     # note 64 for a quarter
    )");
    Song song = *SMFIO().parse(image, 480).song;
    TextBuffer expected;
    writeSong(song, Settings{}, expected);
    ASSERT_NE(expected.view().find("o5e4"), std::string_view::npos);
    StreamedConversion conversion(Settings{}, 0, 0);
    ASSERT_FALSE(conversion.run(image));
    EXPECT_EQ(joined(conversion.document()), expected.view());
}

TEST(Pipeline, FirstBrokenTrackInFileOrderDecides) {
    // The first track breaks late in time (past the largest time at 480 ticks a quarter),
    // the second at once: the first is reported.
    const test::Bytes late = Track().noteOn(1, 0, 60, 100).noteOn(0x0FFFFFFF, 0, 62, 100).bytes();
    const test::Bytes early = Track().raw(0, {0x3C, 0x40}).bytes();
    using test::operator+;
    const test::Bytes image = test::headerChunk(1, 2, 1) + test::trackChunk(late) + test::trackChunk(early);
    StreamedConversion conversion(Settings{}, 0, 0);
    EXPECT_EQ(conversion.run(image), ReadError::TrackTooLong);
    EXPECT_EQ(SMFIO().parse(image, 480).error, ReadError::TrackTooLong);
    const test::Bytes swapped = test::headerChunk(1, 2, 1) + test::trackChunk(early) + test::trackChunk(late);
    EXPECT_EQ(conversion.run(swapped), ReadError::RunningStatusIllegal);
}

}  // namespace
}  // namespace mmlify
