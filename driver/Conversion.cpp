#include "driver/Conversion.h"

#include "arranger/Arranger.h"
#include "mml/DocumentWriter.h"

#include <utility>

namespace mmlify {

ParseResult readSong(std::span<const std::uint8_t> image) {
    SMFIO reader;
    return reader.parse(image, static_cast<std::int32_t>(kResolution));
}

std::vector<ChannelReport> writeSong(Song& song, EventArray spare, const Settings& settings, TextBuffer& document,
                                     const ArrangerHooks& hooks) {
    Arranger arranger(settings);
    arranger.reuse(std::move(spare));
    arranger.logCuts(hooks.cuts);
    arranger.attach(song);
    writeDocument(arranger, document, settings);
    if (hooks.routed) hooks.routed(arranger);
    return voiceReport(arranger);
}

std::optional<ReadError> convert(std::span<const std::uint8_t> image, const Settings& settings,
                                 TextBuffer& document, std::vector<ChannelReport>* report) {
    ParseResult result = readSong(image);
    if (!result.song) return result.error;
    std::vector<ChannelReport> channels = writeSong(*result.song, std::move(result.spare), settings, document);
    if (report != nullptr) *report = std::move(channels);
    return std::nullopt;
}

}  // namespace mmlify
