// The indexed voice allocation against a plain model of the rule: a list of sounding notes
// walked from its first entry, as the allocation is described. Random songs that lower and
// raise the voice count, pump the hold pedal and repeat note numbers must route alike.
#include <gtest/gtest.h>

#include <array>
#include <list>
#include <random>
#include <vector>

#include "RecordedPart.h"
#include "arranger/Arranger.h"

namespace mmlify {
namespace {

// The allocation rule and the hold pedal, walked step by step over a plain list.
class ModelArranger {
public:
    // Each channel starts with one empty part, to match its starting voice count of 1; parts that
    // are still missing are added later by the voice-count event or by part().
    explicit ModelArranger(const Settings& settings) : settings_(settings), parts_(16, std::vector<std::vector<Event>>(1)) {}

    // The mask keeps the channel in 0 to 15, the size of the per-channel arrays. Statuses without
    // a case leave no trace; randomSong makes none of them.
    void route(const Event& event) {
        const int ch = event.channel & 0x0F;
        switch (event.status) {
        case 0x90: noteOn(ch, event); break;
        case 0x80: noteOff(ch, event); break;
        case 0xB0:
            // A count of 0 is taken as 1. Parts are only added here, and the sounding list is left
            // alone, so after a lowering it may hold more notes than there are voices.
            if (event.data1 == 55) {
                voices_[ch] = event.data2 == 0 ? 1 : event.data2;
                if (parts_[ch].size() < static_cast<std::size_t>(voices_[ch])) parts_[ch].resize(voices_[ch]);
            } else if (event.data1 == 64 && settings_.hold) {
                hold_[ch] = event.data2;
                // Only the value 0 lifts the pedal; 1 holds as firmly as 127.
                if (event.data2 == 0) {
                    for (auto it = sounding_[ch].begin(); it != sounding_[ch].end();) {
                        if (it->released) {
                            // The copy keeps the pedal event's time and channel, so the note ends
                            // when the pedal rises and not when its key was released.
                            Event off = event;
                            off.status = 0x80;
                            off.data1 = static_cast<std::uint8_t>(it->note);
                            off.data2 = 0;
                            part(ch, it->part).push_back(off);
                            it = sounding_[ch].erase(it);
                        } else {
                            ++it;
                        }
                    }
                }
            }
            break;
        case 0xC0:
            // Parts at or above the current count are passed over, even if a note still sounds
            // there.
            for (int i = 0; i < voices_[ch]; ++i) part(ch, i).push_back(event);
            break;
        default: break;
        }
    }

    // Adds the part when the index is one past the last, as noteOn needs when every lower part is
    // taken. The reference holds only until the channel's parts grow again.
    std::vector<Event>& part(int ch, int index) {
        if (parts_[ch].size() <= static_cast<std::size_t>(index)) parts_[ch].resize(index + 1);
        return parts_[ch][index];
    }
    const std::vector<std::vector<Event>>& parts(int ch) const { return parts_[ch]; }

private:
    void noteOn(int ch, const Event& event) {
        auto& list = sounding_[ch];
        int index;
        // The test is for equality, not for "at least". With four notes sounding and the count
        // lowered to 2, 4 is not 2, so the new note ends nothing and goes through the branch
        // below.
        if (list.size() == static_cast<std::size_t>(voices_[ch])) {
            auto candidate = list.begin();
            for (auto it = list.begin(); it != list.end(); ++it) {
                // With `<=`, the later entry wins among equal starts: for starts 0, 0, 5 the
                // second is chosen.
                if (it->start <= candidate->start) candidate = it;
            }
            index = candidate->part;
            // A lone sounding note is replaced without a note-off. Otherwise the note-off takes
            // the time and velocity of the new note, and must be appended before it.
            if (list.size() >= 2) {
                Event off = event;
                off.status = 0x80;
                off.data1 = static_cast<std::uint8_t>(candidate->note);
                part(ch, index).push_back(off);
            }
            list.erase(candidate);
        } else {
            // This value stands when every part below the count is taken. With parts 0 and 1
            // sounding and the count lowered to 1, part 0 is taken, so the note joins the one in
            // part 1.
            index = voices_[ch];
            for (int i = 0; i < voices_[ch]; ++i) {
                bool taken = false;
                for (const SoundingNote& note : list) taken = taken || note.part == i;
                if (!taken) {
                    index = i;
                    break;
                }
            }
        }
        // Appending at the back keeps the list in order of arrival, on which the tie rule and the
        // order of the pedal's releases rest.
        list.push_back(SoundingNote{event.time, index, event.data1, 0});
        part(ch, index).push_back(event);
    }

