// What the page's voice map draws: a lane for every written part, each note a bar from its
// note-on to the event that ended it there, the notes that were cut short to make room for
// another, and the song's tempo changes. Each part records its own as it is routed.
#pragma once

#include <cstdint>
#include <vector>

#include "arranger/Arranger.h"
#include "mml/PartText.h"

namespace mmlify {

// Plain 32-bit records, so that the page reads them as one Uint32Array each. A song of a
// million notes makes the notes the most of what a conversion holds, so each is three words.
struct VoiceMap {
    struct Lane {
        std::uint32_t channel;    // 0 to 15
        std::uint32_t part;       // the part's index in its channel, from 0
        std::uint32_t firstNote;  // its notes are notes[firstNote, firstNote + noteCount)
        std::uint32_t noteCount;
        std::uint32_t heading;    // where the part's heading starts in the document
        std::uint32_t cut;        // of its notes, those cut short
        std::uint32_t dropped;    // and of those, the ones dropped
        // The lowest and highest note number among its notes (both 60 when it has none), so
        // that the page scales its lanes and fills its table without going through the notes.
        std::uint32_t lowest, highest;
        std::uint32_t reach;  // the latest end among its notes, 0 when it has none
    };
    struct Note {
        static constexpr std::uint32_t kVelocityShift = 8, kPitchShift = 16;
        std::uint32_t start, end;  // ticks at 480 per quarter note
        // kCut, kDropped, the velocity in bits 8 to 15 and the note number in bits 16 to 23
        std::uint32_t flags;

        static Note of(std::uint32_t start, std::uint32_t end, std::uint32_t pitch, std::uint32_t velocity) {
            return {start, end, (pitch & 0xFF) << kPitchShift | (velocity & 0xFF) << kVelocityShift};
        }
        std::uint32_t pitch() const { return flags >> kPitchShift & 0xFF; }
    };
    struct Tempo {
        std::uint32_t time, bpm;
    };
    // Cut short to make room for another note; dropped besides when that left it no time at
    // all (nothing of it is in the MML), else shortened.
    static constexpr std::uint32_t kCut = 1;
    static constexpr std::uint32_t kDropped = 2;

    std::vector<Lane> lanes;
    // Each lane's notes, kept where its part gathered them: the page puts them together in
    // one array as it copies them out (a song of a million notes was copied once more here).
    // Lane i's are the map's notes from lanes[i].firstNote on.
    std::vector<std::vector<Note>> laneNotes;
    std::vector<Tempo> tempos;
    std::size_t notes = 0;  // over every lane

    std::size_t noteCount() const { return notes; }
    // The map's note `index`, counted over every lane.
    const Note& note(std::size_t index) const;
};

// What a lane's record says of its notes, gathered note by note: how many were cut and
// dropped, their range of pitch and the latest end.
struct LaneFacts {
    std::uint32_t cut = 0, dropped = 0;
    std::uint32_t lowest = UINT32_MAX, highest = 0;
    std::uint32_t reach = 0;

    void add(const VoiceMap::Note& note) {
        cut += (note.flags & VoiceMap::kCut) != 0;
        dropped += (note.flags & VoiceMap::kDropped) != 0;
        lowest = note.pitch() < lowest ? note.pitch() : lowest;
        highest = note.pitch() > highest ? note.pitch() : highest;
        reach = note.end > reach ? note.end : reach;
    }
};

// A part spelled as MML that also keeps its notes for the map, and its tempo changes (only
// the parts that carry the song's tempo get any).
class MappedPart : public PartText {
public:
    // With `countNotes`, it counts its notes and short values as it spells them (PartText).
    MappedPart(const Settings& settings, TextBudget* budget, bool countNotes = false)
        : PartText(settings, budget, countNotes) {}

    void append(const Event& event) override;
    void noteCut() override { cutDue_ = true; }

    std::vector<VoiceMap::Note>& notes() { return notes_; }
    // Of its notes so far: gathered as they come, since going through a million notes once
    // more took a few percent of a conversion in the page.
    const LaneFacts& facts() const { return facts_; }
    const std::vector<VoiceMap::Tempo>& tempos() const { return tempos_; }

private:
    void endNote(std::uint32_t time, bool cut);

    std::vector<VoiceMap::Note> notes_;
    LaneFacts facts_;
    std::vector<VoiceMap::Tempo> tempos_;
    VoiceMap::Note sounding_{};
    bool noteSounding_ = false;
    bool cutDue_ = false;  // the next event ends a note cut short
};

// Adds a lane of `notes` (in order of their starts), which it takes, to the map, heading at
// `heading` in the document, with its counts, its range of pitch and its reach.
void appendLane(VoiceMap& map, std::uint32_t channel, std::uint32_t part, std::uint32_t heading,
                std::vector<VoiceMap::Note> notes);
// The same, with the facts of `notes` already gathered.
void appendLane(VoiceMap& map, std::uint32_t channel, std::uint32_t part, std::uint32_t heading,
                std::vector<VoiceMap::Note> notes, const LaneFacts& facts);

// The map of an arranger whose parts are MappedPart; their notes move into it. Lanes are in
// the document's order of the parts; their headings are left for the caller to fill in.
// Each lane counts its notes cut short and dropped: the page counts them nowhere else.
VoiceMap voiceMap(Arranger& arranger);

}  // namespace mmlify
