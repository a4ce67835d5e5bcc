// The newest-note rule counted in one pass: with every voice count, the notes cut and the
// parts written are what routing the song with that count gives.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "SmfBuilder.h"
#include "arranger/Arranger.h"
#include "mml/DocumentWriter.h"
#include "pipeline/DiscardingPart.h"
#include "pipeline/EventStream.h"
#include "pipeline/NewestCuts.h"
#include "smf/SMFIO.h"

namespace mmlify {
namespace {

using test::Track;

// Notes, releases and the pedal on four channels, many at one tick; sometimes a program
// change or a tempo change, so that the parts get one, two or three events besides their notes.
test::Bytes randomSong(std::mt19937& random) {
    const auto below = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    std::vector<Track> tracks(2);
    for (int tempos = below(3); tempos-- > 0;) tracks[1].tempo(static_cast<std::uint32_t>(below(300)), 400000);
    for (Track& track : tracks) {
        const int events = below(60);
        for (int i = 0; i < events; ++i) {
            const std::uint32_t delta = below(3) == 0 ? 0 : static_cast<std::uint32_t>(1 + below(200));
            const int channel = below(4);
            const int note = 60 + below(10);
            switch (below(12)) {
            case 0: case 1: track.control(delta, channel, 64, below(2) * 100); break;
            case 2: if (below(4) == 0) track.program(delta, channel, below(8)); break;
            case 3: case 4: case 5: case 6: case 7: track.noteOn(delta, channel, note, 100); break;
            default: track.noteOff(delta, channel, note); break;
            }
        }
    }
    return test::smf(tracks);
}

TEST(NewestCuts, CountsWhatRoutingWithEveryVoiceCountGives) {
    std::mt19937 random(3001);
    constexpr int kMost = 9;
    for (int song = 0; song < 1200; ++song) {
        const test::Bytes image = randomSong(random);
        Settings settings;
        settings.hold = song % 3 != 0;
        settings.tempoFirst = song % 4 == 0;
        const SongLayout layout = std::get<SongLayout>(SMFIO::scan(image, 480));
        const int bound = 1 + song % kMost;
        NewestCuts cuts(0xFFFF, bound, settings.hold);
        std::vector<std::unique_ptr<Arranger>> routed;
        for (int voices = 1; voices <= bound; ++voices) {
            Settings with = settings;
            with.startVoices.fill(static_cast<std::int16_t>(voices));
            routed.push_back(countingArranger(with));
        }
        EventStream events(image, layout, settings, false);
        for (Event event; events.next(event);) {
            cuts.route(event);
            for (const auto& arranger : routed) arranger->route(event);
        }
        for (int channel = 0; channel < 4; ++channel) {
            for (int voices = 1; voices <= bound; ++voices) {
                const Arranger& arranger = *routed[voices - 1];
                EXPECT_EQ(cuts.cut(channel, voices), arranger.use[channel].cut)
                    << "song " << song << " channel " << channel << " voices " << voices;
                // The parts that get a note and nothing else before the end.
                std::uint64_t lone = 0, written = 0;
                const auto& parts = arranger.channels[channel].parts;
                for (const Part& part : parts) written += isWritten(part);
                for (int part = 0; part < voices; ++part) {
                    lone += parts[part].size == arranger.broadcasts[channel] + 1;
                }
                EXPECT_EQ(cuts.loneParts(channel, voices), lone)
                    << "song " << song << " channel " << channel << " voices " << voices;
                EXPECT_EQ(parts.size(), static_cast<std::size_t>(voices));
                // A part that carries the tempo is written whatever it holds.
                bool carries = false;
                for (const Part& part : parts) carries = carries || part.carriesTempo;
                if (!carries) {
                    EXPECT_EQ(cuts.writtenParts(channel, voices, arranger.broadcasts[channel]), written)
                        << "song " << song << " channel " << channel << " voices " << voices;
                }
            }
        }
    }
}

}  // namespace
}  // namespace mmlify
