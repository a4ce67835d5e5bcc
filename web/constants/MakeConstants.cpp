// Writes js/constants.js for the web build: the converter's numbers and names that the page
// uses too, taken from its own headers, so that the page never writes them a second time.
#include <cstdio>

#include "arranger/Arranger.h"
#include "arranger/Voices.h"
#include "mml/NoteNames.h"
#include "pipeline/CommandLine.h"
#include "smf/Event.h"
#include "web/entry/PageResult.h"
#include "web/entry/Statuses.h"

int main() {
    using namespace mmlify;
    constexpr auto words = [](auto record) { return sizeof record / sizeof(std::uint32_t); };
    std::printf("// Made by the web build from the converter's own headers: its numbers and names that the\n"
                "// page uses too. Edit the headers, never this file.\n");
    std::printf("export const kTicksPerQuarter = %u;\n", kResolution);
    std::printf("export const kMidiChannels = %d;\n", Arranger::kMidiChannels);
    std::printf("export const kMostVoices = %d;\n", kMostVoices);
    std::printf("export const kMostFitParts = %d;\n", kMostFitParts);
    std::printf("// The note flags of the voice map.\n");
    std::printf("export const kCutFlag = %u;\nexport const kDroppedFlag = %u;\n", VoiceMap::kCut, VoiceMap::kDropped);
    std::printf("// 32-bit numbers in each record the converter returns (records.js reads them).\n");
    std::printf("export const kRecordWidths = { lanes: %zu, notes: %zu, tempos: %zu, channels: %zu, meters: %zu, fit: 2, "
                "chosen: 1 };\n",
                words(VoiceMap::Lane{}), words(VoiceMap::Note{}), words(VoiceMap::Tempo{}), words(ChannelRecord{}),
                words(SongFacts::Meter{}));
    std::printf("// What a conversion ends with, as the command line's exit statuses.\n");
    std::printf("export const kStatus = { done: %d, rejected: %d, badOption: %d };\n", kPageDone, kPageRejected,
                kPageBadOption);
    std::printf("// The note names of an octave as the MML spells them; middle C (60) is o5c.\n");
    std::printf("export const kNoteNames = [");
    for (std::size_t i = 0; i < kNoteNames.size(); ++i) {
        std::printf("%s'%.*s'", i == 0 ? "" : ", ", static_cast<int>(kNoteNames[i].size()), kNoteNames[i].data());
    }
    std::printf("];\n");
    return 0;
}
