#include "mml/DocumentWriter.h"

#include "mml/PartWriter.h"

#include <utility>

namespace mmlify {
namespace {

constexpr std::size_t kFewestWrittenEvents = 3;

}  // namespace

bool isWritten(const Part& part) { return part.events.size() >= kFewestWrittenEvents; }

void quantize(Song& song, std::int32_t unit) {
    const auto u = static_cast<std::uint32_t>(unit);
    const std::uint32_t half = u / 2;
    for (Event& event : song.events) {
        const std::uint32_t remainder = event.time % u;
        // Rounding up past the largest time would put the event before its predecessors.
        if (remainder < half || event.time > UINT32_MAX - (u - remainder)) {
            event.time -= remainder;
        } else {
            event.time += u - remainder;
        }
    }
}

void writeDocument(Arranger& arranger, TextBuffer& output, const Settings& settings) {
    Song& song = *arranger.song;
    if (settings.quantize && !song.events.empty()) quantize(song, settings.quantizeUnit);
    for (const Event& event : song.events) arranger.route(event);
    // Once routed, the song's events are not read again: their memory holds the text.
    output.reuse(std::move(song.events));

    if (!settings.reverseOctave) output.append("#REV;\n");
    for (std::size_t channel = 0; channel < arranger.channels.size(); ++channel) {
        bool headingWritten = false;
        const std::vector<Part>& parts = arranger.channels[channel].parts;
        for (std::size_t index = 0; index < parts.size(); ++index) {
            if (!isWritten(parts[index])) continue;
            if (!headingWritten) {
                output.append("//=== Channel ");
                output.appendUnsigned(channel + 1);
                output.append(" =====================\n");
                headingWritten = true;
            }
            output.append("// ch:");
            output.appendUnsigned(channel + 1);
            output.append(" pt:");
            output.appendUnsigned(index + 1);
            output.append('\n');
            writePart(output, parts[index], settings);
        }
    }
}

}  // namespace mmlify
