// The page's way into the converter, compiled to WebAssembly: the file's bytes and the
// words of the equivalent command line in; the document or the message, the voice map and
// each channel's report out, as plain arrays with their lengths (PageConversion does the
// work).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "pipeline/CommandLine.h"
#include "web/entry/MmlForPage.h"
#include "web/entry/PageConversion.h"
#include "web/entry/PageResult.h"
#include "web/entry/SplicedText.h"
#include "web/entry/Statuses.h"

#define MMLIFY_EXPORT(name) extern "C" __attribute__((export_name(#name)))

// The host throws from here: the run is abandoned and the module made afresh.
extern "C" __attribute__((import_module("env"), import_name("outOfMemory"))) void hostOutOfMemory();

// Without exceptions both a failed operator new and the converter's own arrays end in
// abort when memory runs out; nothing else in the converter aborts.
extern "C" void abort() {
    hostOutOfMemory();
    __builtin_trap();
}

// Without exceptions, the library's operator new returns null when memory runs out; these
// abort instead, so that nothing is ever written through a null pointer.
void* operator new(std::size_t size) {
    if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
    abort();
}
void* operator new[](std::size_t size) { return ::operator new(size); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }

namespace {

using namespace mmlify;

PageResult* result = nullptr;

// The long document whose parts are edited one at a time, kept across readings so that each
// reading gets only the parts changed; and the page's number for it (0: none held).
std::vector<std::uint8_t> held;
std::uint32_t heldNumber = 0;

// A conversion takes about this many bytes of memory for each byte of its input (the 10 MB
// bench file took 60 MB).
constexpr std::size_t kMemoryPerInputByte = 6;

// Grows the module's memory by `size` bytes at once, if it has not that much free, and
// leaves them free: grown as the allocator asks for it, a little at a time, the memory took
// about a tenth of a first conversion of the 10 MB bench file in node (less in Chromium).
// The bytes are not touched, so the system gives the page none of them until they are
// used. Seen through a volatile pointer, the block is not optimized away.
void makeRoom(std::size_t size) {
    static void* volatile room;
    room = std::malloc(size);
    std::free(room);
}

}  // namespace

// Room for the file's bytes; everything of the previous conversion is released.
MMLIFY_EXPORT(mmlify_input) std::uint8_t* mmlifyInput(std::uint32_t size) {
    delete result;
    // At most what the module can address: the product may not fit its size_t.
    makeRoom(static_cast<std::size_t>(std::min<std::uint64_t>(std::uint64_t{size} * kMemoryPerInputByte, SIZE_MAX)));
    result = new PageResult;
    result->input.resize(size);
    return result->input.data();
}

// Room for the command line's words, each ended by a NUL byte; call after mmlify_input.
MMLIFY_EXPORT(mmlify_words) char* mmlifyWords(std::uint32_t size) {
    result->words.assign(size, '\0');
    return result->words.data();
}

// Asks the next conversion for the chart of every candidate grid; call after mmlify_input.
MMLIFY_EXPORT(mmlify_chart_grids) void mmlifyChartGrids() { result->chartGrids = true; }
MMLIFY_EXPORT(mmlify_grid_chart) const GridRecord* mmlifyGridChart() { return result->gridChart.data(); }
MMLIFY_EXPORT(mmlify_grid_chart_count) std::uint32_t mmlifyGridChartCount() { return narrow(result->gridChart.size()); }

// Converts the input with the options among the words (the first word is the program's
// name, the last the input's). Returns 0 with the document, 1 with the reader's message, or
// 255 with the message of a bad option value.
MMLIFY_EXPORT(mmlify_convert) std::int32_t mmlifyConvert() {
    // A new conversion ends any edit: the held document is of no more use.
    held = {};
    heldNumber = 0;
    return convertForPage(*result);
}

// Every note of the input as the file plays it (see FileNotes.h), laid out as the voice map:
// kPageDone, or kPageBadOption for options the command line refuses.
MMLIFY_EXPORT(mmlify_file_notes) std::int32_t mmlifyFileNotes() { return fileNotesForPage(*result); }

// Reads the input as an MML text (an edit of a document): 0 with the voice map and the
// channels as a conversion gives them, or 1 with the reader's message and its place; with
// `midi` nonzero, also the Standard MIDI File that plays the text.
// With splices (see mmlify_splices), the text read is the held document with the input's
// parts spliced in, and 2 says the module holds no such document.
MMLIFY_EXPORT(mmlify_read) std::int32_t mmlifyRead(std::int32_t midi) {
    if (result->spliceInto != 0) {
        if (result->spliceInto != heldNumber) return kPageNotHeld;
        result->input = spliced(held, result->splices, result->input);
    }
    return readForPage(*result, midi != 0);
}

// Room for a long document (numbered by the page from 1) that later readings splice their
// edits into; the one held before is released.
MMLIFY_EXPORT(mmlify_hold) std::uint8_t* mmlifyHold(std::uint32_t number, std::uint32_t size) {
    held = {};
    held.resize(size);
    heldNumber = number;
    return held.data();
}

