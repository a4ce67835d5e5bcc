// What an MML document says, as the MML reader reads it: each part's notes and commands at
// their times, in ticks at 480 a quarter note from the part's start.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mml/TextCursor.h"

namespace mmlify {

// One note of a part: notes joined by "&" with the same pitch are one note.
struct MmlNote {
    std::uint64_t start = 0;
    std::uint32_t length = 0;   // at least a tick; a part's times stay below 2^32
    std::uint8_t pitch = 0;     // octave x 12 + the name's place from c; middle C (60) is o5c
    std::int8_t velocity = -1;  // the "v" value in force (MIDI velocity / 8), or -1 before any "v"

    std::uint64_t end() const { return start + length; }
    friend bool operator==(const MmlNote&, const MmlNote&) = default;
};
// A song holds millions of notes and commands: their fields are laid out without a gap.
static_assert(sizeof(MmlNote) == 16);

// The commands a part writes besides its notes.
enum class MmlCommandKind : std::uint8_t {
    Level,       // "@v": the channel volume, 0 to 255
    Pan,         // "@p": the pan less 64, so 0 is the middle
    Program,     // "@"
    Detune,      // "k": 127.2/8192 of a semitone a unit, signed
    Tempo,       // "t": beats a minute, 1 to 65535
    LoopMarker,  // " $ ": where playing loops back to; its value is 0
    Gate,        // "q8%6": the gate before "%", in eighths of a note's length
};

struct MmlCommand {
    std::uint64_t time = 0;
    std::int32_t value = 0;
    MmlCommandKind kind = MmlCommandKind::Level;
    // Written after an "&" whose note then ends at this time: the command came while the
    // note still sounded, before it ended (the text "c4&@v90r4").
    bool beforeNoteEnd = false;

    friend bool operator==(const MmlCommand&, const MmlCommand&) = default;
};
static_assert(sizeof(MmlCommand) == 16);

// One part: the block under a heading "// ch:N pt:M", up to its ";".
struct MmlPart {
    int channel = 1;  // the MIDI channel, 1 to 16
    int part = 1;     // from 1
    std::uint64_t headingLine = 1;
    std::vector<MmlNote> notes;        // in order of their starts
    std::vector<MmlCommand> commands;  // in the order written, so in time order
    std::uint64_t end = 0;             // the time of the ";"
};

// A line that the reader skipped, and why.
struct MmlWarning {
    TextPosition position;
    std::string text;
};

struct MmlDocument {
    // "#REV;" stood at the top: ">" is an octave up and "<" one down (without it they
    // trade places).
    bool octaveUpIsGreater = false;
    std::vector<MmlPart> parts;  // in the document's order
    std::vector<MmlWarning> warnings;
};

}  // namespace mmlify
