// A channel that keeps its highest (or lowest) held pitches, as a monophonic synthesizer
// with high- or low-note priority plays them: after every tick, its V voices sound the V
// pitches its rule ranks first, keys held down before notes held only by the pedal.
#pragma once

#include <array>
#include <cstdint>

#include "arranger/Pitches.h"
#include "settings/Settings.h"
#include "smf/Event.h"

namespace mmlify {

struct RankedVoices {
    // A held note that gets a voice back, after losing it or never having had one, sounds
    // only if it keeps it this long: the short gaps between a line's notes stay silent.
    static constexpr std::uint32_t kShortestReturn = kWholeNote / 32;  // a 32nd note

    KeepRule rule = KeepRule::Top;
    Pitches keys;      // held down
    Pitches pedal;     // released under the hold pedal, which still holds them
    int keyCount = 0, pedalCount = 0;  // their sizes
    int placedCount = 0;
    // Something in the current tick may have changed which pitches are chosen; when nothing
    // has, the tick only counts the notes struck without a voice.
    bool reranked = false;
    Pitches placed;    // given a part: sounding, or waiting to sound again
    Pitches waiting;   // placed, but not written until they have kept the part long enough
    Pitches heldBack;  // waiting, and their parts' events wait with them in a stand-in sink
    Pitches struck;    // struck in the current tick: a new note of the file
    Pitches restruck;  // struck again in the current tick while placed
    Pitches counted;   // the current note of the pitch is counted as cut
    Pitches taken;     // the parts (by index) that hold a placed pitch
    // What a pitch's note needs when it is placed or sounds again, side by side: a note's
    // part, velocity and wait are mostly wanted together.
    struct Note {
        std::uint32_t waitingSince = 0;  // the tick it got its part, while it waits
        std::uint8_t velocity = 0;
        std::uint8_t part = 0;  // its part's index, while placed
    };
    std::array<Note, Pitches::kSize> notes{};

    // A pitch's rank under the rule: the higher, the sooner chosen. Data bytes run to 255.
    int rankOf(int pitch) const { return pitch ^ (rule == KeepRule::Bottom ? 0xFF : 0); }
    // While every voice is given to a key held down, the rank of the last of them, and -1
    // otherwise: a pitch struck that ranks below it, not held before, leaves the chosen
    // pitches as they are. Set each time a tick is settled in full, and asked only while the
    // channel is not reranked: whatever changes what is placed, which placed pitches the
    // pedal holds, or the voice count, must mark it reranked.
    int floor = -1;
    // Calls `visit(pitch)` for the first `n` pitches of `held` in the order of the rule (it
    // holds at least `n`).
    template <class Visit>
    void walkFirst(const Pitches& held, int n, Visit&& visit) const {
        if (rule == KeepRule::Bottom) {
            held.lowestFirst(n, visit);
        } else {
            held.highestFirst(n, visit);
        }
    }
};

}  // namespace mmlify
