// The tempo is never lost: channel 1's first part carries the tempo changes and is written
// whenever it holds one; under --tempo first they go to the first part written instead, so
// that they never take a part of their own.
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "Converting.h"
#include "SmfBuilder.h"
#include "pipeline/TempoCarrier.h"

namespace mmlify {
namespace {

using test::Track;

// The document as the command line writes it: under --tempo first, with the carrying part
// found first.
std::string converted(const test::Bytes& image, bool tempoFirst) {
    // The checks here are EXPECT because ASSERT needs a function that returns void. If no settings
    // come back, std::get throws, which also fails the test.
    Settings settings;
    settings.tempoFirst = tempoFirst;
    // Called in both modes, so the plain conversion also depends on it returning usable settings.
    auto carried = withTempoCarrier(image, settings);
    EXPECT_TRUE(std::holds_alternative<Settings>(carried));
    const test::Outcome outcome = test::convertImage(image, std::get<Settings>(carried));
    EXPECT_FALSE(outcome.error);
    return outcome.text;
}

// Each case gives one song and the whole document expected in either mode, so an extra or missing
// part shows up as well as a misplaced tempo. The builder counts channels from 0 and the document
// from 1: a note on channel 1 here appears under ch:2.
TEST(Tempo, ChannelOneCarriesItOrTheFirstPartWritten) {
    struct Case {
        const char* what;
        std::vector<Track> tracks;
        const char* plain;       // without --tempo first
        const char* firstPart;   // with it
    };
    // At 480 ticks a quarter, 500000 microseconds is t120, as 60000000 / 500000 = 120; likewise
    // 400000 is t150 and 300000 is t200. A tempo change splits the note it falls in: at tick 960
    // of a 1920-tick note it gives c2&t150c2. With two voices the change at 240 cuts both quarters
    // into tied eighths in plain mode, but with the tempo in the first part only, the second keeps
    // its e4 whole. In the last case note 60 never gets a note off, and the expected text has no
    // first part for channel 4.
    const Case cases[] = {
        {"one tempo and no notes on channel 1: its part holds rests and the tempo",
         {Track().tempo(0, 500000), Track().noteOn(0, 1, 60, 100).noteOff(480, 1, 60).noteOn(0, 1, 62, 100).noteOff(480, 1, 62)},
         "#REV;\n//=== Channel 1 =====================\n// ch:1 pt:1\nt120r2;\n"
         "//=== Channel 2 =====================\n// ch:2 pt:1\no5c4d4;\n",
         "#REV;\n//=== Channel 2 =====================\n// ch:2 pt:1\nt120o5c4d4;\n"},
        {"two tempos and no notes on channel 1: written as before; moved, the note is tied around them",
         {Track().tempo(0, 500000).tempo(960, 400000), Track().noteOn(0, 1, 60, 100).noteOff(1920, 1, 60)},
         "#REV;\n//=== Channel 1 =====================\n// ch:1 pt:1\nt120r2t150r2\n;\n"
         "//=== Channel 2 =====================\n// ch:2 pt:1\no5c1\n;\n",
         "#REV;\n//=== Channel 2 =====================\n// ch:2 pt:1\nt120o5c2&t150c2\n;\n"},
        {"channel 1 plays: the same bytes either way",
         {Track().tempo(0, 500000), Track().noteOn(0, 0, 60, 100).noteOff(480, 0, 60)},
         "#REV;\n//=== Channel 1 =====================\n// ch:1 pt:1\nt120o5c4;\n",
         "#REV;\n//=== Channel 1 =====================\n// ch:1 pt:1\nt120o5c4;\n"},
        {"channel 1 with two voices: every voice, or its first part only",
         {Track().tempo(0, 500000).tempo(240, 300000),
          Track().control(0, 0, 55, 2).noteOn(0, 0, 60, 100).noteOn(0, 0, 64, 100).noteOff(480, 0, 60).noteOff(0, 0, 64)},
         "#REV;\n//=== Channel 1 =====================\n// ch:1 pt:1\nt120o5c8&t200c8;\n// ch:1 pt:2\no5e8&t200e8;\n",
         "#REV;\n//=== Channel 1 =====================\n// ch:1 pt:1\nt120o5c8&t200c8;\n// ch:1 pt:2\no5e4;\n"},
        {"a tempo and nothing else: channel 1's part carries it",
         {Track().tempo(0, 600000)},
         "#REV;\n//=== Channel 1 =====================\n// ch:1 pt:1\nt100;\n",
         "#REV;\n//=== Channel 1 =====================\n// ch:1 pt:1\nt100;\n"},
        {"no tempo at all: nothing changes",
         {Track().noteOn(0, 2, 60, 100).noteOff(480, 2, 60)},
         "#REV;\n//=== Channel 3 =====================\n// ch:3 pt:1\no5c4;\n",
         "#REV;\n//=== Channel 3 =====================\n// ch:3 pt:1\no5c4;\n"},
        {"the first part written is a channel's second: it takes the tempo, and no part is added",
         {Track().tempo(0, 500000),
          Track().control(0, 3, 55, 2).noteOn(0, 3, 60, 100).noteOn(0, 3, 64, 100).noteOff(480, 3, 64)},
         "#REV;\n//=== Channel 1 =====================\n// ch:1 pt:1\nt120r4;\n"
         "//=== Channel 4 =====================\n// ch:4 pt:2\no5e4;\n",
         "#REV;\n//=== Channel 4 =====================\n// ch:4 pt:2\nt120o5e4;\n"},
    };
    // One image serves both conversions, so any difference between the two texts comes from the
    // setting alone. Mismatches do not stop the loop, and the case's description tells which song
    // failed.
    for (const Case& c : cases) {
        const test::Bytes image = test::smf(c.tracks);
        EXPECT_EQ(converted(image, false), c.plain) << c.what;
        EXPECT_EQ(converted(image, true), c.firstPart) << c.what;
    }
}

}  // namespace
}  // namespace mmlify
