// Fitting a song to a number of parts: the choice cuts as few notes as the best of every
// combination of voice counts, breaks ties as it says, and --fit writes what --voices with
// the chosen counts writes.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "BinaryRun.h"
#include "Converting.h"
#include "SmfBuilder.h"
#include "pipeline/CommandLine.h"
#include "mml/DocumentWriter.h"
#include "pipeline/TempoCarrier.h"
#include "pipeline/VoiceFit.h"

namespace mmlify {
namespace {

using test::Track;

// A song on up to four channels: chords, overlapping runs, a pumped pedal, and now and
// then a channel that sets its own voice count, or a tempo change or two.
test::Bytes randomSong(std::mt19937& random) {
    const auto below = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    std::vector<Track> tracks(2);
    for (int tempos = below(3); tempos-- > 0;) tracks[1].tempo(static_cast<std::uint32_t>(below(300)), 400000);
    for (Track& track : tracks) {
        if (below(6) == 0) track.control(0, 3, 55, 1 + below(3));
        const int events = below(40);
        for (int i = 0; i < events; ++i) {
            const std::uint32_t delta = below(3) == 0 ? 0 : static_cast<std::uint32_t>(1 + below(200));
            const int channel = below(4);
            const int note = 60 + below(6);
            switch (below(8)) {
            case 0: track.control(delta, channel, 64, below(2) * 100); break;
            case 1: case 2: case 3: case 4: track.noteOn(delta, channel, note, 100); break;
            default: track.noteOff(delta, channel, note); break;
            }
        }
    }
    return test::smf(tracks);
}

// The parts the document writes and the notes it cuts (under --tempo first, with the part
// that carries the tempo found first, as the command line does).
std::pair<std::uint64_t, std::uint64_t> partsAndCut(const test::Bytes& image, const Settings& settings) {
    ConversionOptions options;
    options.settings = std::get<Settings>(withTempoCarrier(image, settings));
    auto converted = convert(image, options);
    const Arranger& arranger = std::get<Document>(converted).arranger();
    std::uint64_t parts = 0, cut = 0;
    for (int channel = 0; channel < Arranger::kMidiChannels; ++channel) {
        for (const Part& part : arranger.channels[channel].parts) parts += isWritten(part);
        cut += arranger.use[channel].cut;
    }
    return {parts, cut};
}

TEST(VoiceFit, TheChoiceIsTheBestOfEveryCombination) {
    std::mt19937 random(1218);
    int compared = 0;
    for (int song = 0; song < 80; ++song) {
        const test::Bytes image = randomSong(random);
        Settings settings;
        settings.hold = song % 3 != 0;
        settings.tempoFirst = song % 2 == 0;
        if (song % 5 == 0) settings.startVoices[1] = 2;  // fixed by --voices: kept
        // Every combination of 1 to `needs` voices on the channels whose voices may be chosen.
        const test::Outcome asSet = test::convertImage(image, settings);
        std::vector<std::pair<int, int>> free;  // channel, needs
        for (const ChannelReport& report : asSet.report) {
            if (!report.steered && settings.startVoices[report.channel - 1] == Settings::kFileVoices) {
                free.push_back({report.channel - 1, static_cast<int>(std::max<std::uint64_t>(report.needs, 1))});
            }
        }
        struct Tried {
            std::uint64_t cut, parts;
            std::vector<int> voices;
        };
        std::vector<Tried> all;
        std::vector<int> voices(free.size(), 1);
        for (;;) {
            Settings with = settings;
            for (std::size_t i = 0; i < free.size(); ++i) with.startVoices[free[i].first] = static_cast<std::int16_t>(voices[i]);
            const auto [parts, cut] = partsAndCut(image, with);
            all.push_back({cut, parts, voices});
            std::size_t i = 0;
            while (i < free.size() && voices[i] == free[i].second) voices[i++] = 1;
            if (i == free.size()) break;
            ++voices[i];
        }
        auto fitted = fitVoices(image, settings, 255);
        const VoiceFit& fit = std::get<VoiceFit>(fitted);
        std::uint64_t most = 0;
        for (const Tried& tried : all) most = std::max(most, tried.parts);
        for (std::uint64_t budget = 1; budget <= most; ++budget) {
            // The best by brute force: fewest cut, then fewest parts, then most voices on the
            // lowest channels.
            const Tried* best = nullptr;
            for (const Tried& tried : all) {
                if (tried.parts > budget) continue;
                const auto key = [](const Tried& t) { return std::make_tuple(t.cut, t.parts); };
                if (best == nullptr || key(tried) < key(*best) || (key(tried) == key(*best) && tried.voices > best->voices)) {
                    best = &tried;
                }
            }
            const std::optional<VoiceFit::Choice> choice = fit.choose(budget);
            ASSERT_EQ(choice.has_value(), best != nullptr) << "song " << song << " budget " << budget;
            if (!choice) {
                EXPECT_LT(budget, fit.fewestParts());
                continue;
            }
            EXPECT_EQ(choice->cut, best->cut) << "song " << song << " budget " << budget;
            EXPECT_EQ(choice->parts, best->parts) << "song " << song << " budget " << budget;
            EXPECT_LE(choice->parts, budget);
            for (std::size_t i = 0; i < free.size(); ++i) {
                EXPECT_EQ(choice->voices[free[i].first], best->voices[i]) << "song " << song << " budget " << budget;
            }
            // What the choice says is what converting with it gives.
            Settings with = settings;
            with.startVoices = choice->voices;
            EXPECT_EQ(partsAndCut(image, with), std::make_pair(choice->parts, choice->cut)) << "song " << song;
            ++compared;
        }
    }
    EXPECT_GT(compared, 200);
}

TEST(VoiceFit, FitOnTheCommandLineWritesWhatItsVoicesWrite) {
    const test::ScratchFolder scratch("fit");
    const std::string input = std::string(MMLIFY_SOURCE_DIR) + "/examples/band.mid";
    for (const int parts : {4, 5, 7, 9, 16, 40}) {
        const test::Result fitted = scratch.run({"--fit", std::to_string(parts), "--report", input});
        ASSERT_EQ(fitted.status, 0) << parts;
        const std::size_t at = fitted.err.find("fit: --voices ");
        ASSERT_NE(at, std::string::npos) << fitted.err;
        const std::string list = fitted.err.substr(at + 14, fitted.err.find(' ', at + 14) - at - 14);
        const test::Result voiced = scratch.run({"--voices", list, input});
        EXPECT_EQ(fitted.out, voiced.out) << parts;
        // The line's parts are the headings written, at most the budget.
        std::size_t headings = 0;
        for (std::size_t i = 0; (i = fitted.out.find("\n// ch:", i)) != std::string::npos; ++i) ++headings;
        EXPECT_NE(fitted.err.find(" parts:" + std::to_string(headings) + " cut:", at), std::string::npos) << fitted.err;
        EXPECT_LE(headings, static_cast<std::size_t>(parts));
    }
    struct Case {
        std::vector<std::string> words;
        std::string err;
    };
    const Case refused[] = {
        {{"--fit", "3", input}, "error: --fit 3: the fewest voices write 4 parts; --fit 4 is the smallest that fits\n"},
        {{"--fit", "0", input}, std::string(kFitMessage) + "\n"},
        {{"--fit", "256", input}, std::string(kFitMessage) + "\n"},
        {{"--fit", "9x", input}, std::string(kFitMessage) + "\n"},
    };
    for (const Case& c : refused) {
        const test::Result r = scratch.run(c.words);
        EXPECT_EQ(r.status, 255) << c.err;
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
    }
}

}  // namespace
}  // namespace mmlify
