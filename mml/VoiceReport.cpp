/*
 * Copies a routed arranger's tallies into one entry per channel with notes, then spells an entry
 * as a line of text. The arranger is only read, and reportLine() needs nothing but the entry.
 */
#include "mml/VoiceReport.h"

#include "mml/DocumentWriter.h"

namespace mmlify {

std::vector<ChannelReport> voiceReport(const Arranger& arranger) {
    std::vector<ChannelReport> reports;
    for (int channel = 0; channel < Arranger::kMidiChannels; ++channel) {
        const VoiceUse& use = arranger.use[channel];
        // Silent channels are skipped, so an entry's index is not its channel: look at
        // report.channel.
        if (use.notes == 0) continue;
        ChannelReport report;
        report.channel = channel + 1;
        for (const Part& part : arranger.channels[channel].parts) report.writtenParts += isWritten(part);
        report.notes = use.notes;
        report.cut = use.cut;
        report.unvoiced = use.unvoiced;
        report.needs = use.needs;
        report.needsWithoutPedal = use.needsWithoutPedal;
        report.steered = use.steered;
        // The first part answers for the whole channel; front() requires that a channel with notes
        // has a part.
        report.omitted = arranger.channels[channel].parts.front().omitted;
        reports.push_back(report);
    }
    return reports;
}

std::string reportLine(const ChannelReport& report) {
    std::string line = "ch:" + std::to_string(report.channel) + " parts:" + std::to_string(report.writtenParts) +
                       " notes:" + std::to_string(report.notes) + " cut:" + std::to_string(report.cut) +
                       " needs:" + std::to_string(report.needs);
    if (report.steered) line += " steered";
    // Equal counts add nothing: 4 and 4 leaves nohold out.
    if (report.needsWithoutPedal != report.needs) line += " nohold:" + std::to_string(report.needsWithoutPedal);
    if (report.omitted) line += " omitted";
    return line + "\n";
}

}  // namespace mmlify
