// Fitting a song to a number of parts: the choice cuts as few notes as the best of every
// combination of voice counts, breaks ties as it says, and --fit writes what --voices with
// the chosen counts writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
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
#include "smf/SMFIO.h"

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

// What a document writes: its parts, the notes it cuts in the channels it writes, and the
// notes of the channels it leaves out (under --tempo first, with the part that carries the
// tempo found first, as the command line does).
struct Written {
    std::uint64_t parts = 0, cut = 0, omittedNotes = 0;
    bool operator==(const Written&) const = default;
};

// The parts each channel writes.
std::array<std::uint64_t, 16> partsByChannel(const test::Bytes& image, const Settings& settings) {
    ConversionOptions options;
    options.settings = settings;
    auto converted = convert(image, options);
    const Arranger& arranger = std::get<Document>(converted).arranger();
    std::array<std::uint64_t, 16> parts{};
    for (int channel = 0; channel < Arranger::kMidiChannels; ++channel) {
        for (const Part& part : arranger.channels[channel].parts) parts[channel] += isWritten(part);
    }
    return parts;
}

Written written(const test::Bytes& image, const Settings& settings) {
    ConversionOptions options;
    options.settings = std::get<Settings>(withTempoCarrier(image, settings));
    auto converted = convert(image, options);
    const Arranger& arranger = std::get<Document>(converted).arranger();
    Written result;
    for (int channel = 0; channel < Arranger::kMidiChannels; ++channel) {
        for (const Part& part : arranger.channels[channel].parts) result.parts += isWritten(part);
        if ((settings.omitted >> channel) & 1) result.omittedNotes += arranger.use[channel].notes;
        else result.cut += arranger.use[channel].cut;
    }
    return result;
}

