// What the newest-note rule does to a channel with every voice count up to a bound, found in
// one pass over the song instead of one routing per count: the notes it cuts, and the parts
// that get a single note (one that sounds to the end), which decide the parts it writes.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "smf/Event.h"

namespace mmlify {

// Each voice count keeps only what decides its cuts: its sounding notes, oldest first. A full
// channel cuts the note that began earliest (among notes that began together, the one that
// came last) for a new one; notes end at their key's note-off, under the hold pedal when it
// comes up, or with the song. Which part a note takes is left aside: the parts a channel
// writes follow from what each part gets (see VoiceFit).
class NewestCuts {
public:
    // Follows the channels in `channels` (bit c for channel c) with 1 to `mostVoices` voices
    // (kMostVoices at most);
    // `hold`: whether the hold pedal keeps released notes sounding (the settings' switch).
    NewestCuts(std::uint16_t channels, int mostVoices, bool hold);

    // Events in time order, as the arranger gets them; the end marker ends the song. A
    // channel whose voice count the file sets (controller 55) is no longer followed.
    void route(const Event& event);

    // After the end marker, for `voices` from 1 to the bound: the notes cut, and the parts
    // below `voices` whose only note event is a note-on (their first note sounds to the end).
    std::uint64_t cut(int channel, int voices) const;
    std::uint64_t loneParts(int channel, int voices) const;
    // The parts written with `voices`, when every part gets `everyPart` events besides its
    // notes (the commands to each voice, and the end; one at least) and a part is written
    // with three events: with three, every voice; with two, every voice that gets a note;
    // with only the end, every voice that gets more than a note-on.
    std::uint64_t writtenParts(int channel, int voices, std::uint64_t everyPart) const;

private:
    static constexpr std::uint16_t kNoPart = UINT16_MAX;
    struct Note {
        std::uint32_t order;  // counts the channel's note-ons: larger is later
        std::uint16_t part;   // the part this note is the first of (the same with every count), or kNoPart
        std::uint8_t pitch;
    };
    // One voice count's sounding notes: those of earlier ticks, oldest first (from
    // earlier[first] on), then those of the latest tick in the order they came (so the last
    // is the oldest of them).
    struct Count {
        std::vector<Note> earlier, latest;
        std::size_t first = 0;
        std::uint32_t tick = 0;
        std::array<std::uint8_t, 256> unreleased{};  // a count holds at most 255 notes
        std::uint32_t released = 0;
        std::uint64_t cut = 0, lone = 0;
    };
    struct Channel {
        // counts[v - 1]: with v voices, once v notes have sounded at once. Until then (and
        // while some count up to the bound is not yet apart) every such count is `unlimited`,
        // the notes as with voices enough for all, which cuts none.
        std::vector<Count> counts;
        Count unlimited;
        // A note is released once a note-off of its pitch came under the pedal after it: the
        // order of the latest such note-off, by pitch (the same with every count).
        std::array<std::uint32_t, 256> releasedUpTo{};
        std::uint32_t order = 0;
        bool isReleased(const Note& note) const { return releasedUpTo[note.pitch] > note.order; }
        // As with voices enough for every note: how many sound, and the most that ever did.
        std::array<std::uint32_t, 256> unreleased{};
        std::uint64_t released = 0, sounding = 0, mostSounding = 0;
        std::uint8_t hold = 0;
    };

    void noteOn(Channel& channel, std::uint32_t time, std::uint8_t pitch);
    void noteOff(Channel& channel, std::uint8_t pitch);
    void pedalUp(Channel& channel);
    void end(Channel& channel);
    // The notes `count` holds stop sounding: those `ends` picks.
    template <class Ends>
    static void remove(Count& count, Ends&& ends);
    // Calls `visit(count, voices)` for each count apart, then for the shared one while some
    // count up to the bound has not parted from it (its voices: SIZE_MAX).
    template <class Visit>
    void eachCount(Channel& channel, Visit&& visit) const;

    std::uint16_t channels_;
    std::size_t counts_;
    bool hold_;
    std::array<Channel, 16> state_;
};

}  // namespace mmlify
