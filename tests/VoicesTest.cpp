// Voice counts chosen from the command line, and the report of how each channel's notes
// fared: a start count is exactly a controller 55 before every event of the song, and the
// voices a channel "needs" are the fewest that cut none of its notes.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "BinaryRun.h"
#include "SmfBuilder.h"
#include "pipeline/CommandLine.h"
#include "Converting.h"

namespace mmlify {
namespace {

using test::Track;

using test::convertImage;
using Converted = test::Outcome;

// The settings with start voice counts for some channels (numbered from 1).
Settings startingWith(Settings settings, const std::vector<std::pair<int, int>>& voices) {
    // Pairs number channels from 1 while startVoices is indexed from 0, so {10, 3} sets
    // startVoices[9]. A pair that names a channel again overwrites the earlier one, and channels
    // not named keep what the settings passed in held.
    for (const auto& [channel, count] : voices) settings.startVoices[channel - 1] = static_cast<std::int16_t>(count);
    return settings;
}

// The same song with a first track that sets those voice counts before anything else.
test::Bytes withControllersFirst(const std::vector<Track>& tracks, const std::vector<std::pair<int, int>>& voices) {
    // The controllers must come in the first track and with delta 0: a song track may also have
    // notes at tick 0, and among events at one tick the earlier track's go first. Appended last
    // instead, they would take effect only after those notes had been routed.
    Track first;
    for (const auto& [channel, count] : voices) first.control(0, channel - 1, 55, count);
    std::vector<Track> all{first};
    all.insert(all.end(), tracks.begin(), tracks.end());
    return test::smf(all);
}

// Turns on the five switches named here and leaves the other settings, hold among them, at their
// defaults.
Settings allSwitches() {
    Settings settings;
    settings.velocity = settings.expression = settings.levelChange = settings.pitchBend = settings.panpot = true;
    return settings;
}

TEST(StartVoices, SameAsAControllerBeforeEveryEvent) {
    const Track chord = Track().noteOn(0, 0, 60, 100).noteOn(0, 0, 64, 90).noteOn(0, 0, 67, 80).noteOff(480, 0, 60)
                            .noteOff(0, 0, 64).noteOff(0, 0, 67).noteOn(0, 0, 62, 100).noteOff(480, 0, 62);
    // The notes follow one another, but their note-offs at 240, 480 and 720 fall while the pedal
    // is down, so they overlap as held notes. With the two voices of its case, the third note
    // finds both taken.
    const Track pedal = Track().control(0, 0, 64, 127).noteOn(0, 0, 48, 100).noteOff(240, 0, 48)
                            .noteOn(0, 0, 52, 100).noteOff(240, 0, 52).noteOn(0, 0, 55, 100).noteOff(240, 0, 55)
                            .control(0, 0, 64, 0).noteOn(240, 0, 60, 100).noteOff(480, 0, 60);
    // The count changes at 240 and 480 while earlier notes are still on, so the start count has to
    // give way to the file's own controllers just as an inserted one does. Notes 64, 67 and 74 get
    // no note-off in the file.
    const Track lowered = Track().program(0, 0, 5).noteOn(0, 0, 60, 100).noteOn(0, 0, 64, 100).noteOn(0, 0, 67, 100)
                              .control(240, 0, 55, 1).noteOn(0, 0, 72, 100).control(240, 0, 55, 4)
                              .noteOn(0, 0, 74, 100).noteOff(480, 0, 60).noteOff(0, 0, 72);
    const Track tempo = Track().tempo(0, 500000).tempo(960, 400000);
    const Track bends = Track().pitchBend(0, 0, 4096).control(0, 0, 7, 100).control(0, 0, 10, 20)
                            .noteOn(0, 0, 60, 100).control(240, 0, 56, 0).noteOff(240, 0, 60);
    // Track calls count channels from 0, the voice pairs from 1: channels 1 and 9 here are {2,
    // ...} and {10, ...} in the cases.
    const Track several = Track().noteOn(0, 1, 40, 100).noteOn(0, 1, 43, 100).noteOn(0, 9, 36, 100)
                              .noteOn(0, 9, 38, 100).noteOn(0, 9, 42, 100).noteOff(480, 1, 40).noteOff(0, 1, 43)
                              .noteOff(0, 9, 36).noteOff(0, 9, 38).noteOff(0, 9, 42);
    struct Case {
        const char* what;
        std::vector<Track> tracks;
        std::vector<std::pair<int, int>> voices;
    };
    // The counts include both ends of what readVoices takes, 0 and 255, and {16, 7} names a
    // channel that no track of its song uses.
    const Case cases[] = {
        {"chord", {chord}, {{1, 3}}},
        {"chord, too few", {chord}, {{1, 2}}},
        {"zero counts as one", {chord}, {{1, 0}}},
        {"pedal", {pedal}, {{1, 2}}},
        {"lowered and raised later in the file", {lowered}, {{1, 3}}},
        {"tempo goes to each voice of channel 1", {tempo, chord}, {{1, 4}}},
        {"tempo with notes elsewhere", {tempo, several}, {{1, 2}, {10, 3}}},
        {"several channels", {several, chord}, {{2, 2}, {10, 255}, {16, 7}}},
        {"commands reach each voice", {bends, chord}, {{1, 3}}},
    };
    for (const Case& c : cases) {
        // Runs each case with default settings and again with the switches on, as commands other
        // than notes must also come out alike in both forms.
        for (Settings settings : {Settings{}, allSwitches()}) {
            const Converted inserted = convertImage(withControllersFirst(c.tracks, c.voices), settings);
            const Converted started = convertImage(test::smf(c.tracks), startingWith(settings, c.voices));
            EXPECT_EQ(started.text, inserted.text) << c.what;
        }
    }
}

TEST(StartVoices, ReadFromTheCommandLine) {
    struct Case {
        std::string value;
        bool accepted;
        std::vector<std::pair<int, int>> voices;
    };
    // Besides malformed pairs, the refused values step just outside the ranges: channels 0 and 17,
    // count 256, and a channel number too large for 32 bits. A sign is refused even where the
    // number itself would be in range, as in +1=2.
    const Case cases[] = {
        {"1=3", true, {{1, 3}}},
        {"16=255,1=0", true, {{16, 255}, {1, 0}}},
        {"2=4,2=1", true, {{2, 1}}},  // later pairs win
        {"17=2", false, {}},           {"0=2", false, {}},  {"1=256", false, {}}, {"1=", false, {}},
        {"=3", false, {}},             {"1=2,", false, {}}, {"x", false, {}},     {"", false, {}},
        {"1=2,,3=4", false, {}},       {"1=-2", false, {}}, {"+1=2", false, {}},  {"1=2x", false, {}},
        {"99999999999=1", false, {}},
    };
    for (const Case& c : cases) {
        Settings settings;
        const bool accepted = readVoices(c.value.c_str(), settings.startVoices);
        EXPECT_EQ(accepted, c.accepted) << c.value;
        // After a refusal the array is not looked at, so this test promises nothing about what a
        // refused value leaves in it.
        if (accepted) {
            // Compares the whole array, so a channel the value does not name must still hold its
            // default.
            EXPECT_EQ(settings.startVoices, startingWith(Settings{}, c.voices).startVoices) << c.value;
        }
    }
}

TEST(VoiceReport, CountsNotesCutsAndNeeds) {
    // Three notes at once on a channel of one voice, then of two.
    const Track three = Track().noteOn(0, 0, 60, 100).noteOn(0, 0, 64, 100).noteOn(0, 0, 67, 100)
                            .noteOff(480, 0, 60).noteOff(0, 0, 64).noteOff(0, 0, 67);
    // Two notes in a row under the pedal sound together until it comes up; a note-off
    // for a number sounding twice ends both.
    const Track pedal = Track().control(0, 1, 64, 1).noteOn(0, 1, 60, 100).noteOff(100, 1, 60)
                            .noteOn(0, 1, 62, 100).noteOff(100, 1, 62).control(0, 1, 64, 0)
                            .noteOn(0, 1, 50, 100).noteOn(0, 1, 50, 100).noteOff(100, 1, 50).noteOn(0, 1, 52, 100)
                            .noteOff(100, 1, 52);
    // The controller allows two voices, yet a single note fills one part, hence parts:1 below. It
    // also overrides a start count: the line stays the same when the last case gives this channel
    // nine voices.
    const Track steered = Track().control(0, 2, 55, 2).noteOn(0, 2, 60, 100).noteOff(10, 2, 60);
    // A pedal held down through a run: three notes sound together, one at a time without it.
    const Track held = Track().control(0, 3, 64, 127).noteOn(0, 3, 60, 100).noteOff(100, 3, 60)
                           .noteOn(0, 3, 62, 100).noteOff(100, 3, 62).noteOn(0, 3, 64, 100).noteOff(100, 3, 64);
    const std::vector<Track> tracks{three, pedal, steered, held};
    struct Case {
        const char* what;
        Settings settings;
        std::vector<std::string> lines;
    };
    Settings noHold;
    noHold.hold = false;
    // Channel 2 on one voice: under the pedal 62 cuts the held 60, and the second 50 cuts the
    // first, so cut:2. With the pedal ignored 60 has ended by then and just the repeated 50 cuts,
    // so cut:1. It needs two voices either way, so its line has no nohold; channel 4 needs 3 with
    // the pedal and 1 without, so its line ends in nohold:1.
    const Case cases[] = {
        {"as the file is", {}, {"ch:1 parts:1 notes:3 cut:2 needs:3", "ch:2 parts:1 notes:5 cut:2 needs:2",
                               "ch:3 parts:1 notes:1 cut:0 needs:1 steered", "ch:4 parts:1 notes:3 cut:2 needs:3 nohold:1"}},
        {"-h", noHold, {"ch:1 parts:1 notes:3 cut:2 needs:3", "ch:2 parts:1 notes:5 cut:1 needs:2",
                        "ch:3 parts:1 notes:1 cut:0 needs:1 steered", "ch:4 parts:1 notes:3 cut:0 needs:1"}},
        {"two voices", startingWith({}, {{1, 2}, {2, 2}, {3, 9}}),
         {"ch:1 parts:2 notes:3 cut:1 needs:3", "ch:2 parts:2 notes:5 cut:0 needs:2",
          "ch:3 parts:1 notes:1 cut:0 needs:1 steered", "ch:4 parts:1 notes:3 cut:2 needs:3 nohold:1"}},
    };
    for (const Case& c : cases) {
        const Converted converted = convertImage(test::smf(tracks), c.settings);
        std::vector<std::string> lines;
        // Comparing the full list also fixes the order of the lines by channel, and that channels
        // without notes get none.
        for (const ChannelReport& report : converted.report) {
            std::string line = reportLine(report);
            EXPECT_EQ(line.back(), '\n');
            line.pop_back();
            lines.push_back(line);
        }
        EXPECT_EQ(lines, c.lines) << c.what;
    }
}

// A random song on four channels: chords, repeated note numbers, a pumped pedal.
test::Bytes randomSong(std::mt19937& random) {
    // The three tracks draw from the same four channels, so notes of different tracks meet on one
    // channel. A track may also stay empty.
    std::vector<Track> tracks(3);
    for (Track& track : tracks) {
        const int events = std::uniform_int_distribution<int>(0, 60)(random);
        for (int i = 0; i < events; ++i) {
            // About one event in four comes at the same tick as the one before it in its track,
            // which is what builds chords.
            const std::uint32_t delta = std::uniform_int_distribution<int>(0, 3)(random) == 0
                                            ? 0
                                            : std::uniform_int_distribution<std::uint32_t>(1, 300)(random);
            const int channel = std::uniform_int_distribution<int>(0, 3)(random);
            const int note = std::uniform_int_distribution<int>(60, 66)(random);
            // Out of ten draws one moves the pedal, four start a note and five end one. Note-offs
            // are drawn without regard to what sounds, so some match no note, and some notes are
            // never ended.
            switch (std::uniform_int_distribution<int>(0, 9)(random)) {
            case 0: track.control(delta, channel, 64, std::uniform_int_distribution<int>(0, 1)(random) * 100); break;
            case 1: case 2: case 3: case 4: track.noteOn(delta, channel, note, 100); break;
            default: track.noteOff(delta, channel, note); break;
            }
        }
    }
    return test::smf(tracks);
}

TEST(VoiceReport, NeedsIsTheFewestVoicesThatCutNothing) {
    // The seed fixes the engine's numbers, but how the distributions turn them into values is up
    // to the standard library, so the songs can differ between platforms.
    std::mt19937 random(20261214);
    int tried = 0;
    for (int song = 0; song < 300; ++song) {
        const test::Bytes image = randomSong(random);
        Settings settings;
        // Every third song, from song 0 on, ignores the pedal; for those both conversions below
        // use the same settings and the two needs must be equal.
        settings.hold = song % 3 != 0;
        Settings noHold = settings;
        noHold.hold = false;
        const std::vector<ChannelReport> withoutPedal = convertImage(image, noHold).report;
        for (const ChannelReport& channel : convertImage(image, settings).report) {
            // What the pedal ignored would need is what -h needs.
            for (const ChannelReport& other : withoutPedal) {
                if (other.channel == channel.channel) {
                    EXPECT_EQ(channel.needsWithoutPedal, other.needs) << "song " << song << " channel " << channel.channel;
                }
            }
            const auto needs = static_cast<int>(channel.needs);
            // Converts the song again with this one channel's start count changed and returns what
            // that channel then cuts. Should the channel be absent from the report the result is
            // 0, which would fail the check with one voice fewer.
            const auto cutWith = [&](int voices) {
                for (const ChannelReport& other :
                     convertImage(image, startingWith(settings, {{channel.channel, voices}})).report) {
                    if (other.channel == channel.channel) return other.cut;
                }
                return std::uint64_t{0};
            };
            EXPECT_EQ(cutWith(needs), 0u) << "song " << song << " channel " << channel.channel;
            // A need of 1 has no smaller count to try, since a start count of 0 is taken as one
            // voice.
            if (needs >= 2) {
                // Together with the check above this pins the need from both sides: a need of 3
                // must cut nothing with 3 voices and something with 2.
                EXPECT_GT(cutWith(needs - 1), 0u) << "song " << song << " channel " << channel.channel;
                ++tried;
            }
        }
    }
    // Without this the test could pass on songs that never reach the check with one voice fewer.
    EXPECT_GT(tried, 100) << "the random songs should often need two voices or more";
}

TEST(VoicesOnTheCommandLine, OptionsMessagesAndReport) {
    const test::ScratchFolder scratch("voices_command_line");
    const std::vector<Track> chord{Track().noteOn(0, 0, 60, 100).noteOn(0, 0, 64, 100).noteOn(0, 0, 67, 100)
                                       .noteOff(480, 0, 60).noteOff(0, 0, 64).noteOff(0, 0, 67)};
    const std::string input = scratch.file("chord.mid", test::smf(chord));
    const std::string inserted = scratch.file("inserted.mid", withControllersFirst(chord, {{1, 3}}));
    const test::Result reference = scratch.run({inserted});
    // The cases below take their expected output from this run, so there is no point in going on
    // if it failed.
    ASSERT_EQ(reference.status, 0);
    const test::Result plain = scratch.run({input});

    struct Case {
        std::vector<std::string> words;
        int status;
        std::string out, err;
    };
    const std::string message = std::string(kVoicesMessage) + "\n";
    // The report goes to the error stream and leaves the document unchanged. When --voices is
    // repeated the later count for a channel holds, even if it follows the input file, but one bad
    // value refuses the whole command whatever the others say. A file that cannot be opened yields
    // its error and no report lines.
    const Case cases[] = {
        {{"--voices", "1=3", input}, 0, reference.out, ""},
        {{"--voices=1=3", input}, 0, reference.out, ""},
        {{"--voices", "1=1", input, "--voices", "1=3"}, 0, reference.out, ""},
        {{"--report", "--voices", "1=3", input}, 0, reference.out,
         "ch:1 parts:3 notes:3 cut:0 needs:3\ngrid: --grid 1 moved:0 largest:0 lost:0 short:0\n"},
        {{input, "--report"}, 0, plain.out, "ch:1 parts:1 notes:3 cut:2 needs:3\ngrid: --grid 1 moved:0 largest:0 lost:0 short:0\n"},
        {{"--voices", "17=2", input}, 255, "", message},
        {{"--voices", "1=256", input}, 255, "", message},
        {{"--voices", "1=2,", input}, 255, "", message},
        {{"--voices", "1=3", "--voices", "x", input}, 255, "", message},
        {{"--report", scratch.path() + "missing.mid"}, 255, "", "File open error, abort...\n"},
    };
    for (const Case& c : cases) {
        const test::Result r = scratch.run(c.words);
        // The failure messages read the first two words, so a case needs at least two.
        EXPECT_EQ(r.status, c.status) << c.words[0] << " " << c.words[1];
        EXPECT_EQ(r.out, c.out) << c.words[1];
        EXPECT_EQ(r.err, c.err) << c.words[1];
    }
}

}  // namespace
}  // namespace mmlify