TEST(VoiceFit, TheChoiceIsTheBestOfEveryCombination) {
    std::mt19937 random(1218);
    int compared = 0;
    for (int song = 0; song < 80; ++song) {
        const test::Bytes image = randomSong(random);
        Settings settings;
        settings.hold = song % 3 != 0;
        settings.tempoFirst = song % 2 == 0;
        if (song % 5 == 0) settings.startVoices[1] = 2;  // fixed by --voices: kept, never left out
        if (song % 7 == 0) settings.omitted = 1 << 2;    // left out by --omit: respected
        // Each channel keeps its notes by one of the three rules, in turn.
        for (int channel = 0; channel < 4; ++channel) settings.keep[channel] = static_cast<KeepRule>((song + channel) % 3);
        // Every way to take each channel that has notes or writes a part: 1 to `needs`
        // voices where they may be chosen (else as set), or left out unless --voices names it.
        const test::Outcome asSet = test::convertImage(image, settings);
        struct Way {
            int channel;
            std::vector<int> voices;  // -1: as set; 0: left out
        };
        std::vector<Way> ways;
        Settings allOmitted = settings;
        allOmitted.omitted = 0xFFFF;
        const auto parts = partsByChannel(image, settings), partsOmitted = partsByChannel(image, allOmitted);
        for (int channel = 0; channel < Arranger::kMidiChannels; ++channel) {
            if ((settings.omitted >> channel) & 1) continue;
            const auto report = std::find_if(asSet.report.begin(), asSet.report.end(),
                                             [&](const ChannelReport& r) { return r.channel == channel + 1; });
            const bool named = settings.startVoices[channel] != Settings::kFileVoices;
            // A channel without notes that writes no more than it would left out gains nothing.
            if (report == asSet.report.end() && parts[channel] == partsOmitted[channel]) continue;
            Way way{channel, {}};
            if (report != asSet.report.end() && !report->steered && !named) {
                for (int v = static_cast<int>(std::max<std::uint64_t>(report->needs, 1)); v >= 1; --v) way.voices.push_back(v);
            } else {
                way.voices.push_back(-1);
            }
            if (!named) way.voices.push_back(0);
            if (way.voices.size() > 1) ways.push_back(way);
        }
        // Songs whose combinations are too many to try are passed over.
        std::uint64_t combinations = 1;
        for (const Way& way : ways) combinations *= way.voices.size();
        if (combinations > 3000) continue;
        struct Tried {
            Written written;
            std::uint64_t omitted, weight;
            std::vector<int> voices;
            std::uint64_t lost() const { return written.cut + written.omittedNotes; }
        };
        std::vector<Tried> all;
        std::vector<std::size_t> at(ways.size(), 0);
        for (;;) {
            Settings with = settings;
            Tried tried{{}, 0, 0, {}};
            for (std::size_t i = 0; i < ways.size(); ++i) {
                const int voices = ways[i].voices[at[i]];
                tried.voices.push_back(voices == 0 ? -1 : voices);
                if (voices > 0) with.startVoices[ways[i].channel] = static_cast<std::int16_t>(voices);
                if (voices == 0) {
                    with.omitted |= static_cast<std::uint16_t>(1u << ways[i].channel);
                    ++tried.omitted;
                    tried.weight += std::uint64_t{1} << (15 - ways[i].channel);
                }
            }
            tried.written = written(image, with);
            all.push_back(tried);
            std::size_t i = 0;
            while (i < ways.size() && at[i] + 1 == ways[i].voices.size()) at[i++] = 0;
            if (i == ways.size()) break;
            ++at[i];
        }
        auto fitted = fitVoices(image, settings, 255);
        const VoiceFit& fit = std::get<VoiceFit>(fitted);
        std::uint64_t most = 0;
        for (const Tried& tried : all) most = std::max(most, tried.written.parts);
        for (std::uint64_t budget = 1; budget <= most + 1; ++budget) {
            // The best by brute force: fewest lost, then fewest parts, then fewest channels
            // left out, then the higher-numbered ones left out, then most voices on the
            // lowest channels.
            const Tried* best = nullptr;
            const auto key = [](const Tried& t) { return std::make_tuple(t.lost(), t.written.parts, t.omitted, t.weight); };
            for (const Tried& tried : all) {
                if (tried.written.parts > budget) continue;
                if (best == nullptr || key(tried) < key(*best) || (key(tried) == key(*best) && tried.voices > best->voices)) {
                    best = &tried;
                }
            }
            const std::optional<VoiceFit::Choice> choice = fit.choose(budget);
            ASSERT_EQ(choice.has_value(), best != nullptr)
                << "song " << song << " budget " << budget << " fewest " << fit.fewestParts() << " ways " << ways.size();
            if (!choice) {
                EXPECT_LT(budget, fit.fewestParts());
                continue;
            }
            const std::string where = "song " + std::to_string(song) + " budget " + std::to_string(budget);
            EXPECT_EQ(choice->lost(), best->lost()) << where;
            EXPECT_EQ(choice->parts, best->written.parts) << where;
            EXPECT_LE(choice->parts, budget);
            for (std::size_t i = 0; i < ways.size(); ++i) {
                const int channel = ways[i].channel;
                const bool left = (choice->omitted >> channel) & 1;
                EXPECT_EQ(left, ways[i].voices[0] != 0 && best->voices[i] == -1 && ways[i].voices.back() == 0 &&
                                    (best->weight >> (15 - channel) & 1))
                    << where << " channel " << channel + 1;
                if (!left && best->voices[i] > 0) {
                    EXPECT_EQ(choice->voices[channel], best->voices[i]) << where;
                }
            }
            // What the choice says is what converting with it gives.
            Settings with = settings;
            with.startVoices = choice->voices;
            with.omitted = choice->omitted;
            EXPECT_EQ(written(image, with), (Written{choice->parts, choice->cut, choice->omittedNotes})) << where;
            ++compared;
        }
    }
    EXPECT_GT(compared, 200);
}

