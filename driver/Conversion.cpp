#include "driver/Conversion.h"

#include "arranger/Arranger.h"
#include "mml/DocumentWriter.h"
#include "smf/SMFIO.h"

namespace mmlify {

std::optional<ReadError> convert(std::span<const std::uint8_t> image, const Settings& settings,
                                 TextBuffer& document) {
    SMFIO reader;
    ParseResult result = reader.parse(image, static_cast<std::int32_t>(kResolution));
    if (!result.song) return result.error;
    Arranger arranger(settings);
    arranger.attach(*result.song);
    writeDocument(arranger, document, settings);
    return std::nullopt;
}

}  // namespace mmlify
