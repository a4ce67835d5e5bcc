#include "driver/Conversion.h"

#include "arranger/Arranger.h"
#include "mml/DocumentWriter.h"

namespace mmlify {

ParseResult readSong(std::span<const std::uint8_t> image) {
    SMFIO reader;
    return reader.parse(image, static_cast<std::int32_t>(kResolution));
}

void writeSong(Song& song, const Settings& settings, TextBuffer& document) {
    Arranger arranger(settings);
    arranger.attach(song);
    writeDocument(arranger, document, settings);
}

std::optional<ReadError> convert(std::span<const std::uint8_t> image, const Settings& settings,
                                 TextBuffer& document) {
    ParseResult result = readSong(image);
    if (!result.song) return result.error;
    writeSong(*result.song, settings, document);
    return std::nullopt;
}

}  // namespace mmlify
