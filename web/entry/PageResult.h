// Everything one conversion gives the page, kept until the next: the document or the
// message, and the records the page reads as plain 32-bit arrays.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mml/TextBuffer.h"
#include "web/entry/DocumentLines.h"
#include "web/entry/SongFacts.h"
#include "web/entry/SplicedText.h"
#include "web/entry/VoiceMap.h"

namespace mmlify {

// One channel of the report, as 32-bit numbers: the cut notes are dropped or shortened, or,
// in a channel that keeps its highest or lowest pitches, given no voice when struck; the
// program is the channel's first program change plus one, or 0; omitted is 1 for a channel
// left out (by --omit, or by --fit).
struct ChannelRecord {
    std::uint32_t channel, writtenParts, notes, cut, needs, steered, needsWithoutPedal, dropped, shortened, program,
        omitted, unvoiced;
};

// One grid of the chart of every candidate grid: its note value, the notes it moves, its
// largest move (ticks), the notes it loses and the short length values it leaves.
struct GridRecord {
    std::uint32_t grid, moved, largest, lost, shortValues;
};

struct PageResult {
    std::vector<std::uint8_t> input;
    std::vector<char> words;
    std::string message;  // a bad option's or the reader's message; empty with a document
    std::uint32_t reason = 0;  // what the message is about: a PageReason
    TextBuffer document;
    DocumentLines lines;  // the document's, for the page's view
    VoiceMap map;
    // Where each lane's notes lie in the module's memory, and how many: made when asked.
    std::vector<std::uint32_t> notePieces;
    std::vector<ChannelRecord> channels;
    std::vector<SongFacts::Meter> meters;
    // With --fit: the voices chosen for each channel (0 where the file's or the settings'
    // own stand), and for every budget worth asking about, its parts and cut notes.
    std::vector<std::uint32_t> chosen;
    std::vector<std::uint32_t> fitCurve;
    std::string names;  // each channel's name, ended by a NUL byte
    // The timing: the length values shorter than a 32nd note in the document; with
    // --report, also the grid that suits the song, as its line says it: the note value (0
    // for none), the notes moved, the largest move, the notes lost and the short values left.
    std::vector<std::uint32_t> grid;
    // Asked for before converting: the chart of every candidate grid, coarsest first.
    bool chartGrids = false;
    std::vector<GridRecord> gridChart;
    // An edited text read back: where it stops being MML, and the MIDI file it plays as.
    std::uint32_t errorLine = 0, errorColumn = 0;
    std::vector<std::uint8_t> midi;
    // An edit of one part of a long document: the input holds the changed parts, to be
    // spliced into the held document of this number (0: the input is the whole text).
    std::uint32_t spliceInto = 0;
    std::vector<Splice> splices;
};

// A count as a record's 32-bit number, held at the largest where it is larger.
inline std::uint32_t narrow(std::uint64_t count) {
    return count > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(count);
}

}  // namespace mmlify
