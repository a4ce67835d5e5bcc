// --grid moves every event to the grid as -q does, but a note that -q would shrink to
// nothing ends one unit after its start, so that a short hit on the beat is kept.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <variant>
#include <vector>

#include "Converting.h"
#include "RandomSongs.h"
#include "SmfBuilder.h"
#include "mml/MmlReader.h"

namespace mmlify {
namespace {

using test::Track;

// Converts the same song with -q and with --grid and compares the results, first as exact text for
// small songs, then by reading the MML of generated songs back. This helper makes the settings for
// the table. The grid flag is set on top of quantize, not in place of it, and the unit is a whole
// note of 1920 ticks divided by n, so 16 gives 120 ticks and 8 gives 240. The generated songs set
// the same three fields over random settings.
Settings onGrid(int n, bool grid) {
    Settings settings;
    settings.quantize = true;
    settings.grid = grid;
    settings.quantizeUnit = static_cast<std::int32_t>(1920 / n);
    return settings;
}

TEST(Grid, ShortNotesKeepOneUnit) {
    struct Case {
        const char* what;
        Track track;
        int n;
        const char* quantized;  // -q n
        const char* grid;       // --grid n
    };
    // In the first song the third hit goes down at 953 and up at 961. Both round to 960 in units
    // of 120, so -q leaves it no length, while --grid ends it at 1080 and writes c16. In the grace
    // note song 470 and 490 both round to 480, where the next note starts too; on one voice the
    // extra unit cannot save the earlier note. In the last song 5 and 705 round to 0 and 720 in
    // units of 240, a dotted quarter either way.
    const Case cases[] = {
        {"drum hits of a few ticks, on the beat and a few ticks late",
         Track().noteOn(0, 9, 36, 100).noteOff(10, 9, 36).noteOn(470, 9, 38, 100).noteOff(10, 9, 38).noteOn(463, 9, 36, 100).noteOff(8, 9, 36),
         16, "//=== Channel 10 =====================\n// ch:10 pt:1\nr4r4;\n",
         "//=== Channel 10 =====================\n// ch:10 pt:1\no3c16r8.d16r8.c16;\n"},
        {"notes on the grid do not move",
         Track().noteOn(0, 0, 60, 100).noteOff(480, 0, 60).noteOn(0, 0, 62, 100).noteOff(240, 0, 62), 16,
         "//=== Channel 1 =====================\n// ch:1 pt:1\no5c4d8;\n",
         "//=== Channel 1 =====================\n// ch:1 pt:1\no5c4d8;\n"},
        {"a grace note just before a note on one voice: both start on the beat, and the later keeps it",
         Track().noteOn(470, 0, 62, 100).noteOff(20, 0, 62).noteOn(0, 0, 60, 100).noteOff(480, 0, 60), 16,
         "//=== Channel 1 =====================\n// ch:1 pt:1\nr4o5c4;\n",
         "//=== Channel 1 =====================\n// ch:1 pt:1\nr4o5c4;\n"},
        {"a note that ends later keeps its end",
         Track().noteOn(5, 0, 60, 100).noteOff(700, 0, 60), 8,
         "//=== Channel 1 =====================\n// ch:1 pt:1\no5c4.;\n",
         "//=== Channel 1 =====================\n// ch:1 pt:1\no5c4.;\n"},
    };
    for (const Case& c : cases) {
        const test::Bytes image = test::smf({c.track});
        // The table leaves out the first line, which is the same in all these documents, and it is
        // put back here.
        EXPECT_EQ(test::convertImage(image, onGrid(c.n, false)).text, std::string("#REV;\n") + c.quantized) << c.what;
        EXPECT_EQ(test::convertImage(image, onGrid(c.n, true)).text, std::string("#REV;\n") + c.grid) << c.what;
    }
}

// On generated songs, every note the grid's document writes starts and ends on the grid, and
// it writes at least the notes that -q's document writes.
TEST(Grid, NotesLieOnTheGridAndNoneIsLostThatQuantizingKeeps) {
    std::mt19937 random(192);
    for (int song = 0; song < 100; ++song) {
        const test::Bytes image = test::randomFile(random, 150);
        // Each of these divides 1920 evenly, giving units of 480, 240, 160, 120, 80 and 60 ticks.
        const int n = std::vector<int>{4, 8, 12, 16, 24, 32}[song % 6];
        Settings grid = test::randomSettings(random);
        grid.quantize = grid.grid = true;
        grid.quantizeUnit = 1920 / n;
        // A copy that differs in the grid flag alone, so that any difference in the notes comes
        // from it.
        Settings quantized = grid;
        quantized.grid = false;
        const test::Outcome onGrid = test::convertImage(image, grid), plain = test::convertImage(image, quantized);
        // Both ways must accept or reject the same songs, so testing one error below is enough to
        // skip both.
        ASSERT_EQ(onGrid.error.has_value(), plain.error.has_value());
        if (onGrid.error) continue;
        const MmlReading gridReading = readMml(onGrid.text), plainReading = readMml(plain.text);
        ASSERT_TRUE(std::holds_alternative<MmlDocument>(gridReading)) << song;
        std::size_t gridNotes = 0, plainNotes = 0;
        for (const MmlPart& part : std::get<MmlDocument>(gridReading).parts) {
            for (const MmlNote& note : part.notes) {
                EXPECT_EQ(note.start % static_cast<std::uint64_t>(grid.quantizeUnit), 0u) << song;
                // The end is checked as well as the start, since a note kept by the extra unit
                // must still end on the grid.
                EXPECT_EQ(note.end() % static_cast<std::uint64_t>(grid.quantizeUnit), 0u) << song;
            }
            gridNotes += part.notes.size();
        }
        for (const MmlPart& part : std::get<MmlDocument>(plainReading).parts) plainNotes += part.notes.size();
        // Totals over all parts are compared, so a note may land in another part. The grid may
        // keep more notes, as in the drum song above with 3 against 0, but not fewer.
        EXPECT_GE(gridNotes, plainNotes) << song;
    }
}

}  // namespace
}  // namespace mmlify