    // Ends every entry of the number, each in its own part. While the pedal is down entries are
    // only marked, so they still count as voices and can still be chosen by noteOn.
    void noteOff(int ch, const Event& event) {
        auto& list = sounding_[ch];
        for (auto it = list.begin(); it != list.end();) {
            if (it->note != event.data1) {
                ++it;
            } else if (hold_[ch] != 0) {
                it->released = 1;
                ++it;
            } else {
                part(ch, it->part).push_back(event);
                it = list.erase(it);
            }
        }
    }

    Settings settings_;
    std::vector<std::vector<std::vector<Event>>> parts_;
    std::list<SoundingNote> sounding_[16];
    int voices_[16] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    int hold_[16] = {};
};

// Builds a song in time order on three channels, with enough ties, repeated numbers and changes of
// voice count to reach the rare branches.
std::vector<Event> randomSong(std::mt19937& random) {
    std::vector<Event> events;
    std::uint32_t time = 0;
    const int length = 200 + static_cast<int>(random() % 800);
    const int notes = 1 + static_cast<int>(random() % 12);  // few numbers, so that they repeat
    // Numbers are data bytes as a damaged file may hold them: wrapping at 255, or also with
    // bit 7 set, beside the same number without it.
    const int lowest = std::array{60, 0, 250}[random() % 3];
    // In about half of the songs each note may have bit 7 flipped by chance, so 60 also appears as
    // 188 and must count as another number.
    const int topBits = random() % 2 == 0 ? 0x80 : 0;
    for (int i = 0; i < length; ++i) {
        // Time stands still for about three events in four, so equal starts are common.
        if (random() % 3 == 0) time += random() % 4 == 0 ? 0 : random() % 240;
        const auto channel = static_cast<std::uint8_t>(random() % 3);
        const auto note = static_cast<std::uint8_t>(((lowest + static_cast<int>(random() % notes)) & 0xFF) ^
                                                    (topBits & static_cast<int>(random())));
        const unsigned what = random() % 100;
        if (what < 45) {
            // Velocity starts at 1, since the model would append a note-on of velocity 0, which
            // the arranger leaves out.
            events.push_back(Event{time, channel, 0x90, note, static_cast<std::uint8_t>(1 + random() % 127)});
        } else if (what < 85) {
            events.push_back(Event{time, channel, 0x80, note, static_cast<std::uint8_t>(random() % 128)});
        } else if (what < 91) {
            events.push_back(Event{time, channel, 0xB0, 55, static_cast<std::uint8_t>(random() % 6)});
        } else if (what < 97) {
            events.push_back(Event{time, channel, 0xB0, 64, static_cast<std::uint8_t>(random() % 2 ? 127 : 0)});
        } else {
            events.push_back(Event{time, channel, 0xC0, static_cast<std::uint8_t>(random() % 128), 0});
        }
    }
    return events;
}

// One generator with a fixed seed runs through all the songs, so they differ from each other but a
// failing song number comes up again on the next run.
TEST(AllocationModel, IndexedRoutingMatchesTheListWalk) {
    std::mt19937 random(20261214);
    for (int song = 0; song < 400; ++song) {
        Settings settings;
        settings.hold = song % 4 != 0;
        const std::vector<Event> events = randomSong(random);
        Arranger arranger(settings, test::recordedParts());
        ModelArranger model(settings);
        for (const Event& event : events) {
            arranger.route(event);
            model.route(event);
        }
        // Channels 0 to 2 are the ones randomSong uses.
        for (int ch = 0; ch < 3; ++ch) {
            const auto& expected = model.parts(ch);
            const auto& parts = arranger.channels[ch].parts;
            // The sizes must agree before expected[i] is read below.
            ASSERT_EQ(parts.size(), expected.size()) << "song " << song << " channel " << ch;
            for (std::size_t i = 0; i < parts.size(); ++i) {
                ASSERT_EQ(test::recorded(arranger, ch, static_cast<int>(i)), expected[i]) << "song " << song << " channel " << ch << " part " << i;
            }
        }
    }
}

}  // namespace
}  // namespace mmlify
