// The whole-song conversion in memory, for the page and the tests: the image of a MIDI file
// in, the song read whole, parts that keep their events, the MML document out. The command
// line's StreamedConversion gives the same document without keeping either.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "driver/Settings.h"
#include "mml/TextBuffer.h"
#include "mml/VoiceReport.h"
#include "smf/ReadError.h"
#include "smf/SMFIO.h"
#include "smf/Song.h"

namespace mmlify {

// What a caller may ask of the arranger besides the document: the page draws its voice map
// from the routed parts and the notes that were cut short.
struct ArrangerHooks {
    std::vector<CutNote>* cuts = nullptr;         // receives every note cut short while routing
    std::function<void(const Arranger&)> routed;  // sees the parts once the document is written
};

// Reads the image into a song at 480 ticks per quarter note, or says why it can't.
ParseResult readSong(std::span<const std::uint8_t> image);

// Arranges the song into parts and appends the document to `document`; the song's times
// are quantized in place when the settings ask for it.
// Returns how each channel's notes fared in the voice allocation.
std::vector<ChannelReport> writeSong(Song& song, const Settings& settings, TextBuffer& document,
                                     const ArrangerHooks& hooks = {});

// Both steps, with the channels' report in `report` when it is given. Throws std::bad_alloc
// when memory runs out.
std::optional<ReadError> convert(std::span<const std::uint8_t> image, const Settings& settings,
                                 TextBuffer& document, std::vector<ChannelReport>* report = nullptr);

}  // namespace mmlify
