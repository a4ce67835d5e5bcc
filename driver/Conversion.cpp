#include "driver/Conversion.h"

#include "arranger/Arranger.h"
#include "mml/DocumentWriter.h"
#include "mml/PartText.h"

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
    if (hooks.routed) hooks.routed(arranger);
    return voiceReport(arranger);
}

std::optional<ReadError> StreamedConversion::run(std::span<const std::uint8_t> image) {
    auto scanned = SMFIO::scan(image, static_cast<std::int32_t>(kResolution));
    if (const ReadError* error = std::get_if<ReadError>(&scanned)) return *error;
    const SongLayout& layout = std::get<SongLayout>(scanned);

    const Settings& settings = settings_;
    arranger_ = std::make_unique<Arranger>(
        settings, [&settings](int, int) { return std::make_unique<PartText>(settings); });
    EventMerger merger(image, layout.tracks, layout.division, kResolution);
    const auto unit = static_cast<std::uint32_t>(settings.quantizeUnit);
    Event event;
    if (settings.quantize) {
        while (merger.next(event)) {
            event.time = quantizeTime(event.time, unit);
            arranger_->route(event);
        }
    } else {
        while (merger.next(event)) arranger_->route(event);
    }
    // The end marker's time is the latest of the song, quantized like every other.
    const Event end = endMarkerAt(layout.lastTime);
    arranger_->route(settings.quantize ? Event{quantizeTime(end.time, unit), end.channel, end.status, end.data1,
                                               end.data2}
                                       : end);
    document_ = std::make_unique<DocumentPieces>(*arranger_, settings);
    return std::nullopt;
}

std::optional<ReadError> convert(std::span<const std::uint8_t> image, const Settings& settings,
                                 TextBuffer& document, std::vector<ChannelReport>* report) {
    ParseResult result = readSong(image);
    if (!result.song) return result.error;
    std::vector<ChannelReport> channels = writeSong(*result.song, settings, document);
    if (report != nullptr) *report = std::move(channels);
    return std::nullopt;
}

}  // namespace mmlify
