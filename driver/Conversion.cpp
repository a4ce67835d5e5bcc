#include "driver/Conversion.h"

#include "arranger/Arranger.h"
#include "mml/DocumentWriter.h"

#include <utility>

namespace mmlify {

ParseResult readSong(std::span<const std::uint8_t> image) {
    SMFIO reader;
    return reader.parse(image, static_cast<std::int32_t>(kResolution));
}

void writeSong(Song& song, EventArray spare, const Settings& settings, TextBuffer& document) {
    Arranger arranger(settings);
    arranger.reuse(std::move(spare));
    arranger.attach(song);
    writeDocument(arranger, document, settings);
}

std::optional<ReadError> convert(std::span<const std::uint8_t> image, const Settings& settings,
                                 TextBuffer& document) {
    ParseResult result = readSong(image);
    if (!result.song) return result.error;
    writeSong(*result.song, std::move(result.spare), settings, document);
    return std::nullopt;
}

}  // namespace mmlify
