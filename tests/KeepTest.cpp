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
// tick; also the notes that lost their voice at some tick, each counted once.
struct ChannelModel {
    KeepRule rule = KeepRule::Top;
    int voices = 1;
    bool pedalDown = false;
    Held keys, pedal, struck, counted;
    std::uint64_t cut = 0, needs = 0;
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

// Every pitch the rule chooses sounds, except a note that comes back to a voice and keeps
// it less than a 32nd note; nothing else sounds; each note lost is counted once.
TEST(Keep, TheChosenPitchesSoundOnGeneratedSongs) {
    std::mt19937 random(2812);
    for (int song = 0; song < 150; ++song) {
        const test::Bytes image = test::randomFile(random, 200 + song * 4);
        Settings settings = test::randomSettings(random);
        for (KeepRule& rule : settings.keep) rule = static_cast<KeepRule>(std::uniform_int_distribution<int>(0, 2)(random));
        const auto scanned = SMFIO::scan(image, 480);
        if (!std::holds_alternative<SongLayout>(scanned)) continue;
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
}

}  // namespace
}  // namespace mmlify
