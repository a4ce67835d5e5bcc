// The page's voice map, recorded by each part as it is routed: a bar per note from its
// note-on to the event that ended it in its part, and the mark of the notes that were cut
// short for a new note.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <variant>
#include <vector>

#include "SmfBuilder.h"
#include "pipeline/Conversion.h"
#include "smf/SMFIO.h"
#include "web/entry/DocumentLines.h"
#include "web/entry/SongFacts.h"
#include "web/entry/VoiceMap.h"

namespace mmlify {
namespace {

using test::Track;

enum Cut { kWhole, kShortened, kDropped };

struct Bar {
    std::uint32_t part, start, end, pitch;
    Cut cut;
    friend bool operator==(const Bar&, const Bar&) = default;
};

std::ostream& operator<<(std::ostream& out, const Bar& bar) {
    const char* cuts[] = {"}", " shortened}", " dropped}"};
    return out << "{pt " << bar.part << ": " << bar.pitch << " " << bar.start << "-" << bar.end << cuts[bar.cut];
}

// The bars of channel 1's lanes, every channel keeping the notes `rule` keeps.
std::vector<Bar> bars(const Track& track, KeepRule rule = KeepRule::Newest) {
    const test::Bytes image = test::smf({track});
    ConversionOptions options;
    options.settings.keep.fill(rule);
    options.partMaker = [](int, int, TextBudget* budget) -> std::unique_ptr<PartText> {
        return std::make_unique<MappedPart>(Settings{}, budget);
    };
    options.reportCuts = true;
    auto converted = convert(image, options);
    EXPECT_TRUE(std::holds_alternative<Document>(converted));
    if (!std::holds_alternative<Document>(converted)) return {};
    const VoiceMap map = voiceMap(std::get<Document>(converted).arranger());
    std::vector<Bar> found;
    std::size_t notes = 0;
    for (const VoiceMap::Lane& lane : map.lanes) {
        // The lane's range of pitch and its reach, as the page reads them.
        std::uint32_t lowest = 60, highest = 60, reach = 0;
        for (std::uint32_t i = lane.firstNote; i < lane.firstNote + lane.noteCount; ++i) {
            lowest = i == lane.firstNote ? map.note(i).pitch() : std::min(lowest, map.note(i).pitch());
            highest = i == lane.firstNote ? map.note(i).pitch() : std::max(highest, map.note(i).pitch());
            reach = std::max(reach, map.note(i).end);
        }
        EXPECT_EQ(lane.lowest, lowest);
        EXPECT_EQ(lane.highest, highest);
        EXPECT_EQ(lane.reach, reach);
        notes += lane.noteCount;
        if (lane.channel != 0) continue;
        for (std::uint32_t i = lane.firstNote; i < lane.firstNote + lane.noteCount; ++i) {
            const VoiceMap::Note& note = map.note(i);
            const Cut cut = note.flags & VoiceMap::kDropped ? kDropped : note.flags & VoiceMap::kCut ? kShortened : kWhole;
            found.push_back({lane.part, note.start, note.end, note.pitch(), cut});
        }
    }
    EXPECT_EQ(map.noteCount(), notes);
    return found;
}

TEST(VoiceMap, BarsEndWhereTheirPartEndsThemAndCutsAreMarked) {
    struct Case {
        const char* what;
        Track track;
        std::vector<Bar> bars;
        KeepRule rule = KeepRule::Newest;
    };
    const Case cases[] = {
        {"one voice: each new note cuts the one before",
         Track().noteOn(0, 0, 60, 100).noteOn(0, 0, 64, 100).noteOn(100, 0, 67, 100).noteOff(100, 0, 67),
         {{0, 0, 0, 60, kDropped}, {0, 0, 100, 64, kShortened}, {0, 100, 200, 67, kWhole}}},
        {"two voices: the note-off written for the cut note ends it",
         Track().control(0, 0, 55, 2).noteOn(0, 0, 60, 100).noteOn(50, 0, 64, 100).noteOn(50, 0, 67, 100)
             .noteOff(100, 0, 64).noteOff(0, 0, 67),
         {{0, 0, 100, 60, kShortened}, {0, 100, 200, 67, kWhole}, {1, 50, 200, 64, kWhole}}},
        {"a lowered count shares a part without cutting",
         Track().control(0, 0, 55, 2).noteOn(0, 0, 60, 100).noteOn(0, 0, 64, 100).control(10, 0, 55, 1)
             .noteOn(10, 0, 67, 100).noteOff(10, 0, 60).noteOff(0, 0, 64).noteOff(0, 0, 67),
         {{0, 0, 30, 60, kWhole}, {1, 0, 20, 64, kWhole}, {1, 20, 30, 67, kWhole}}},
        {"a note still sounding ends with its part",
         Track().noteOn(0, 0, 60, 100).noteOff(100, 0, 60).noteOn(0, 0, 62, 100).control(300, 0, 1, 0),
         {{0, 0, 100, 60, kWhole}, {0, 100, 400, 62, kWhole}}},
        // The chord's lower notes get no voice: in no part, they are drawn dropped in the
        // channel's first lane, among its notes by their starts.
        {"the top line on one voice",
         Track().noteOn(0, 0, 60, 100).noteOn(0, 0, 64, 100).noteOn(0, 0, 67, 100).noteOn(240, 0, 71, 100)
             .noteOff(240, 0, 60).noteOff(0, 0, 64).noteOff(0, 0, 67).noteOff(0, 0, 71),
         {{0, 0, 240, 67, kShortened}, {0, 0, 0, 60, kDropped}, {0, 0, 0, 64, kDropped}, {0, 240, 480, 71, kWhole}},
         KeepRule::Top},
    };
    for (const Case& c : cases) EXPECT_EQ(bars(c.track, c.rule), c.bars) << c.what;
}

TEST(SongFacts, TimeSignaturesNamesAndPrograms) {
    using test::operator+;
    // A conductor track in 4/4 then 3/4 from bar 2 (at 96 ticks a quarter), a named piano
    // track on channel 1, an unnamed one on channel 3 with a program, and a named drum track.
    const Track conductor = Track().meta(0, 0x58, {4, 2, 24, 8}).meta(384, 0x58, {3, 2, 24, 8}).meta(0, 0x58, {6, 9, 0, 0});
    const Track piano = Track().meta(0, 0x03, {' ', 'M', 'e', 'l', 'o', 'd', 'y', 0}).program(0, 0, 0).noteOn(0, 0, 60, 90)
                            .program(10, 0, 40);
    const Track strings = Track().program(0, 2, 48).noteOn(0, 2, 60, 90);
    const Track drums = Track().meta(0, 0x03, {'K', 'i', 't'}).noteOn(0, 9, 36, 90);
    const SongFacts facts = songFacts(test::smf({conductor, piano, strings, drums}, 96));
    ASSERT_EQ(facts.meters.size(), 2u);  // a denominator of 2^9 says nothing
    EXPECT_EQ(facts.meters[0].time, 0u);
    EXPECT_EQ(facts.meters[1].time, 1920u);
    EXPECT_EQ(facts.meters[1].numerator, 3u);
    EXPECT_EQ(facts.meters[1].denominator, 4u);
    EXPECT_EQ(facts.names[0], "Melody");
    EXPECT_EQ(facts.names[2], "");
    EXPECT_EQ(facts.names[9], "Kit");
    EXPECT_EQ(facts.programs[0], 0);
    EXPECT_EQ(facts.programs[2], 48);
    EXPECT_EQ(facts.programs[1], -1);
    EXPECT_TRUE(songFacts(test::Bytes{'M', 'T'}).meters.empty());

    // The last chunk says it runs on past the file's end, as many files do: its events are
    // still read, as the conversion reads them.
    test::Bytes longer = test::smf({conductor, piano, strings, drums}, 96);
    std::size_t last = 0;
    for (std::size_t i = 0; i + 4 <= longer.size(); ++i) {
        if (longer[i] == 'M' && longer[i + 1] == 'T' && longer[i + 2] == 'r' && longer[i + 3] == 'k') last = i;
    }
    longer[last + 6] += 1;  // the length's third byte: 256 bytes more than there are
    const SongFacts read = songFacts(longer);
    EXPECT_EQ(read.names, facts.names);
    EXPECT_EQ(read.programs, facts.programs);
    ASSERT_EQ(read.meters.size(), facts.meters.size());
}

// The facts gathered as a conversion decodes the tracks merged by time are those of walking
// the tracks one after another: a later track's program change or name that comes earlier
// in time loses to an earlier track's, and time signatures at one time keep the tracks'
// order.
TEST(SongFacts, FoundInTheConversionsOwnPass) {
    const auto factsOfConversion = [](const test::Bytes& image, std::uint64_t routeBeforeCheckingFrom = ConversionOptions::kNever) {
        SongFactsObserver seen;
        ConversionOptions options;
        options.trackObserver = &seen;
        options.routeBeforeCheckingFrom = routeBeforeCheckingFrom;
        const auto converted = convert(image, options);
        EXPECT_TRUE(std::holds_alternative<Document>(converted));
        return seen.facts();
    };
    const auto expectSame = [](const SongFacts& found, const SongFacts& walked, const std::string& what) {
        EXPECT_EQ(found.names, walked.names) << what;
        EXPECT_EQ(found.programs, walked.programs) << what;
        ASSERT_EQ(found.meters.size(), walked.meters.size()) << what;
        for (std::size_t i = 0; i < found.meters.size(); ++i) {
            EXPECT_EQ(found.meters[i].time, walked.meters[i].time) << what;
            EXPECT_EQ(found.meters[i].numerator, walked.meters[i].numerator) << what;
            EXPECT_EQ(found.meters[i].denominator, walked.meters[i].denominator) << what;
        }
    };
    // Track 2's program and name on channel 1 come first in time; track 1's win.
    const Track first = Track().noteOn(200, 0, 60, 90).meta(0, 0x03, {'L', 'e', 'a', 'd'}).program(0, 0, 10)
                            .meta(0, 0x58, {3, 2, 24, 8});
    const Track second = Track().meta(0, 0x03, {'E', 'c', 'h', 'o'}).program(0, 0, 20).noteOn(0, 0, 64, 90)
                             .meta(200, 0x58, {6, 3, 24, 8});
    const test::Bytes interleaved = test::smf({first, second}, 96);
    const SongFacts found = factsOfConversion(interleaved);
    EXPECT_EQ(found.names[0], "Lead");
    EXPECT_EQ(found.programs[0], 10);
    ASSERT_EQ(found.meters.size(), 2u);
    EXPECT_EQ(found.meters[0].numerator, 3u);  // the same time: the first track's first
    expectSame(found, songFacts(interleaved), "two tracks on one channel");

    std::mt19937 random(4242);
    int restarted = 0;  // damaged songs that the reader still takes
    const auto below = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    for (int song = 0; song < 200; ++song) {
        std::vector<Track> tracks(static_cast<std::size_t>(1 + below(6)));
        for (Track& track : tracks) {
            for (int event = below(12); event > 0; --event) {
                const auto delta = static_cast<std::uint32_t>(below(3) * 48);
                const int channel = below(4);
                switch (below(6)) {
                case 0: track.program(delta, channel, below(128)); break;
                case 1: track.meta(delta, 0x03, {static_cast<std::uint8_t>(' ' + below(3)), 'x'}); break;
                case 2: track.meta(delta, 0x58, {static_cast<std::uint8_t>(below(5)), static_cast<std::uint8_t>(below(8)), 24, 8}); break;
                default: track.noteOn(delta, channel, 60 + below(12), 90).noteOff(48, channel, 60); break;
                }
            }
        }
        const test::Bytes image = test::smf(tracks, static_cast<std::uint16_t>(96 * (1 + below(3))));
        expectSame(factsOfConversion(image), songFacts(image), "song " + std::to_string(song));
        // The last chunk's length changed a little: routed before the check, the conversion
        // finds that track ending elsewhere than its length says, once the others are merged,
        // and starts again checked; what the observer saw of the first decoding is forgotten.
        test::Bytes damaged = image;
        std::size_t last = 0;
        for (std::size_t i = 0; i + 4 <= damaged.size(); ++i) {
            if (damaged[i] == 'M' && damaged[i + 1] == 'T' && damaged[i + 2] == 'r' && damaged[i + 3] == 'k') last = i;
        }
        damaged[last + 7] = static_cast<std::uint8_t>(damaged[last + 7] - 1 - below(3));
        if (!std::holds_alternative<SongLayout>(SMFIO::scan(damaged, 480))) continue;
        ++restarted;
        expectSame(factsOfConversion(damaged, 0), songFacts(damaged), "damaged song " + std::to_string(song));
    }
    EXPECT_GT(restarted, 20);
}

TEST(DocumentLines, StartsAndTheLongestLine) {
    struct Case {
        const char* text;
        std::vector<std::uint32_t> starts;
        std::uint32_t longest;
    };
    const Case cases[] = {
        {"", {0}, 0},
        {"#REV;", {0, 5}, 5},
        {"#REV;\n", {0, 6}, 6},
        {"a\nbbb\n\ncc", {0, 2, 6, 7, 9}, 4},
        {"\n\n", {0, 1, 2}, 1},
    };
    for (const Case& c : cases) {
        const DocumentLines lines = documentLines(c.text);
        EXPECT_EQ(lines.starts, c.starts) << c.text;
        EXPECT_EQ(lines.longest, c.longest) << c.text;
    }
}

}  // namespace
}  // namespace mmlify
