// What --report tells of each MIDI channel after a conversion: written parts, notes, notes
// cut short for want of a voice, and the voices that would have cut none.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "arranger/Arranger.h"

namespace mmlify {

struct ChannelReport {
    int channel = 0;  // 1 to 16
    std::uint64_t writtenParts = 0;
    std::uint64_t notes = 0;
    std::uint64_t cut = 0;
    std::uint64_t unvoiced = 0;  // of the cut notes, those given no voice when struck (VoiceUse)
    std::uint64_t needs = 0;
    std::uint64_t needsWithoutPedal = 0;  // the voices that would cut none under -h
    bool steered = false;  // the file sets its own voice count, which overrides a start value
    bool omitted = false;  // left out by --omit: its parts are not written
};

// One entry for every MIDI channel with notes, in channel order, from a routed arranger.
std::vector<ChannelReport> voiceReport(const Arranger& arranger);

// The report's line for one channel, "ch:1 parts:1 notes:517 cut:397 needs:13", with
// " steered" where it applies, then " nohold:3" where ignoring the hold pedal would need
// another number of voices, then " omitted" for a channel left out, and a line end.
std::string reportLine(const ChannelReport& report);

}  // namespace mmlify
