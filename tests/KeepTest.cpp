// Which notes a full channel keeps: the newest, or its highest or lowest held pitches, as a
// monophonic synthesizer with high- or low-note priority plays them.
#include <gtest/gtest.h>

#include <algorithm>
#include <bitset>
#include <map>
#include <random>
#include <string>
#include <variant>
#include <vector>

#include "Converting.h"
#include "RandomSongs.h"
#include "RecordedPart.h"
#include "SmfBuilder.h"
#include "pipeline/CommandLine.h"
#include "pipeline/EventStream.h"
#include "smf/SMFIO.h"

namespace mmlify {
namespace {

using test::Track;
using Held = std::bitset<256>;

// What a ranked channel holds after the events of one tick, as the file plays it.
struct Tick {
    std::uint32_t time = 0;
    Held chosen, struck;
};

// A channel's held pitches, kept the plain way, and the pitches its rule chooses after each
// tick; also the notes that lost their voice at some tick, each counted once, and of those
// the ones struck in that very tick, which never had a voice.
struct ChannelModel {
    KeepRule rule = KeepRule::Top;
    int voices = 1;
    bool pedalDown = false;
    Held keys, pedal, struck, counted;
    std::uint64_t cut = 0, unvoiced = 0, needs = 0;
    std::vector<Tick> ticks;

