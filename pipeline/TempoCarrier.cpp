/*
 * Routes the song once through a counting arranger, then searches its parts in channel order for
 * the first one written; a failed scan returns its error before any routing.
 */
#include "pipeline/TempoCarrier.h"

#include "mml/DocumentWriter.h"
#include "pipeline/DiscardingPart.h"
#include "pipeline/EventStream.h"
#include "smf/SMFIO.h"

namespace mmlify {

std::variant<Settings, ReadError> withTempoCarrier(std::span<const std::uint8_t> image, const Settings& settings) {
    if (!settings.tempoFirst) return settings;
    const auto scanned = SMFIO::scan(image, static_cast<std::int32_t>(kResolution));
    if (const ReadError* error = std::get_if<ReadError>(&scanned)) return *error;
    Settings found = settings;
    found.tempoChannel = found.tempoPart = -1;  // the tempo changes go nowhere while counting
    const auto arranger = countingArranger(found);
    EventStream events(image, std::get<SongLayout>(scanned), found, false);
    for (Event event; events.next(event);) arranger->route(event);
    // Replaces the -1 of the counting pass, so a song that writes no part still has somewhere for
    // its tempo changes.
    found.tempoChannel = found.tempoPart = 0;
    for (int channel = 0; channel < Arranger::kMidiChannels; ++channel) {
        const std::vector<Part>& parts = arranger->channels[channel].parts;
        for (std::size_t index = 0; index < parts.size(); ++index) {
            // The index counts unwritten parts too: if channel 0 writes only its third part, the
            // result is channel 0, part 2.
            if (!isWritten(parts[index])) continue;
            found.tempoChannel = static_cast<std::int16_t>(channel);
            found.tempoPart = static_cast<std::int16_t>(index);
            return found;
        }
    }
    return found;
}

}  // namespace mmlify
