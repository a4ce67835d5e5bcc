// The grid --report suggests for a song, and what it costs: every candidate tried the long
// way agrees with the rule taken in one pass and routed only where needed.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <variant>
#include <vector>

#include "Converting.h"
#include "driver/ThreadedRouting.h"
#include "RandomSongs.h"
#include "SmfBuilder.h"
#include "mml/MmlReader.h"
#include "pipeline/EventStream.h"
#include "pipeline/GridReport.h"
#include "pipeline/NoteStarts.h"
#include "pipeline/TempoCarrier.h"
#include "smf/SMFIO.h"

namespace mmlify {
namespace {

using test::Track;

// The notes a document writes, as the MML reader reads them, and its short length values
// counted one by one from the lengths the writer may spell.
std::uint64_t readNotes(const std::string& text) {
    const MmlReading reading = readMml(text);
    if (!std::holds_alternative<MmlDocument>(reading)) return UINT64_MAX;
    std::uint64_t notes = 0;
    for (const MmlPart& part : std::get<MmlDocument>(reading).parts) notes += part.notes.size();
    return notes;
}

std::string documentOf(const test::Bytes& image, Settings settings) {
    settings = std::get<Settings>(withTempoCarrier(image, settings));
    return test::convertImage(image, settings).text;
}

TEST(GridReport, CountsTheNotesAndShortValuesOfAText) {
    struct Case {
        std::string text;
        std::uint64_t notes, shortValues;
    };
    const Case cases[] = {
        {"#REV;\n// ch:1 pt:1\no5c4d8.e16^128r128^480;\n", 3, 3},
        // Tied across a command, one note; a new pitch after the tie is another.
        {"// ch:1 pt:1\no5a16&t120a16a16&t150>a16r32.r64.c+64c+64&@3c64;\n", 6, 4},
        // "#REV;" makes ">" an octave up; the tie then meets the same pitch again.
        {"#REV;\n// ch:1 pt:1\no5a4&><a4&o5a4;\n", 1, 0},
        {"// ch:1 pt:1\no5a4&o6>a4;\n", 1, 0},
        {"// ch:1 pt:1\nq8%6o5c1^1920^960^480;\n", 1, 3},
    };
    for (const Case& c : cases) {
        const TextNotes counted = countTextNotes({c.text});
        EXPECT_EQ(counted.notes, c.notes) << c.text;
        EXPECT_EQ(counted.shortValues, c.shortValues) << c.text;
        EXPECT_EQ(counted.notes, readNotes(c.text)) << c.text;
    }
    // The pieces of a document may break a line anywhere, a heading's too.
    const std::string text = "#REV;\n// ch:1 pt:1\no5c4&t1c4d4;\n// ch:2 pt:1\nr4e4;\n";
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
        const TextNotes counted = countTextNotes({std::string_view(text).substr(0, cut), std::string_view(text).substr(cut)});
        EXPECT_EQ(counted.notes, 3u) << cut;
    }
    // On generated songs with every switch, the count is the reader's.
    std::mt19937 random(29);
    for (int song = 0; song < 60; ++song) {
        const test::Bytes image = test::randomFile(random, 300);
        Settings settings = test::randomSettings(random);
        settings.tidy = song % 3 == 0;
        const test::Outcome outcome = test::convertImage(image, settings);
        if (outcome.error) continue;
        const std::string text = outcome.text + "\n";
        EXPECT_EQ(countTextNotes({text}).notes, readNotes(text)) << "song " << song << "\n" << text;
    }
}

TEST(GridReport, ThePartsCountWhatTheirTextReads) {
    // The count the parts keep while they spell is the one read from the document's text,
    // with every switch that changes the spelling, channels left out, the tempo carried by
    // the first part, and the parts shared out among threads.
    std::mt19937 random(31);
    const ThreadedRouting threaded(0);
    for (int song = 0; song < 80; ++song) {
        const test::Bytes image = test::randomFile(random, 300);
        Settings settings = test::randomSettings(random);
        settings.tidy = song % 3 == 0;
        settings.grid = settings.quantize && song % 2 == 0;
        settings.tempoFirst = song % 5 == 1;
        if (song % 4 == 2) settings.omitted = static_cast<std::uint16_t>(random() & 0xFFFF);
        const auto carried = withTempoCarrier(image, settings);
        if (!std::holds_alternative<Settings>(carried)) continue;
        ConversionOptions options;
        options.settings = std::get<Settings>(carried);
        options.countNotes = true;
        if (song % 2 == 1) options.routing = &threaded;
        const auto converted = convert(image, options);
        ASSERT_TRUE(std::holds_alternative<Document>(converted)) << "song " << song;
        const Document& document = std::get<Document>(converted);
        const TextNotes read = countTextNotes(document.pieces());
        EXPECT_EQ(document.notes().notes, read.notes) << "song " << song << "\n" << test::joined(document.pieces());
        EXPECT_EQ(document.notes().shortValues, read.shortValues) << "song " << song;
    }
}

// The moves of every candidate, the plain way: each note's start put on the grid as the
// stream quantizes it.
GridMoves movesTheLongWay(const test::Bytes& image) {
    GridMoves moves;
    const auto layout = std::get<SongLayout>(SMFIO::scan(image, 480));
    EventStream events(image, layout, Settings{}, false);
    for (Event event; events.next(event);) {
        if ((event.status & 0xF0) != Status::kNoteOn || event.data2 == 0) continue;
        for (std::size_t i = 0; i < kGridCandidates.size(); ++i) {
            const std::uint32_t to = quantizeTime(event.time, 1920 / static_cast<std::uint32_t>(kGridCandidates[i]));
            const std::uint64_t by = to > event.time ? to - event.time : event.time - to;
            moves.moved[i] += by != 0;
            moves.largest[i] = std::max(moves.largest[i], by);
        }
    }
    return moves;
}

void expectSameMoves(const GridMoves& moves, const GridMoves& expected, const std::string& what) {
    for (std::size_t i = 0; i < kGridCandidates.size(); ++i) {
        EXPECT_EQ(moves.moved[i], expected.moved[i]) << what << " grid " << kGridCandidates[i];
        EXPECT_EQ(moves.largest[i], expected.largest[i]) << what << " grid " << kGridCandidates[i];
    }
}

// Notes in the last whole note of time, where rounding up would pass the largest time and
// is not done, up to one at the largest time itself; one just before them.
test::Bytes lateNotes() {
    constexpr std::uint32_t kLongestDelta = 0x0FFFFFFF;
    Track track;
    for (int i = 0; i < 15; ++i) track.control(kLongestDelta, 0, 7, 100);
    const std::uint32_t left = UINT32_MAX - 15 * kLongestDelta;  // to the largest time
    std::vector<std::uint32_t> times = {left - 2019};
    for (std::uint32_t time = left - 1919; time < left; time += 137) times.push_back(time);
    times.push_back(left - 1);
    times.push_back(left);
    std::uint32_t now = 0;
    for (const std::uint32_t time : times) {
        if (now != 0) track.noteOff(time - now, 0, 60);
        track.noteOn(now == 0 ? time : 0, 0, 60, 100);
        now = time;
    }
    track.noteOff(0, 0, 60).endOfTrack();
    return test::smf({track});
}

TEST(GridReport, MeasuresHowFarEachGridMovesTheStarts) {
    std::vector<test::Bytes> songs = {lateNotes()};
    std::mt19937 random(41);
    for (int song = 0; song < 30; ++song) songs.push_back(test::randomFile(random, 200));
    for (std::size_t song = 0; song < songs.size(); ++song) {
        const auto measured = measureGridMoves(songs[song]);
        if (!std::holds_alternative<GridMoves>(measured)) continue;
        expectSameMoves(std::get<GridMoves>(measured), movesTheLongWay(songs[song]), "song " + std::to_string(song));
    }
    // The late notes are read, and some of them would round past the largest time.
    const auto late = measureGridMoves(songs[0]);
    ASSERT_TRUE(std::holds_alternative<GridMoves>(late));
    EXPECT_GT(std::get<GridMoves>(late).moved[0], 0u);
}

TEST(GridReport, TheStartsCountedWhileConvertingAreThoseOfAPassOfTheirOwn) {
    // However the conversion routes, and when it starts over checked first (a sound file
    // whose rests pass what routing unchecked may write), with its own -q or --grid.
    std::vector<test::Bytes> songs = {lateNotes()};
    {
        Track voices;
        for (int channel = 0; channel < 4; ++channel) voices.control(0, channel, 55, 127);
        for (int i = 0; i < 3; ++i) voices.control(1, 0, 56, 0);
        voices.noteOn(3, 0, 60, 90).noteOff(7, 0, 60).control(1 << 16, 0, 56, 0).noteOn(5, 0, 64, 90);
        voices.noteOff(1, 0, 64).endOfTrack();
        songs.push_back(test::smf({voices}, 1));
    }
    std::mt19937 random(43);
    for (int song = 0; song < 24; ++song) songs.push_back(test::randomFile(random, 300));
    const ThreadedRouting threaded(0);
    for (std::size_t song = 0; song < songs.size(); ++song) {
        const auto measured = measureGridMoves(songs[song]);
        Settings settings = test::randomSettings(random);
        settings.grid = settings.quantize && song % 2 == 0;
        for (int way = 0; way < 4; ++way) {
            ConversionOptions options;
            options.settings = settings;
            if (way & 1) options.routing = &threaded;
            if (way & 2) options.routeBeforeCheckingFrom = 0;
            NoteStarts starts;
            starts.add(Event{7, 0, Status::kNoteOn, 60, 100});  // what an earlier conversion left
            options.noteStarts = &starts;
            const auto converted = convert(songs[song], options);
            ASSERT_EQ(converted.index() == 0, measured.index() == 0) << "song " << song;
            if (!std::holds_alternative<GridMoves>(measured)) continue;
            expectSameMoves(movesOf(starts), std::get<GridMoves>(measured),
                            "song " + std::to_string(song) + " way " + std::to_string(way));
        }
    }
}

// Every candidate's cost, the long way: each document converted and read.
std::vector<GridCost> everyCostLongWay(const test::Bytes& image, const Settings& settings) {
    Settings plain = settings;
    plain.quantize = plain.grid = false;
    const std::uint64_t plainNotes = readNotes(documentOf(image, plain) + "\n");
    const auto layout = std::get<SongLayout>(SMFIO::scan(image, 480));
    std::vector<std::uint32_t> starts;
    EventStream events(image, layout, Settings{}, false);
    for (Event event; events.next(event);) {
        if ((event.status & 0xF0) == Status::kNoteOn && event.data2 != 0) starts.push_back(event.time);
    }
    std::vector<GridCost> costs;
    for (const int grid : kGridCandidates) {
        const std::uint32_t unit = 1920 / static_cast<std::uint32_t>(grid);
        GridCost cost{grid, 0, 0, 0, 0};
        for (const std::uint32_t start : starts) {
            const std::uint32_t to = (start % unit) * 2 < unit ? start - start % unit : start + (unit - start % unit);
            const std::uint32_t by = to > start ? to - start : start - to;
            cost.moved += by != 0;
            cost.largest = std::max<std::uint64_t>(cost.largest, by);
        }
        Settings onGrid = plain;
        onGrid.quantize = onGrid.grid = true;
        onGrid.quantizeUnit = static_cast<std::int32_t>(unit);
        const std::string text = documentOf(image, onGrid) + "\n";
        const std::uint64_t notes = readNotes(text);
        cost.lost = plainNotes > notes ? plainNotes - notes : 0;
        cost.shortValues = countTextNotes({text}).shortValues;
        costs.push_back(cost);
    }
    return costs;
}

// The rule, the long way.
GridCost longWay(const test::Bytes& image, const Settings& settings) {
    const std::vector<GridCost> costs = everyCostLongWay(image, settings);
    for (const GridCost& cost : costs) {
        if (cost.moved == 0) return cost;
    }
    for (const GridCost& cost : costs) {
        if (4 * cost.largest <= 1920 / static_cast<std::uint64_t>(cost.grid) && cost.lost == 0) return cost;
    }
    return {};
}

TEST(GridReport, SuggestsTheGridThatSuitsTheSong) {
    // Notes of `length` ticks on channel 1 at the given starts (one voice: two starts that
    // meet leave one note).
    const auto notesAt = [](const std::vector<std::uint32_t>& starts, std::uint32_t length) {
        Track track;
        std::vector<std::pair<std::uint32_t, int>> events;  // time, +pitch on / -pitch off
        int pitch = 60;
        for (const std::uint32_t start : starts) {
            events.push_back({start, pitch});
            events.push_back({start + length, -pitch});
            pitch = pitch == 72 ? 60 : pitch + 1;
        }
        std::stable_sort(events.begin(), events.end(), [](const auto& a, const auto& b) {
            return a.first < b.first || (a.first == b.first && a.second < b.second);
        });
        std::uint32_t now = 0;
        for (const auto& [time, note] : events) {
            if (note > 0) track.noteOn(time - now, 0, note, 100);
            else track.noteOff(time - now, 0, -note);
            now = time;
        }
        return test::smf({track});
    };
    const auto every = [](std::uint32_t step, int count, std::uint32_t offset = 0) {
        std::vector<std::uint32_t> starts;
        for (int i = 0; i < count; ++i) starts.push_back(offset + static_cast<std::uint32_t>(i) * step);
        return starts;
    };
    std::vector<std::uint32_t> late = every(240, 16);
    for (std::size_t i = 0; i < late.size(); ++i) late[i] += static_cast<std::uint32_t>(i % 3) * 4;
    const std::vector<std::uint32_t> swung = {0, 320, 480, 800, 960, 1280, 1440, 1760};
    const std::vector<std::uint32_t> dotted = {0, 360, 480, 840, 960, 1320, 1440, 1800};
    const std::vector<std::uint32_t> grace = {0, 460, 480, 960, 1440};
    std::vector<std::uint32_t> played;
    std::mt19937 random(7);
    for (int i = 0; i < 24; ++i) played.push_back(static_cast<std::uint32_t>(240 * i + std::uniform_int_distribution<int>(0, 200)(random)));
    struct Case {
        const char* name;
        test::Bytes image;
        std::string line;
    };
    const Case cases[] = {
        // Triplet lengths are short values unless --tidy spells them.
        {"16ths on the grid", notesAt(every(120, 16), 110), "grid: --grid 16 moved:0 largest:0 lost:0 short:0\n"},
        {"8ths a few ticks late", notesAt(late, 200), "grid: --grid 8 moved:10 largest:8 lost:0 short:0\n"},
        {"swung 8ths", notesAt(swung, 150), "grid: --grid 12 moved:0 largest:0 lost:0 short:24\n"},
        {"dotted rhythm", notesAt(dotted, 100), "grid: --grid 16 moved:0 largest:0 lost:0 short:0\n"},
        {"triplets", notesAt(every(160, 12), 150), "grid: --grid 12 moved:0 largest:0 lost:0 short:24\n"},
        {"a grace note", notesAt(grace, 20), "grid: --grid 96 moved:0 largest:0 lost:0 short:16\n"},
        {"drum hits of a few ticks", notesAt(every(240, 16), 8), "grid: --grid 8 moved:0 largest:0 lost:0 short:0\n"},
        {"a played performance", notesAt(played, 200), "grid: none\n"},
    };
    for (const Case& c : cases) {
        const auto suggested = suggestGrid(c.image, Settings{});
        ASSERT_TRUE(std::holds_alternative<GridCost>(suggested)) << c.name;
        EXPECT_EQ(gridLine(std::get<GridCost>(suggested)), c.line) << c.name;
        EXPECT_EQ(gridLine(longWay(c.image, Settings{})), c.line) << c.name;
    }
}

TEST(GridReport, TheRuleInOnePassIsTheLongWayOnGeneratedSongs) {
    std::mt19937 random(1229);
    for (int song = 0; song < 40; ++song) {
        const test::Bytes image = test::randomFile(random, 150);
        const Settings settings = test::randomSettings(random);
        const auto suggested = suggestGrid(image, settings);
        if (!std::holds_alternative<GridCost>(suggested)) continue;
        EXPECT_EQ(gridLine(std::get<GridCost>(suggested)), gridLine(longWay(image, settings))) << "song " << song;
        // And the chart of every grid, candidate by candidate.
        if (song % 4 != 0) continue;
        const auto every = everyGridCost(image, settings);
        ASSERT_TRUE(std::holds_alternative<std::vector<GridCost>>(every)) << "song " << song;
        const std::vector<GridCost> expected = everyCostLongWay(image, settings);
        ASSERT_EQ(std::get<std::vector<GridCost>>(every).size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(gridLine(std::get<std::vector<GridCost>>(every)[i]), gridLine(expected[i])) << "song " << song;
        }
    }
}

}  // namespace
}  // namespace mmlify
