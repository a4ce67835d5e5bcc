// The page's Fit: the voices --fit chooses within the budget, and the chart of the notes
// cut at every budget worth asking about.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "settings/Settings.h"

namespace mmlify {

struct FitChart {
    Settings settings;                  // the run's settings with the chosen voices
    std::vector<std::uint32_t> chosen;  // each channel's chosen voices, 0 where not chosen
    std::vector<std::uint32_t> curve;   // (parts, notes lost) for every budget worth asking about
};

// What a fit to `parts` gives a file that the reader accepts; `message` is set instead
// (the reader's, or that of a budget too small) and `status` to the command line's status.
struct FitOutcome {
    FitChart chart;
    std::string message;
    std::int32_t status = 0;
    std::uint32_t reason = 0;  // the message's PageReason
};

FitOutcome fitChart(std::span<const std::uint8_t> image, const Settings& settings, int parts);

}  // namespace mmlify
