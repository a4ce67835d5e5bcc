// The conversion, which merges the tracks as it decodes them and spells each part while
// routing (on two threads for long songs, and before checking large files), against a
// straightforward one: every track's events in one array, a stable sort by time, the end
// marker, then the same arranger and parts. Random files must give the same document and
// report, whichever way they are routed, whole or damaged.
#include <gtest/gtest.h>

#include <algorithm>
#include <new>
#include <random>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "Converting.h"
#include "SmfBuilder.h"
#include "driver/ThreadedRouting.h"
#include "pipeline/Conversion.h"
#include "smf/SMFIO.h"

namespace mmlify {
namespace {

using test::joined;
using test::reportText;
using test::Track;

// The straightforward conversion of a checked file.
test::Outcome sortedConversion(const test::Bytes& image, const Settings& settings) {
    const auto layout = std::get<SongLayout>(SMFIO::scan(image, 480));
    std::vector<Event> events;
    for (const TrackSpan& span : layout.tracks) {
        TrackDecoder decoder(image, span, layout.division, 480);
        ReadError error;
        for (Event event; decoder.next(event, error) == TrackDecoder::Step::Event;) events.push_back(event);
    }
    std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) { return a.time < b.time; });
    events.push_back(endMarkerAt(events.empty() ? 0 : events.back().time));
    Arranger arranger(settings, [&](int, int) { return std::make_unique<PartText>(settings); });
    for (Event event : events) {
        if (settings.quantize) event.time = quantizeTime(event.time, static_cast<std::uint32_t>(settings.quantizeUnit));
        arranger.route(event);
    }
    return {std::nullopt, joined(DocumentPieces(arranger, settings).pieces()), voiceReport(arranger)};
}

// The ways of routing a file, each with what it exercises.
struct Way {
    const char* name;
    const Routing* routing;
    std::uint64_t speculateFrom;
};

const ThreadedRouting kTwoThreads(0);
const ThreadedRouting kNoThreadToSpare(0, false);
const Way kWays[] = {
    {"in order, checked first", nullptr, ConversionOptions::kNever},
    {"in order, routed before the check", nullptr, 0},
    {"two threads, checked first", &kTwoThreads, ConversionOptions::kNever},
    {"two threads, routed before the check", &kTwoThreads, 0},
    {"no thread to spare", &kNoThreadToSpare, 0},
};

test::Outcome convertedBy(const Way& way, const test::Bytes& image, const Settings& settings) {
    ConversionOptions options;
    options.settings = settings;
    options.routing = way.routing;
    options.speculateFrom = way.speculateFrom;
    return test::convertImage(image, options);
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
        const test::Outcome expected = sortedConversion(image, settings);
        for (const Way& way : kWays) {
            const test::Outcome converted = convertedBy(way, image, settings);
            ASSERT_FALSE(converted.error) << file << " " << way.name;
            EXPECT_EQ(converted.text, expected.text) << "file " << file << " " << way.name;
            EXPECT_EQ(reportText(converted.report), reportText(expected.report)) << "file " << file << " " << way.name;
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
        const auto scanned = SMFIO::scan(image, 480);
        if (const ReadError* error = std::get_if<ReadError>(&scanned)) {
            ++rejected;
            for (const Way& way : kWays) EXPECT_EQ(convertedBy(way, image, settings).error, *error) << file << " " << way.name;
            continue;
        }
        const test::Outcome expected = sortedConversion(image, settings);
        for (const Way& way : kWays) {
            const test::Outcome converted = convertedBy(way, image, settings);
            ASSERT_FALSE(converted.error) << "file " << file << " " << way.name;
            EXPECT_EQ(converted.text, expected.text) << "file " << file << " " << way.name;
        }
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
    const test::Outcome expected = sortedConversion(image, Settings{});
    ASSERT_NE(expected.text.find("o5e4"), std::string::npos);
    for (const Way& way : kWays) EXPECT_EQ(convertedBy(way, image, Settings{}).text, expected.text) << way.name;
}

TEST(Pipeline, FirstBrokenTrackInFileOrderDecides) {
    // The first track breaks late in time (past the largest time at 480 ticks a quarter),
    // the second at once: the first is reported.
    const test::Bytes late = Track().noteOn(1, 0, 60, 100).noteOn(0x0FFFFFFF, 0, 62, 100).bytes();
    const test::Bytes early = Track().raw(0, {0x3C, 0x40}).bytes();
    using test::operator+;
    const test::Bytes image = test::headerChunk(1, 2, 1) + test::trackChunk(late) + test::trackChunk(early);
    const test::Bytes swapped = test::headerChunk(1, 2, 1) + test::trackChunk(early) + test::trackChunk(late);
    for (const Way& way : kWays) {
        EXPECT_EQ(convertedBy(way, image, Settings{}).error, ReadError::TrackTooLong) << way.name;
        EXPECT_EQ(convertedBy(way, swapped, Settings{}).error, ReadError::RunningStatusIllegal) << way.name;
    }
}

}  // namespace
}  // namespace mmlify
