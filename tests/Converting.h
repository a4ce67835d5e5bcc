// A file converted as the tests read it: the document as one text, or the reader's error,
// and the channels' report.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "mml/VoiceReport.h"
#include "pipeline/Conversion.h"
#include "smf/ReadError.h"

namespace mmlify::test {

struct Outcome {
    std::optional<ReadError> error;
    std::string text;  // the document, without the command line's final line end
    std::vector<ChannelReport> report;
};

// Converts with `options`: by default checked first and routed in order on this thread.
Outcome convertImage(std::span<const std::uint8_t> image, const ConversionOptions& options);
Outcome convertImage(std::span<const std::uint8_t> image, const Settings& settings = {});

// The pieces of a document one after another.
std::string joined(const std::vector<std::string_view>& pieces);

// The report as --report prints it.
std::string reportText(const std::vector<ChannelReport>& report);

}  // namespace mmlify::test
