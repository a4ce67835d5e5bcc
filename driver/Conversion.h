// One whole conversion in memory: the image of a MIDI file in, the MML document out.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "driver/Settings.h"
#include "mml/TextBuffer.h"
#include "smf/ReadError.h"

namespace mmlify {

// Appends the document to `document`, or returns why the reader rejected the image.
// Throws std::bad_alloc when memory runs out.
std::optional<ReadError> convert(std::span<const std::uint8_t> image, const Settings& settings,
                                 TextBuffer& document);

}  // namespace mmlify
