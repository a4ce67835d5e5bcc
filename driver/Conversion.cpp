/*
 * Runs the conversion in two steps, readSong and then writeSong, which convert joins. The arranger
 * lives only inside writeSong, so the routed hook must not keep its reference.
 */
#include "driver/Conversion.h"

#include "arranger/Arranger.h"
#include "mml/DocumentWriter.h"

#include <utility>

namespace mmlify {

ParseResult readSong(std::span<const std::uint8_t> image) {
    SMFIO reader;
    return reader.parse(image, static_cast<std::int32_t>(kResolution));
}

std::vector<ChannelReport> writeSong(Song& song, const Settings& settings, TextBuffer& document,
                                     const ArrangerHooks& hooks) {
    Arranger arranger(settings);
    arranger.logCuts(hooks.cuts);
    arranger.attach(song);
    writeDocument(arranger, document, settings);
    // Calling an empty std::function throws, so the hook is tested first.
    if (hooks.routed) hooks.routed(arranger);
    return voiceReport(arranger);
}

std::optional<ReadError> convert(std::span<const std::uint8_t> image, const Settings& settings,
                                 TextBuffer& document, std::vector<ChannelReport>* report) {
    ParseResult result = readSong(image);
    // A rejected image returns here, with `document` and `report` untouched.
    if (!result.song) return result.error;
    std::vector<ChannelReport> channels = writeSong(*result.song, settings, document);
    if (report != nullptr) *report = std::move(channels);
    return std::nullopt;
}

}  // namespace mmlify
