// What the newest-note rule does to a channel with every voice count up to a bound, found in
// one pass over the song instead of one routing per count: the notes it cuts, and the parts
// that get a single note (one that sounds to the end), which decide the parts it writes.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "smf/Event.h"

namespace mmlify {

// With each voice count, a full channel cuts the note that began earliest (among notes that
// began together, the one that came last) for a new one; notes end at their key's note-off,
// under the hold pedal when it comes up, or with the song. Which part a note takes is left
// aside: the parts a channel writes follow from what each part gets (see VoiceFit).
//
// A note that sounds with some number of voices sounds with every larger number too: no
// count cuts a note that a smaller one still holds. So each sounding note needs only its
// level, the fewest voices with which it sounds, and each count only how many notes sound
// with it: a note-on cuts, in each full count, the earliest of the notes at or below its
// level, and a note that ends leaves every count from its level up.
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
        // Earlier is smaller: the note-on's tick in the upper 32 bits, then the note-ons
        // counted backwards (so that of notes that began together the one that came last is
        // the earliest).
        std::uint64_t key;
        std::uint16_t part;   // the part this note is the first of (the same with every count), or kNoPart
        std::uint16_t level;  // the fewest voices with which it sounds
        std::uint8_t pitch;
        std::uint32_t order() const { return UINT32_MAX - static_cast<std::uint32_t>(key); }
    };
    struct Channel {
        // The notes that sound with the bound, in no order, and by voice count from 1 to the
        // bound: how many sound, the notes cut and, once the song ends, the parts whose first
        // note still sounds. Empty until the channel's first note.
        std::vector<Note> notes;
        std::vector<std::uint16_t> sounding;
        std::vector<std::uint64_t> cut, lone;
        // The counts followed one by one: those up to the most notes that ever sounded at
        // once. Each larger count holds every note that sounds, and has cut none.
        std::size_t apart = 0;
        // Whether every count is full, with its notes in order of their levels, and the
        // note-ons since then that found it so (the notes they cut are not yet counted).
        bool allFull = false;
        std::uint64_t allFullNoteOns = 0;
        // A note is released once a note-off of its pitch came under the pedal after it: the
        // order of the latest such note-off, by pitch (the same with every count).
        std::array<std::uint32_t, 256> releasedUpTo{};
        std::uint32_t order = 0;
        bool isReleased(const Note& note) const { return releasedUpTo[note.pitch] > note.order(); }
        // As with voices enough for every note: how many sound, and the most that ever did.
        std::array<std::uint32_t, 256> unreleased{};
        std::uint64_t released = 0, allSounding = 0, mostSounding = 0;
        std::uint8_t hold = 0;
    };

    void noteOn(Channel& channel, std::uint32_t time, std::uint8_t pitch);
    void noteOff(Channel& channel, std::uint8_t pitch);
    void pedalUp(Channel& channel);
    void end(Channel& channel);
    // The notes that `ends` picks stop sounding.
    template <class Ends>
    void remove(Channel& channel, Ends&& ends) const;

    std::uint16_t channels_;
    std::size_t counts_;
    bool hold_;
    // A note-on's scratch: by level, the earliest note there and its key.
    std::vector<std::uint64_t> earliestKey_;
    std::vector<std::uint32_t> earliest_;
    std::array<Channel, 16> state_;
};

}  // namespace mmlify