    Held choose() const {
        Held chosen;
        int left = voices;
        for (const Held* held : {&keys, &pedal}) {
            for (int i = 0; i < 256 && left > 0; ++i) {
                const int pitch = rule == KeepRule::Bottom ? i : 255 - i;
                if (held->test(static_cast<std::size_t>(pitch))) {
                    chosen.set(static_cast<std::size_t>(pitch));
                    --left;
                }
            }
        }
        return chosen;
    }
    void event(const Event& event, bool hold) {
        const int kind = event.status & 0xF0;
        const std::size_t pitch = event.data1;
        if (kind == Status::kNoteOn && event.data2 != 0) {
            keys.set(pitch);
            pedal.reset(pitch);
            struck.set(pitch);
            counted.reset(pitch);
        } else if (kind == Status::kNoteOff && keys.test(pitch)) {
            keys.reset(pitch);
            if (pedalDown) {
                pedal.set(pitch);
            } else {
                struck.reset(pitch);
            }
        } else if (kind == Status::kControlChange && event.data1 == Controller::kVoiceCount) {
            voices = event.data2 == 0 ? 1 : event.data2;
        } else if (kind == Status::kControlChange && event.data1 == Controller::kHoldPedal && hold) {
            pedalDown = event.data2 != 0;
            if (!pedalDown) {
                struck &= ~pedal;
                pedal.reset();
            }
        }
    }
    void endTick(std::uint32_t time) {
        const Held held = keys | pedal;
        needs = std::max<std::uint64_t>(needs, held.count());
        const Held chosen = choose();
        const Held lost = held & ~chosen & ~counted;
        cut += lost.count();
        unvoiced += (lost & struck).count();
        counted |= lost;
        ticks.push_back({time, chosen, struck});
        struck.reset();
    }
};

// The notes each part sounds, from its events: pitch, start and end (none while it sounds
// at the end). A part never sounds two notes at once.
struct Sounded {
    int pitch;
    std::uint32_t start, end;
};
std::vector<Sounded> soundedNotes(const std::vector<Event>& events, std::string& fault) {
    std::vector<Sounded> notes;
    int open = -1;
    for (const Event& event : events) {
        if ((event.status & 0xF0) == Status::kNoteOn) {
            if (open >= 0) fault += "two notes at once at " + std::to_string(event.time) + "; ";
            notes.push_back({event.data1, event.time, UINT32_MAX});
            open = event.data1;
        } else if ((event.status & 0xF0) == Status::kNoteOff) {
            if (open != event.data1) fault += "a note-off of a note not sounding at " + std::to_string(event.time) + "; ";
            if (!notes.empty()) notes.back().end = event.time;
            open = -1;
        }
    }
    return notes;
}

TEST(Keep, ReadsARuleForEveryChannelOrByChannel) {
    constexpr KeepRule N = KeepRule::Newest, T = KeepRule::Top, B = KeepRule::Bottom;
    const auto all = [](KeepRule rule) {
        std::array<KeepRule, 16> rules{};
        rules.fill(rule);
        return rules;
    };
    struct Case {
        const char* text;
        bool valid;
        std::array<KeepRule, 16> rules;  // starting from every channel at bottom but channel 2
    };
    std::array<KeepRule, 16> start = all(B);
    start[1] = T;
    std::array<KeepRule, 16> byChannel = start;
    byChannel[0] = T;
    byChannel[15] = N;
    const Case cases[] = {
        {"top", true, all(T)},
        {"newest", true, all(N)},
        {"1=top,16=newest", true, byChannel},
        {"1=bottom,1=top,16=newest", true, byChannel},  // later pairs win
        {"", false, start},
        {"Top", false, start},
        {"17=top", false, start},
        {"0=top", false, start},
        {"1=top,", false, start},
        {"1=top,2=middle", false, start},  // nothing of a bad value is taken
        {"1=", false, start},
        {"=top", false, start},
        {"1:top", false, start},
        {"top,bottom", false, start},
    };
    for (const Case& c : cases) {
        std::array<KeepRule, 16> rules = start;
        EXPECT_EQ(readKeep(c.text, rules), c.valid) << c.text;
        EXPECT_EQ(rules, c.rules) << c.text;
    }
    // On the command line, later options add to the earlier ones.
    const char* words[] = {"mmlify", "--keep", "bottom", "--keep", "1=top,10=bottom", "--keep", "2=newest", "a.mid"};
    std::vector<char*> argv;
    for (const char* word : words) argv.push_back(const_cast<char*>(word));
    CommandLine line = parseCommandLine(static_cast<int>(argv.size()), argv.data());
    std::array<KeepRule, 16> expected = all(B);
    expected[0] = T;
    expected[1] = N;
    EXPECT_EQ(line.settings.keep, expected);
    const char* bad[] = {"mmlify", "--keep", "highest", "a.mid"};
    argv.assign({const_cast<char*>(bad[0]), const_cast<char*>(bad[1]), const_cast<char*>(bad[2]), const_cast<char*>(bad[3])});
    EXPECT_EQ(parseCommandLine(4, argv.data()).outcome, CommandLine::Outcome::BadKeep);
}

// The blocks of a document, without its first line.
std::string blocks(const test::Bytes& image, KeepRule rule, int voices, bool hold = true) {
    Settings settings;
    settings.keep.fill(rule);
    settings.hold = hold;
    if (voices > 0) settings.startVoices[0] = static_cast<std::int16_t>(voices);
    const std::string text = test::convertImage(image, settings).text;
    return text.substr(text.find('\n') + 1);
}

TEST(Keep, Fixtures) {
    struct Case {
        const char* name;
        test::Bytes image;
        KeepRule rule;
        int voices;  // the channel's voices from the start, 0 for the file's own
        std::string expected;
    };
    // C E G struck together (G first in the file), held a half note.
    const test::Bytes chord = test::smf({Track().noteOn(0, 0, 67, 100).noteOn(0, 0, 64, 100).noteOn(0, 0, 60, 100)
                                             .noteOff(960, 0, 60).noteOff(0, 0, 64).noteOff(0, 0, 67)});
    // A whole note C under a trill of D and E: 16ths that end 10 ticks early, over the first half.
    Track trillTrack;
    trillTrack.noteOn(0, 0, 60, 80);
    for (int i = 0; i < 8; ++i) trillTrack.noteOn(i == 0 ? 0 : 10, 0, i % 2 == 0 ? 74 : 76, 100).noteOff(110, 0, i % 2 == 0 ? 74 : 76);
    trillTrack.noteOff(970, 0, 60);
    const test::Bytes trill = test::smf({trillTrack});
    // Under the pedal, a line descending from G: each key is let go before the next is struck.
    const test::Bytes descent = test::smf({Track().control(0, 0, 64, 127).noteOn(0, 0, 67, 100).noteOff(400, 0, 67)
                                               .noteOn(80, 0, 65, 100).noteOff(400, 0, 65).noteOn(80, 0, 64, 100)
                                               .noteOff(400, 0, 64).noteOn(80, 0, 62, 100).noteOff(400, 0, 62)
                                               .control(80, 0, 64, 0)});
    // C and E held; E struck again while still held, then both let go.
    const test::Bytes restruck = test::smf({Track().noteOn(0, 0, 60, 100).noteOn(0, 0, 64, 100).noteOn(480, 0, 64, 50)
                                                .noteOff(480, 0, 60).noteOff(0, 0, 64)});
    // Under the pedal, C let go and struck again while the pedal still holds it.
    const test::Bytes pedalRestruck = test::smf({Track().control(0, 0, 64, 127).noteOn(0, 0, 60, 100).noteOff(120, 0, 60)
                                                     .noteOn(120, 0, 60, 100).noteOff(240, 0, 60).control(0, 0, 64, 0)});
    // A chord of three on three voices, then the file lowers the count to 1 and raises it to 2.
    const test::Bytes steered = test::smf({Track().control(0, 0, 55, 3).noteOn(0, 0, 60, 100).noteOn(0, 0, 64, 100)
                                               .noteOn(0, 0, 67, 100).control(480, 0, 55, 1).control(480, 0, 55, 2)
                                               .noteOff(480, 0, 60).noteOff(0, 0, 64).noteOff(0, 0, 67)});
    // Channel 1 holds only the tempo; channel 2 plays two notes at once on one voice.
    const test::Bytes tempoOnly = test::smf({Track().tempo(0, 400000).tempo(960, 500000),
                                                 Track().noteOn(0, 1, 60, 100).noteOn(0, 1, 72, 100).noteOff(1920, 1, 60).noteOff(0, 1, 72)});
    const Case cases[] = {
        {"chord, newest", chord, KeepRule::Newest, 1, 
         "//=== Channel 1 =====================\n// ch:1 pt:1\no5c2;\n"},
        {"chord, top", chord, KeepRule::Top, 1, 
         "//=== Channel 1 =====================\n// ch:1 pt:1\no5g2;\n"},
        {"chord, bottom", chord, KeepRule::Bottom, 1, 
         "//=== Channel 1 =====================\n// ch:1 pt:1\no5c2;\n"},
        {"chord, top on two", chord, KeepRule::Top, 2, 
         "//=== Channel 1 =====================\n// ch:1 pt:1\no5g2;\n// ch:1 pt:2\no5e2;\n"},
        // The trill sounds, and its short gaps stay silent; C comes back after it.
        {"trill, top", trill, KeepRule::Top, 1, 
         "//=== Channel 1 =====================\n// ch:1 pt:1\no6d32.^128^384r192e32.^128^384r192d32.^128^384r192e32.^128^384r192d32.^128^384r192e32.^128^384r192d32.^128^384r192e32.^128^384<c2^192\n;\n"},
        {"trill, bottom", trill, KeepRule::Bottom, 1, 
         "//=== Channel 1 =====================\n// ch:1 pt:1\no5c1\n;\n"},
        {"trill, newest", trill, KeepRule::Newest, 1, 
         "//=== Channel 1 =====================\n// ch:1 pt:1\no6d32.^128^384r192e32.^128^384r192d32.^128^384r192e32.^128^384r192d32.^128^384r192e32.^128^384r192d32.^128^384r192e32.^128^384r2^192\n;\n"},
        // A key held down outranks the notes the pedal holds: the line sounds, and the G
        // the pedal holds comes back in each gap of a 6th of a beat.
        {"descent, top", descent, KeepRule::Top, 1, 
         "//=== Channel 1 =====================\n// ch:1 pt:1\no5g4f8.^64^192g32^128^384e8.^64^192g32^128^384d8.^64^192g32^128^384\n;\n"},
        {"descent, bottom", descent, KeepRule::Bottom, 1, 
         "//=== Channel 1 =====================\n// ch:1 pt:1\no5g4f4e4d4\n;\n"},
        // The pitch struck again starts again in its own part.
        {"restruck, top on two", restruck, KeepRule::Top, 2, 
         "//=== Channel 1 =====================\n// ch:1 pt:1\no5e4e4;\n// ch:1 pt:2\no5c2;\n"},
        {"restruck, top on one", restruck, KeepRule::Top, 1, 
         "//=== Channel 1 =====================\n// ch:1 pt:1\no5e4e4;\n"},
        // So does one struck again while only the pedal holds it.
        {"restruck under the pedal, top", pedalRestruck, KeepRule::Top, 1, 
         "//=== Channel 1 =====================\n// ch:1 pt:1\no5c8c8;\n"},
        // Lowered to one voice, the chord keeps its top; raised to two, E comes back in the
        // lowest free part.
        {"steered, top", steered, KeepRule::Top, 0, 
         "//=== Channel 1 =====================\n// ch:1 pt:1\no5g2.;\n// ch:1 pt:2\no5e4r4e4;\n// ch:1 pt:3\no5c4r2;\n"},
        {"steered, bottom", steered, KeepRule::Bottom, 0, 
         "//=== Channel 1 =====================\n// ch:1 pt:1\no5c2.;\n// ch:1 pt:2\no5e4r4e4;\n// ch:1 pt:3\no5g4r2;\n"},
        {"tempo only, top", tempoOnly, KeepRule::Top, 0, 
         "//=== Channel 1 =====================\n// ch:1 pt:1\nt150r2t120r2\n;\n//=== Channel 2 =====================\n// ch:2 pt:1\no6c1\n;\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(blocks(c.image, c.rule, c.voices), c.expected) << c.name;
}

// Every pitch the rule chooses sounds after each tick, except a note that comes back to a
// voice and keeps it less than a 32nd note; nothing else sounds; each note lost is counted
// once, and `needs` is the most held at once: each ranked channel of `image`, routed under
// `settings`, against the plain model.
void expectChosenPitchesSound(const test::Bytes& image, const Settings& settings, int song) {
    const auto scanned = SMFIO::scan(image, 480);
    if (!std::holds_alternative<SongLayout>(scanned)) return;
    std::array<ChannelModel, 16> models;
    for (int channel = 0; channel < 16; ++channel) {
        models[channel].rule = settings.keep[channel];
        const int start = settings.startVoices[channel];
        if (start != Settings::kFileVoices) models[channel].voices = start == 0 ? 1 : start;
    }
    Arranger arranger(settings, test::recordedParts());
    EventStream stream(image, std::get<SongLayout>(scanned), settings, false);
    std::uint32_t now = 0;
    for (Event event; stream.next(event);) {
        if (event.time != now) {
            for (ChannelModel& model : models) model.endTick(now);
            now = event.time;
        }
        if ((event.status & 0xF0) != Status::kSystem) models[event.channel & 0x0F].event(event, settings.hold);
        arranger.route(event);
    }
    for (ChannelModel& model : models) model.endTick(now);

    for (int channel = 0; channel < 16; ++channel) {
        const ChannelModel& model = models[channel];
        if (model.rule == KeepRule::Newest) continue;
        const std::string where = "song " + std::to_string(song) + " channel " + std::to_string(channel + 1);
        EXPECT_EQ(arranger.use[channel].cut, model.cut) << where;
        EXPECT_EQ(arranger.use[channel].unvoiced, model.unvoiced) << where;
        EXPECT_EQ(arranger.use[channel].needs, model.needs) << where;
        std::string fault;
        std::vector<Sounded> sounded;
        for (std::size_t part = 0; part < arranger.channels[channel].parts.size(); ++part) {
            for (const Sounded& note : soundedNotes(test::recorded(arranger, channel, static_cast<int>(part)), fault)) {
                if (note.start < note.end) sounded.push_back(note);
            }
        }
        EXPECT_EQ(fault, "") << where;
        const std::vector<Tick>& ticks = model.ticks;
        // The last tick of the stretch from tick `i` in which `pitch` stays chosen for one
        // note, and the time it ends.
        const auto stretchEnd = [&](std::size_t i, std::size_t pitch) {
            std::size_t last = i;
            while (last + 1 < ticks.size() && ticks[last + 1].chosen.test(pitch) && !ticks[last + 1].struck.test(pitch)) ++last;
            return last + 1 < ticks.size() ? ticks[last + 1].time : ticks.back().time;
        };
        // A note that comes back to a voice keeps it a 32nd note at least.
        for (const Sounded& note : sounded) {
            const auto at = std::lower_bound(ticks.begin(), ticks.end(), note.start,
                                             [](const Tick& tick, std::uint32_t time) { return tick.time < time; });
            ASSERT_TRUE(at != ticks.end() && at->time == note.start) << where;
            const auto pitch = static_cast<std::size_t>(note.pitch);
            if (at->struck.test(pitch)) continue;
            EXPECT_GE(stretchEnd(static_cast<std::size_t>(at - ticks.begin()), pitch) - note.start, 60u)
                << where << " at " << note.start << ": pitch " << pitch << " came back too briefly";
        }
        for (std::size_t i = 0; i < ticks.size(); ++i) {
            Held sounding;
            for (const Sounded& note : sounded) {
                if (note.start <= ticks[i].time && ticks[i].time < note.end) sounding.set(static_cast<std::size_t>(note.pitch));
            }
            ASSERT_EQ(sounding & ~ticks[i].chosen, Held()) << where << " at " << ticks[i].time << ": sounds unchosen";
            const Held silent = ticks[i].chosen & ~sounding;
            for (std::size_t pitch = 0; pitch < 256; ++pitch) {
                if (!silent.test(pitch)) continue;
                ASSERT_FALSE(ticks[i].struck.test(pitch)) << where << " at " << ticks[i].time << ": struck, silent";
                // The stretch of ticks the pitch stays chosen for its one note.
                std::size_t first = i;
                while (first > 0 && ticks[first - 1].chosen.test(pitch) && !ticks[first].struck.test(pitch)) --first;
                ASSERT_LT(stretchEnd(first, pitch) - ticks[first].time, 60u) << where << " at " << ticks[i].time << ": pitch " << pitch;
            }
        }
    }
}

TEST(Keep, TheChosenPitchesSoundOnGeneratedSongs) {
    std::mt19937 random(2812);
    for (int song = 0; song < 150; ++song) {
        const test::Bytes image = test::randomFile(random, 200 + song * 4);
        Settings settings = test::randomSettings(random);
        for (KeepRule& rule : settings.keep) rule = static_cast<KeepRule>(std::uniform_int_distribution<int>(0, 2)(random));
        expectChosenPitchesSound(image, settings, song);
    }
}

// Data bytes run to 255, and a ranked channel holds any of them: notes near the lowest and the
// highest, and on either side of 64, 128 and 192, with the pedal and the voice count changing.
TEST(Keep, TheChosenPitchesSoundWhateverTheDataBytes) {
    std::mt19937 random(6402);
    const auto below = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    const int centres[] = {2, 62, 126, 190, 252};
    for (int song = 0; song < 60; ++song) {
        Track track;
        for (int i = 0; i < 100 + song * 5; ++i) {
            const std::uint32_t delta = below(3) == 0 ? 0 : static_cast<std::uint32_t>(below(4) * 30);
            const int channel = below(2);
            const int pitch = std::min(255, centres[below(5)] + below(5));
            switch (below(12)) {
            case 0: track.control(delta, channel, Controller::kHoldPedal, below(2) * 127); break;
            case 1: track.control(delta, channel, Controller::kVoiceCount, below(5)); break;
            case 2: case 3: case 4: case 5: case 6: track.raw(delta, {0x90 | channel, pitch, 1 + below(127)}); break;
            default: track.raw(delta, {0x80 | channel, pitch, 0}); break;
            }
        }
        Settings settings;
        settings.keep[0] = KeepRule::Top;
        settings.keep[1] = KeepRule::Bottom;
        settings.hold = below(4) != 0;
        const test::Bytes image = test::smf({track.endOfTrack()}, 480);
        ASSERT_TRUE(std::holds_alternative<SongLayout>(SMFIO::scan(image, 480))) << "song " << song;
        expectChosenPitchesSound(image, settings, song);
    }
}

}  // namespace
}  // namespace mmlify
