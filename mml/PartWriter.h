// Spells one part, a monophonic voice, as a block of MML.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "smf/Event.h"
#include "settings/Settings.h"
#include "mml/LengthTable.h"
#include "mml/TextBuffer.h"
#include "mml/TextNotes.h"

namespace mmlify {

// Notes and rests with their lengths, the commands of the part's events, "&" where a
// command interrupts a written note, and a line end after every whole note of time. It
// takes the part's events one at a time, in order, as they come.
class PartWriter {
public:
    // With `countNotes`, the writer counts the notes and short values it writes (see notes()).
    PartWriter(TextBuffer& output, const Settings& settings, bool countNotes = false);

    // Called for every event of every part: kept here, so that it is compiled into its caller.
    void write(const Event& event) {
        // One check for room per event; everything below stores into it directly.
        char* out = output_.room(kEventRoom);
        const std::uint8_t kind = event.status & 0xF0;
        std::uint32_t gap = 0;
        if (event.time > prevTime_) {
            gap = event.time - prevTime_;
            out = stretch(out, gap);
        }
        // A command that comes after a stretch of a sounding note ties the note to what
        // follows (a note event ends the note or starts another instead). Whether that
        // happens changes from event to event without a pattern: worked out without a branch.
        const unsigned isCommand = (kind & 0xE0) != 0x80;  // not a note-on or note-off
        *out = '&';
        const unsigned tie = static_cast<unsigned>(gap != 0) & static_cast<unsigned>(noteSounding_) & isCommand;
        out += tie;
        if (countNotes_) [[unlikely]] count(gap, tie != 0);
        linePos_ += gap;
        if (linePos_ >= kWholeNote) {
            linePos_ %= kWholeNote;
            *out++ = '\n';
        }
        if ((kind & 0xE0) == 0x80) {
            // A note-on or note-off only changes what the next stretch spells; which of the
            // two comes is the music's business, so it is settled without a branch.
            const bool on = kind == Status::kNoteOn;
            currentNote_ = on ? event.data1 : currentNote_;
            currentVelocity_ = on ? event.data2 : currentVelocity_;
            noteSounding_ = on;
        } else {
            out = command(out, event, kind);
        }
        output_.commit(out);
        prevTime_ = event.time;
    }

    // With the count asked for: the notes written so far, a note that a tie ("&") carries
    // across commands to the same note counted once, as a reader of the text counts them;
    // and the length values shorter than a 32nd note.
    const TextNotes& notes() const { return notes_; }

private:
    // Counts what an event writes: a stretch of `gap` (before the event changes what
    // sounds), and whether a tie follows it. Each part has a writer of its own: no tie
    // reaches another part.
    void count(std::uint32_t gap, bool tie);

    // The most characters one event writes besides a gap of whole notes: velocity, octave
    // and name, a short length, the tie, the line end and the longest command ("q8%6@255").
    static constexpr std::size_t kEventRoom = 8 + kShortLengthRoom + 2 + 8;

    // Time passes: the sounding note, or a rest, for the length of the gap. Writes at
    // `out`, in room the buffer has given, and returns where the text ends.
    char* stretch(char* out, std::uint32_t gap);
    char* command(char* out, const Event& event, std::uint8_t kind);

    static constexpr int kNone = 255;
    // Octaves of note numbers run from 0 to 21; this one means that none is stated.
    static constexpr int kNoOctave = 22;
    static_assert(0xFF / 12 < kNoOctave);

    // What a note writes to move from one octave to another: nothing, one step or in full.
    struct OctaveChange {
        std::array<char, 3> text;
        std::uint8_t size;
    };
    using OctaveChanges = std::array<std::array<OctaveChange, kNoOctave>, kNoOctave + 1>;
    static constexpr OctaveChanges octaveChanges(char up, char down);
    static const OctaveChanges kOctaveChanges, kReversedOctaveChanges;

    TextBuffer& output_;
    const bool velocity_;
    // Under --tidy a velocity is written again only where its number (a sixteenth of the
    // range) changes: the bits of the velocity that are compared.
    const int velocityBits_;
    const LengthSpellings& lengths_;
    const OctaveChanges& octaveChanges_;  // [from][to]
    std::uint32_t prevTime_ = 0;
    int currentNote_ = kNone;
    int currentVelocity_ = kNone;
    int writtenVelocity_ = kNone;
    std::uint64_t linePos_ = 0;  // wide, so that no gap makes it wrap
    int currentOctave_ = kNoOctave;
    bool noteSounding_ = false;
    bool programSeen_ = false;

    // The count, with the note that the last tie written carries on, until a note or a
    // rest is written.
    const bool countNotes_;
    TextNotes notes_;
    bool tiePending_ = false;
    int tiedNote_ = kNone;
};

}  // namespace mmlify