// A fit routes a file where its chunk headers say the tracks lie before checking it: a
// damaged copy is refused as the check refuses it, and one the check accepts is fitted to
// what converting it with the choice writes.
TEST(VoiceFit, DamagedFilesAreFittedAsCheckedFirst) {
    std::mt19937 random(2412);
    const auto below = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
    int accepted = 0, refused = 0;
    for (int song = 0; song < 300; ++song) {
        test::Bytes image = randomSong(random);
        if (song % 2 == 0) {
            image.resize(14 + below(image.size() - 14));  // cut off in a track
        } else {
            for (int flips = 1 + static_cast<int>(below(3)); flips-- > 0;) image[14 + below(image.size() - 14)] ^= 0x80;
        }
        Settings settings;
        settings.hold = song % 3 != 0;
        const auto scanned = SMFIO::scan(image, 480);
        const auto fitted = fitVoices(image, settings, 8);
        if (const ReadError* error = std::get_if<ReadError>(&scanned)) {
            ASSERT_TRUE(std::holds_alternative<ReadError>(fitted)) << "song " << song;
            EXPECT_EQ(std::get<ReadError>(fitted), *error) << "song " << song;
            ++refused;
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<VoiceFit>(fitted)) << "song " << song;
        for (std::uint64_t budget = 1; budget <= 8; ++budget) {
            const std::optional<VoiceFit::Choice> choice = std::get<VoiceFit>(fitted).choose(budget);
            if (!choice) continue;
            Settings with = settings;
            with.startVoices = choice->voices;
            with.omitted = choice->omitted;
            EXPECT_EQ(written(image, with), (Written{choice->parts, choice->cut, choice->omittedNotes}))
                << "song " << song << " budget " << budget;
        }
        ++accepted;
    }
    EXPECT_GT(accepted, 30);
    EXPECT_GT(refused, 30);
}

TEST(VoiceFit, FitOnTheCommandLineWritesWhatItsChoiceWrites) {
    const test::ScratchFolder scratch("fit");
    const std::string input = std::string(MMLIFY_SOURCE_DIR) + "/examples/band.mid";
    for (const int parts : {1, 2, 3, 4, 5, 7, 9, 16, 40}) {
        const test::Result fitted = scratch.run({"--fit", std::to_string(parts), "--report", input});
        ASSERT_EQ(fitted.status, 0) << parts;
        const std::size_t at = fitted.err.find("fit: ");
        ASSERT_NE(at, std::string::npos) << fitted.err;
        // The line's options, converted again, write the same document.
        const std::string line = fitted.err.substr(at + 5, fitted.err.find('\n', at) - at - 5);
        std::vector<std::string> words;
        for (std::size_t from = 0; from < line.size();) {
            const std::size_t end = std::min(line.find(' ', from), line.size());
            const std::string word = line.substr(from, end - from);
            if (word.starts_with("parts:")) break;
            words.push_back(word);
            from = end + 1;
        }
        words.push_back(input);
        const test::Result again = scratch.run(words);
        EXPECT_EQ(fitted.out, again.out) << parts << ": " << line;
        // The line's parts are the headings written, at most the budget.
        std::size_t headings = 0;
        for (std::size_t i = 0; (i = fitted.out.find("\n// ch:", i)) != std::string::npos; ++i) ++headings;
        EXPECT_NE(line.find(" parts:" + std::to_string(headings) + " cut:"), std::string::npos) << line;
        EXPECT_LE(headings, static_cast<std::size_t>(parts));
        EXPECT_EQ(line.find("--omit") != std::string::npos, line.find(" omitted:") != std::string::npos) << line;
    }
    // Leaving channels out, the band fits one part: channel 1's, which carries the tempo and
    // is written even when left out, so the piano stays and every other channel goes.
    const test::Result one = scratch.run({"--fit", "1", "--report", input});
    EXPECT_NE(one.err.find("fit: --voices 1=1 --omit 2,3,10 parts:1 cut:27 omitted:74\n"), std::string::npos) << one.err;
    struct Case {
        std::vector<std::string> words;
        std::string err;
    };
    const Case refused[] = {
        // Channels named with --voices are never left out.
        {{"--voices", "1=3,2=3", "--fit", "5", input},
         "error: --fit 5: the fewest voices write 6 parts; --fit 6 is the smallest that fits\n"},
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
