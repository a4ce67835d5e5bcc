// Where --tempo first puts the song's tempo changes: the first part the document writes, so
// that a tempo never takes a part of its own.
#pragma once

#include <cstdint>
#include <span>
#include <variant>

#include "settings/Settings.h"
#include "smf/ReadError.h"

namespace mmlify {

// Under --tempo first, the settings with the part that carries the tempo changes: the first
// part that the document writes without them (the lowest channel that writes a part, its
// first written part), or channel 1's first part when no part is written at all; found by
// routing the song once, every part's events discarded. The settings as they are otherwise.
std::variant<Settings, ReadError> withTempoCarrier(std::span<const std::uint8_t> image, const Settings& settings);

}  // namespace mmlify
