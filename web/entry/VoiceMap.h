// What the page's voice map draws, taken from the routed parts: a lane for every written
// part, each note a bar from its note-on to the event that ended it there, the notes that
// were cut short to make room for another, and the song's tempo changes.
#pragma once

#include <cstdint>
#include <vector>

#include "arranger/Arranger.h"
#include "arranger/CutNote.h"

namespace mmlify {

// Plain 32-bit records, so that the page reads them as one Uint32Array each.
struct VoiceMap {
    struct Lane {
        std::uint32_t channel;    // 0 to 15
        std::uint32_t part;       // the part's index in its channel, from 0
        std::uint32_t firstNote;  // its notes are notes[firstNote, firstNote + noteCount)
        std::uint32_t noteCount;
    };
    struct Note {
        std::uint32_t start, end;  // ticks at 480 per quarter note
        std::uint32_t pitch;       // the note number
        std::uint32_t flags;       // kCut, and the velocity in bits 8 to 15
    };
    struct Tempo {
        std::uint32_t time, bpm;
    };
    static constexpr std::uint32_t kCut = 1;

    std::vector<Lane> lanes;
    std::vector<Note> notes;
    std::vector<Tempo> tempos;
};

// The map of a routed arranger; `cuts` are the notes it logged as cut short, in order.
VoiceMap voiceMap(const Arranger& arranger, const std::vector<CutNote>& cuts);

}  // namespace mmlify
