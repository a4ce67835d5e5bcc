/*
 * Fits a song to a budget of parts and gathers the points of a chart around that budget. The
 * voices are fitted once, and both the choice for the asked budget and the whole curve are taken
 * from that one fit. The outcome ends either with a message, status and reason, or with a filled
 * chart and the status still 0.
 */
#include "web/entry/FitChart.h"

#include <algorithm>
#include <optional>
#include <variant>

#include "arranger/Arranger.h"
#include "pipeline/CommandLine.h"
#include "pipeline/VoiceFit.h"
#include "smf/ReadError.h"
#include "web/entry/PageResult.h"
#include "web/entry/Statuses.h"

namespace mmlify {
namespace {

// The most voices a channel is tried with for the chart: it gives the chart its range
// without routing the song hundreds of times.
constexpr int kChartVoices = 64;

}  // namespace

FitOutcome fitChart(std::span<const std::uint8_t> image, const Settings& settings, int parts) {
    FitOutcome outcome;
    // The larger of the two: a budget of 16 still tries 64 voices, and a budget of 100 tries 100.
    auto fitted = fitVoices(image, settings, std::max(parts, kChartVoices));
    if (const ReadError* error = std::get_if<ReadError>(&fitted)) {
        outcome.message = messageOf(*error);
        outcome.status = kPageRejected;
        outcome.reason = kReasonRead + static_cast<std::uint32_t>(*error);
        return outcome;
    }
    const VoiceFit& fit = std::get<VoiceFit>(fitted);
    const std::optional<VoiceFit::Choice> choice = fit.choose(static_cast<std::uint64_t>(parts));
    if (!choice) {
        outcome.message = fitTooSmallMessage(parts, fit.fewestParts());
        outcome.status = kPageBadOption;
        outcome.reason = kReasonFitTooSmall;
        return outcome;
    }
    FitChart& chart = outcome.chart;
    // Both ends are included, two numbers to a budget: 3 to 5 parts give six entries. The
    // dereference relies on a choice existing for every budget from fewestParts() up.
    for (std::uint64_t budget = fit.fewestParts(); budget <= fit.enoughParts(); ++budget) {
        chart.curve.push_back(narrow(budget));
        chart.curve.push_back(narrow(fit.choose(budget)->lost()));
    }
    chart.settings = settings;
    chart.settings.startVoices = choice->voices;
    chart.settings.omitted = choice->omitted;
    for (int channel = 0; channel < Arranger::kMidiChannels; ++channel) {
        // A count the settings already fixed stays 0 here, even though startVoices carries a
        // number for it.
        const bool chosen = settings.startVoices[channel] == Settings::kFileVoices &&
                            choice->voices[channel] != Settings::kFileVoices;
        chart.chosen.push_back(chosen ? static_cast<std::uint32_t>(choice->voices[channel]) : 0);
    }
    return outcome;
}

}  // namespace mmlify
