// Every note of a song as the file plays it, for the page's "play the file": each note-on
// with the note-off that ends it (or the hold pedal coming up, as the conversion reads the
// pedal, or the same key struck again), on the conversion's time line, each channel's notes
// spread over as many voices as sound at once. Laid out as a voice map, so that the page
// plays it as it plays the parts.
#pragma once

#include <cstdint>
#include <span>

#include "settings/Settings.h"
#include "web/entry/VoiceMap.h"

namespace mmlify {

// The file's notes under `settings` (its grid, its reading of the hold pedal); empty for a
// file the reader rejects. Lanes stand for a channel's voices, in the order of the channels,
// each voice's notes in time order; a note still sounding at the end ends with the song.
VoiceMap fileNotes(std::span<const std::uint8_t> image, const Settings& settings);

}  // namespace mmlify