// Room for `count` splices, each (from, to, length) as three 32-bit numbers: the next
// mmlify_read puts the input's bytes, one replacement after another, in place of those
// stretches of held document `number`. Call after mmlify_input.
MMLIFY_EXPORT(mmlify_splices) Splice* mmlifySplices(std::uint32_t number, std::uint32_t count) {
    result->spliceInto = number;
    result->splices.assign(count, {});
    return result->splices.data();
}
MMLIFY_EXPORT(mmlify_error_line) std::uint32_t mmlifyErrorLine() { return result->errorLine; }
MMLIFY_EXPORT(mmlify_error_column) std::uint32_t mmlifyErrorColumn() { return result->errorColumn; }
MMLIFY_EXPORT(mmlify_midi) const std::uint8_t* mmlifyMidi() { return result->midi.data(); }
MMLIFY_EXPORT(mmlify_midi_size) std::uint32_t mmlifyMidiSize() { return narrow(result->midi.size()); }

// The document (with its final line end) after 0, else the message (without one).
MMLIFY_EXPORT(mmlify_text) const char* mmlifyText() {
    return result->message.empty() ? result->document.view().data() : result->message.data();
}
MMLIFY_EXPORT(mmlify_text_size) std::uint32_t mmlifyTextSize() {
    return static_cast<std::uint32_t>(result->message.empty() ? result->document.view().size() : result->message.size());
}

// Where each line of the document starts, then one past its end; its longest line.
MMLIFY_EXPORT(mmlify_lines) const std::uint32_t* mmlifyLines() { return result->lines.starts.data(); }
MMLIFY_EXPORT(mmlify_line_count) std::uint32_t mmlifyLineCount() { return narrow(result->lines.starts.size()); }
MMLIFY_EXPORT(mmlify_longest_line) std::uint32_t mmlifyLongestLine() { return result->lines.longest; }

// What the message is about (a PageReason), so that the page never reads its words.
MMLIFY_EXPORT(mmlify_reason) std::uint32_t mmlifyReason() { return result->reason; }

MMLIFY_EXPORT(mmlify_lanes) const VoiceMap::Lane* mmlifyLanes() { return result->map.lanes.data(); }
MMLIFY_EXPORT(mmlify_lane_count) std::uint32_t mmlifyLaneCount() { return narrow(result->map.lanes.size()); }
// Each lane's notes as a piece of the module's memory, in the lanes' order: where it starts
// and how many notes it holds (the page puts them together as it copies them).
MMLIFY_EXPORT(mmlify_note_pieces) const std::uint32_t* mmlifyNotePieces() {
    result->notePieces.clear();
    for (const std::vector<VoiceMap::Note>& notes : result->map.laneNotes) {
        result->notePieces.push_back(narrow(reinterpret_cast<std::uintptr_t>(notes.data())));
        result->notePieces.push_back(narrow(notes.size()));
    }
    return result->notePieces.data();
}
MMLIFY_EXPORT(mmlify_note_count) std::uint32_t mmlifyNoteCount() { return narrow(result->map.noteCount()); }
MMLIFY_EXPORT(mmlify_tempos) const VoiceMap::Tempo* mmlifyTempos() { return result->map.tempos.data(); }
MMLIFY_EXPORT(mmlify_tempo_count) std::uint32_t mmlifyTempoCount() { return narrow(result->map.tempos.size()); }
MMLIFY_EXPORT(mmlify_chosen) const std::uint32_t* mmlifyChosen() { return result->chosen.data(); }
// The timing's figures (see PageResult::grid): one, or six with --report.
MMLIFY_EXPORT(mmlify_grid) const std::uint32_t* mmlifyGrid() { return result->grid.data(); }
MMLIFY_EXPORT(mmlify_grid_count) std::uint32_t mmlifyGridCount() { return narrow(result->grid.size()); }
MMLIFY_EXPORT(mmlify_chosen_count) std::uint32_t mmlifyChosenCount() { return narrow(result->chosen.size()); }
MMLIFY_EXPORT(mmlify_fit_curve) const std::uint32_t* mmlifyFitCurve() { return result->fitCurve.data(); }
MMLIFY_EXPORT(mmlify_fit_count) std::uint32_t mmlifyFitCount() { return narrow(result->fitCurve.size() / 2); }
MMLIFY_EXPORT(mmlify_meters) const SongFacts::Meter* mmlifyMeters() { return result->meters.data(); }
MMLIFY_EXPORT(mmlify_meter_count) std::uint32_t mmlifyMeterCount() { return narrow(result->meters.size()); }
// The sixteen channels' names, each ended by a NUL byte (empty where the file names none).
MMLIFY_EXPORT(mmlify_names) const char* mmlifyNames() { return result->names.data(); }
MMLIFY_EXPORT(mmlify_names_size) std::uint32_t mmlifyNamesSize() { return narrow(result->names.size()); }
MMLIFY_EXPORT(mmlify_channels) const ChannelRecord* mmlifyChannels() { return result->channels.data(); }
MMLIFY_EXPORT(mmlify_channel_count) std::uint32_t mmlifyChannelCount() { return narrow(result->channels.size()); }

// The message the command line prints when memory runs out (0) or a file can't be read (1),
// ended by a NUL byte.
MMLIFY_EXPORT(mmlify_message) const char* mmlifyMessage(std::int32_t which) {
    return which == 0 ? kMemoryMessage : kReadMessage;
}

// Releases everything of the last conversion.
MMLIFY_EXPORT(mmlify_release) void mmlifyRelease() {
    delete result;
    result = nullptr;
}
