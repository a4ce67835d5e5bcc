// Writes js/constants.js for the web build: the converter's numbers and names that the page
// uses too, taken from its own headers, so that the page never writes them a second time.
#include <cstddef>
#include <cstdio>
#include <utility>

#include "arranger/Arranger.h"
#include "arranger/Voices.h"
#include "mml/NoteNames.h"
#include "pipeline/CommandLine.h"
#include "smf/Event.h"
#include "smf/ReadError.h"
#include "web/entry/PageResult.h"
#include "web/entry/Statuses.h"

// The module goes to standard output piece by piece, so the order of the calls is the order of the
// script, and an object opened by one call must be closed by a later one.
int main() {
    using namespace mmlify;
    // A record's width in 32-bit numbers. The argument serves only for its type, so callers pass
    // an empty one.
    constexpr auto words = [](auto record) { return sizeof record / sizeof(std::uint32_t); };
    std::printf("// Made by the web build from the converter's own headers: its numbers and names that the\n"
                "// page uses too. Edit the headers, never this file.\n");
    // printf does not convert its arguments: a constant whose type changes in its header needs its
    // format changed here as well.
    std::printf("export const kTicksPerQuarter = %u;\n", kResolution);
    std::printf("export const kMidiChannels = %d;\n", Arranger::kMidiChannels);
    std::printf("export const kMostVoices = %d;\n", kMostVoices);
    std::printf("export const kMostFitParts = %d;\n", kMostFitParts);
    std::printf("// The note flags of the voice map.\n");
    std::printf("export const kCutFlag = %u;\nexport const kDroppedFlag = %u;\n", VoiceMap::kCut, VoiceMap::kDropped);
    std::printf("// A note's number is in its flags, from this bit on (8 bits).\n");
    // The page gets a note's number as (flags >> kPitchShift) & 255; the cut and dropped flags
    // share the same 32-bit number.
    std::printf("export const kPitchShift = %u;\n", VoiceMap::Note::kPitchShift);
    // Each record's fields by their place, from the structs themselves: the page reads a
    // field where the converter wrote it, whatever order the struct gives them.
    std::printf("// Each record the converter returns: its 32-bit numbers, and each field's place among them\n"
                "// (records.js reads them).\n");
// Expands to two arguments, the field's name as text and its place: a field 8 bytes into its
// struct has place 2. The division is exact only for fields that start on a multiple of 4 bytes,
// so a record must be made of 32-bit numbers.
#define FIELD(record, field) #field, offsetof(record, field) / sizeof(std::uint32_t)
    // Prints one record as a line of the object. The names come as a flat list in which a name and
    // its place alternate, as FIELD makes them.
    const auto fields = [](const char* record, std::size_t width, auto... names) {
        std::printf("  %s: { width: %zu", record, width);
        const auto one = [](const char* name, std::size_t place) { std::printf(", %s: %zu", name, place); };
        // Takes two arguments off the list and hands the rest to itself; a lambda has no name to
        // call itself by, so it is passed along as self. The test has to be if constexpr: with a
        // plain if, the call with nothing left would still be compiled, and it lacks a name and a
        // place.
        const auto pairs = [&](auto&& self, const char* name, std::size_t place, auto... rest) -> void {
            one(name, place);
            if constexpr (sizeof...(rest) > 0) self(self, rest...);
        };
        if constexpr (sizeof...(names) > 0) pairs(pairs, names...);
        std::printf(" },\n");
    };
    std::printf("export const kRecords = {\n");
    // The width follows the struct by itself, but the fields are listed by hand. A field added to
    // a struct stays unknown to the page until it has a FIELD here, and a renamed one fails to
    // compile.
    fields("lanes", words(VoiceMap::Lane{}), FIELD(VoiceMap::Lane, channel), FIELD(VoiceMap::Lane, part),
           FIELD(VoiceMap::Lane, firstNote), FIELD(VoiceMap::Lane, noteCount), FIELD(VoiceMap::Lane, heading),
           FIELD(VoiceMap::Lane, cut), FIELD(VoiceMap::Lane, dropped), FIELD(VoiceMap::Lane, lowest),
           FIELD(VoiceMap::Lane, highest), FIELD(VoiceMap::Lane, reach));
    fields("notes", words(VoiceMap::Note{}), FIELD(VoiceMap::Note, start), FIELD(VoiceMap::Note, end),
           FIELD(VoiceMap::Note, flags));
    fields("tempos", words(VoiceMap::Tempo{}), FIELD(VoiceMap::Tempo, time), FIELD(VoiceMap::Tempo, bpm));
    fields("channels", words(ChannelRecord{}), FIELD(ChannelRecord, channel), FIELD(ChannelRecord, writtenParts),
           FIELD(ChannelRecord, notes), FIELD(ChannelRecord, cut), FIELD(ChannelRecord, needs),
           FIELD(ChannelRecord, steered), FIELD(ChannelRecord, needsWithoutPedal), FIELD(ChannelRecord, dropped),
           FIELD(ChannelRecord, shortened), FIELD(ChannelRecord, program), FIELD(ChannelRecord, omitted),
           FIELD(ChannelRecord, unvoiced));
    fields("meters", words(SongFacts::Meter{}), FIELD(SongFacts::Meter, time), FIELD(SongFacts::Meter, numerator),
           FIELD(SongFacts::Meter, denominator));
    fields("grids", words(GridRecord{}), FIELD(GridRecord, grid), FIELD(GridRecord, moved),
           FIELD(GridRecord, largest), FIELD(GridRecord, lost), FIELD(GridRecord, shortValues));
#undef FIELD
    // The fit's curve is pairs of parts and notes lost; the chosen voices one number a channel.
    std::printf("  fit: { width: 2, parts: 0, lost: 1 },\n  chosen: { width: 1 },\n};\n");
    std::printf("// What a message is about, by code: the reader's reasons, and the refused options.\n");
    std::printf("export const kReason = {\n");
    // Also a list kept by hand: a new ReadError gets no name in the page until it is added. The
    // names on the left are what the page's scripts use, so changing one changes them too.
    const std::pair<const char*, ReadError> reads[] = {
        {"headerIllegal", ReadError::HeaderIllegal}, {"headerLengthIllegal", ReadError::HeaderLengthIllegal},
        {"divisionIllegal", ReadError::DivisionIllegal}, {"trackIllegal", ReadError::TrackIllegal},
        {"trackTruncated", ReadError::TrackTruncated}, {"runningStatusIllegal", ReadError::RunningStatusIllegal},
        {"trackTooLong", ReadError::TrackTooLong}};
    // The reader's errors are shifted by kReasonRead because they share one number, the result's
    // reason, with the page's own reasons. The cast is needed as printf takes no enumeration
    // class.
    for (const auto& [name, error] : reads) std::printf("  %s: %u,\n", name, kReasonRead + static_cast<unsigned>(error));
    const std::pair<const char*, PageReason> options[] = {
        {"none", kReasonNone},   {"quantize", kReasonQuantize}, {"voices", kReasonVoices},
        {"fit", kReasonFit},     {"tempo", kReasonTempo},       {"omit", kReasonOmit},
        {"keep", kReasonKeep},   {"grid", kReasonGrid},         {"fitTooSmall", kReasonFitTooSmall},
        {"mml", kReasonMml}};
    for (const auto& [name, reason] : options) std::printf("  %s: %u,\n", name, static_cast<unsigned>(reason));
    std::printf("};\n");
    std::printf("// What a conversion ends with, as the command line's exit statuses.\n");
    // notHeld is what mmlify_read returns when the splices name a document other than the one
    // held.
    std::printf("export const kStatus = { done: %d, rejected: %d, notHeld: %d, badOption: %d };\n", kPageDone,
                kPageRejected, kPageNotHeld, kPageBadOption);
    std::printf("// The note names of an octave as the MML spells them; middle C (60) is o5c.\n");
    std::printf("export const kNoteNames = [");
    for (std::size_t i = 0; i < kNoteNames.size(); ++i) {
        // The length is passed with the characters, so a name need not end in a NUL byte; the
        // precision in %.*s must be an int, hence the cast.
        std::printf("%s'%.*s'", i == 0 ? "" : ", ", static_cast<int>(kNoteNames[i].size()), kNoteNames[i].data());
    }
    std::printf("];\n");
    return 0;
}
