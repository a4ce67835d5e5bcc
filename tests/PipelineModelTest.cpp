// The conversion, which merges the tracks as it decodes them and spells each part while
// routing (on two threads for long songs, and before checking large files), against a
// straightforward one: every track's events in one array, a stable sort by time, the end
// marker, then the same arranger and parts. Random files must give the same document and
// report, whichever way they are routed, whole or damaged.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <new>
#include <random>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "Converting.h"
#include "RandomSongs.h"
#include "SmfBuilder.h"
#include "driver/ThreadedRouting.h"
#include "pipeline/Conversion.h"
#include "smf/SMFIO.h"

namespace mmlify {
namespace {

using test::joined;
using test::reportText;
using test::randomFile;
using test::randomSettings;
using test::Track;

// The straightforward conversion of a checked file.
test::Outcome sortedConversion(const test::Bytes& image, const Settings& settings) {
    const auto layout = std::get<SongLayout>(SMFIO::scan(image, 480));
    std::vector<Event> events;
    for (const TrackSpan& span : layout.tracks) {
        TrackDecoder decoder(image, span, layout.division, 480);
        ReadError error;
        for (Event event; decoder.nextChecked(event, error) == TrackDecoder::Step::Event;) events.push_back(event);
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
    std::uint64_t routeBeforeCheckingFrom;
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
    options.routeBeforeCheckingFrom = way.routeBeforeCheckingFrom;
    return test::convertImage(image, options);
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

// Many batches of events for the threaded routing: channel 1 busy with chords and runs and
// the tempo changes, in the first track; channel 2 quiet (the decoding thread routes it), a
// whole note at a time under a changing volume, in the second.
test::Bytes longSong(std::mt19937& random, int events) {
    const auto below = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    Track busy, quiet;
    busy.tempo(0, 500000).control(0, 0, 55, 3);
    std::uint64_t busyTime = 0;
    for (int i = 0; i < events; i += 2) {
        const int note = 48 + below(24);
        const std::uint32_t gap = below(3) == 0 ? 0 : 1 + below(60), length = 1 + below(90);
        busy.noteOn(gap, 0, note, 1 + below(127)).noteOff(length, 0, note);
        busyTime += gap + length;
        if (i % 5000 == 0) busy.tempo(0, 400000 + static_cast<std::uint32_t>(below(200000)));
    }
    quiet.control(0, 1, 55, 2);
    for (std::uint64_t time = 0; time + 1920 < busyTime; time += 1920) {
        const int note = 60 + below(12);
        quiet.control(0, 1, 7, below(128)).noteOn(0, 1, note, 90).noteOff(1920, 1, note);
    }
    return test::smf({busy, quiet});
}

// Where each track chunk's header begins.
std::vector<std::size_t> chunkStarts(const test::Bytes& image) {
    std::vector<std::size_t> starts;
    for (std::size_t at = 14; at + 8 <= image.size();) {
        starts.push_back(at);
        at += 8 + (std::size_t{image[at + 4]} << 24 | std::size_t{image[at + 5]} << 16 |
                   std::size_t{image[at + 6]} << 8 | image[at + 7]);
    }
    return starts;
}

TEST(Pipeline, ManyBatchesWholeAndDamagedLateGiveTheSameOutcomeEveryWay) {
    std::mt19937 random(1216);
    const test::Bytes whole = longSong(random, 5 * (1 << 14));
    const std::size_t last = chunkStarts(whole).back();
    using test::operator+;
    struct Damage {
        const char* what;
        test::Bytes image;
    };
    std::vector<Damage> files = {{"whole", whole}};
    test::Bytes longer = whole;
    longer[last + 7] = static_cast<std::uint8_t>(longer[last + 7] + 3);
    files.push_back({"the last chunk's length too long by 3", longer});
    test::Bytes shorter = whole;
    shorter[last + 7] = static_cast<std::uint8_t>(shorter[last + 7] - 9);
    files.push_back({"the last chunk's length too short by 9", shorter});
    files.push_back({"cut short", test::Bytes(whole.begin(), whole.end() - 1000)});
    test::Bytes overwritten = whole;
    for (std::size_t i = 0; i < 6; ++i) overwritten[overwritten.size() - 300 + 7 * i] = 0xF4;
    files.push_back({"bytes overwritten late in the last track", overwritten});
    test::Bytes overwrittenEarly = whole;
    for (std::size_t i = 0; i < 6; ++i) overwrittenEarly[last - 300 + 7 * i] = 0x81;
    files.push_back({"bytes overwritten late in the first track", overwrittenEarly});
    const test::Bytes junk = test::hexBytes("4a 55 4e 4b  00 00 00 04  01 02 03 04");
    files.push_back({"a junk chunk before the last track",
                     test::Bytes(whole.begin(), whole.begin() + static_cast<long>(last)) + junk +
                         test::Bytes(whole.begin() + static_cast<long>(last), whole.end())});
    files.push_back({"a junk chunk after the last track", whole + junk});

    int rejected = 0;
    for (const Damage& file : files) {
        for (const Settings& settings : {Settings{}, randomSettings(random)}) {
            const test::Outcome expected = convertedBy(kWays[0], file.image, settings);
            rejected += expected.error.has_value();
            for (const Way& way : kWays) {
                const test::Outcome converted = convertedBy(way, file.image, settings);
                EXPECT_EQ(converted.error, expected.error) << file.what << ", " << way.name;
                EXPECT_TRUE(converted.text == expected.text) << file.what << ", " << way.name;
                EXPECT_EQ(reportText(converted.report), reportText(expected.report)) << file.what << ", " << way.name;
            }
        }
    }
    EXPECT_GT(rejected, 0);
}

// A part that runs out of memory once its channel has had `limit` events, and says on which
// thread it did.
class FailingPart : public PartText {
public:
    FailingPart(const Settings& settings, TextBudget* budget, std::atomic<std::thread::id>* failedOn)
        : PartText(settings, budget), failedOn_(failedOn) {}
    void append(const Event& event) override {
        if (++count_ > kLimit) {
            *failedOn_ = std::this_thread::get_id();
            throw std::bad_alloc();
        }
        PartText::append(event);
    }

private:
    static constexpr int kLimit = 1000;
    std::atomic<std::thread::id>* failedOn_;
    int count_ = 0;
};

TEST(Pipeline, RunningOutOfMemoryOnEitherThreadEndsTheRun) {
    std::mt19937 random(1217);
    const test::Bytes image = longSong(random, 5 * (1 << 14));
    // Channel 1 is busy and routed on the routing thread; channel 2 is quiet, and the
    // decoding thread (the caller's) routes it.
    struct Case {
        const char* what;
        int channel;
        const Routing* routing;
        bool onCallersThread;
    };
    const Case cases[] = {
        {"routing side", 0, &kTwoThreads, false},
        {"decoding side", 1, &kTwoThreads, true},
        {"no thread to spare", 0, &kNoThreadToSpare, true},
    };
    for (const Case& c : cases) {
        for (const std::uint64_t routeBeforeCheckingFrom : {std::uint64_t{0}, ConversionOptions::kNever}) {
            std::atomic<std::thread::id> failedOn;
            ConversionOptions options;
            options.routing = c.routing;
            options.routeBeforeCheckingFrom = routeBeforeCheckingFrom;
            options.partMaker = [&](int channel, int, TextBudget* budget) -> std::unique_ptr<PartText> {
                if (channel == c.channel) return std::make_unique<FailingPart>(Settings{}, budget, &failedOn);
                return std::make_unique<PartText>(Settings{}, budget);
            };
            EXPECT_THROW(convert(image, options), std::bad_alloc) << c.what;
            EXPECT_EQ(failedOn.load() == std::this_thread::get_id(), c.onCallersThread) << c.what;
        }
    }
}

}  // namespace
}  // namespace mmlify
