// Leaving channels out: their parts are not written and everything else keeps its bytes;
// channel 1's first part still carries the tempo changes and the loop markers, alone.
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "Converting.h"
#include "SmfBuilder.h"
#include "pipeline/CommandLine.h"
#include "pipeline/TempoCarrier.h"

namespace mmlify {
namespace {

using test::Track;

// Drops the blocks of the channels in `left` from a document (one block a channel).
std::string without(const std::string& document, const std::vector<int>& left) {
    std::string kept;
    bool skipping = false;
    for (std::size_t at = 0; at < document.size();) {
        const std::size_t end = document.find('\n', at) + 1;
        const std::string line = document.substr(at, end - at);
        if (line.starts_with("//=== Channel ")) {
            skipping = false;
            for (const int channel : left) skipping |= line == "//=== Channel " + std::to_string(channel) + " =====================\n";
        }
        if (!skipping) kept += line;
        at = end;
    }
    return kept;
}

TEST(Omit, LeftOutChannelsAreNotWrittenAndTheRestKeepsItsBytes) {
    // Channel 1 plays under a tempo change and a loop marker; channels 2 and 3 play too.
    const std::vector<Track> song = {
        Track().tempo(0, 500000).control(960, 0, 56, 0).tempo(480, 400000),
        Track().program(0, 0, 5).noteOn(0, 0, 60, 100).noteOff(1920, 0, 60).control(0, 0, 7, 90).noteOn(0, 0, 62, 100).noteOff(480, 0, 62),
        Track().noteOn(0, 1, 64, 100).noteOff(480, 1, 64).noteOn(480, 2, 67, 100).noteOff(480, 2, 67),
    };
    const test::Bytes image = test::smf(song);
    const std::string whole = test::convertImage(image).text;
    struct Case {
        std::uint16_t omitted;
        std::string expected;
    };
    const std::string tempoAlone = "#REV;\n//=== Channel 1 =====================\n// ch:1 pt:1\nt120r2 $ r4t150r2\n;\n";
    const Case cases[] = {
        {0, whole},
        {1 << 1, without(whole, {2})},
        {(1 << 1) | (1 << 2), without(whole, {2, 3})},
        // Channel 1 left out: its first part holds the tempo changes, the loop marker and
        // rests, and nothing else (no program, no notes).
        {1 << 0, tempoAlone + without(whole, {1}).substr(6)},
        {0xFFFF, tempoAlone},
    };
    for (const Case& c : cases) {
        Settings settings;
        settings.omitted = c.omitted;
        EXPECT_EQ(test::convertImage(image, settings).text, c.expected) << c.omitted;
    }
    // The report still tells of every channel with notes, and says which are left out.
    Settings settings;
    settings.omitted = 1 << 1;
    const test::Outcome outcome = test::convertImage(image, settings);
    EXPECT_EQ(test::reportText(outcome.report),
              "ch:1 parts:1 notes:2 cut:0 needs:1\nch:2 parts:0 notes:1 cut:0 needs:1 omitted\n"
              "ch:3 parts:1 notes:1 cut:0 needs:1\n");
    // Without a tempo change, channel 1 left out writes nothing at all.
    settings.omitted = 1 << 0;
    const test::Bytes untimed = test::smf({Track().noteOn(0, 0, 60, 100).noteOff(480, 0, 60).noteOn(0, 1, 62, 100).noteOff(480, 1, 62)});
    EXPECT_EQ(test::convertImage(untimed, settings).text, "#REV;\n//=== Channel 2 =====================\n// ch:2 pt:1\nr4o5d4;\n");
    // Under --tempo first the tempo goes to the first part of the channels written.
    settings.tempoFirst = true;
    const test::Bytes timed = test::smf({Track().tempo(0, 500000), Track().noteOn(0, 0, 60, 100).noteOff(480, 0, 60).noteOn(0, 1, 62, 100).noteOff(480, 1, 62)});
    EXPECT_EQ(test::convertImage(timed, std::get<Settings>(withTempoCarrier(timed, settings))).text,
              "#REV;\n//=== Channel 2 =====================\n// ch:2 pt:1\nt120r4o5d4;\n");
}

TEST(Omit, ListsOfChannels) {
    struct Case {
        const char* text;
        bool valid;
        std::uint16_t channels;
    };
    const Case cases[] = {
        {"1", true, 1}, {"16", true, 1 << 15}, {"2,10,2", true, (1 << 1) | (1 << 9)},
        {"0", false, 0}, {"17", false, 0}, {"", false, 0}, {"1,", false, 0}, {",1", false, 0}, {"1 2", false, 0},
        {"x", false, 0}, {"1=2", false, 0},
    };
    for (const Case& c : cases) {
        std::uint16_t channels = 0;
        EXPECT_EQ(readChannels(c.text, channels), c.valid) << c.text;
        if (c.valid) {
            EXPECT_EQ(channels, c.channels) << c.text;
        }
    }
}

}  // namespace
}  // namespace mmlify
