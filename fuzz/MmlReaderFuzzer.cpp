// Reads arbitrary bytes as MML: the reader must give a document or an error with a place in
// the text, never crash, hang or read outside it; and the MIDI file of every document it reads
// (or that file's own error) must be a file the converter's reader accepts.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <variant>

#include "pipeline/MidiFromMml.h"
#include "smf/SMFIO.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const mmlify::MmlReading reading = mmlify::readMml(text);
    if (const auto* error = std::get_if<mmlify::MmlError>(&reading)) {
        // The place lies within the text: no line past its line ends, no column past its size.
        if (error->position.line == 0 || error->position.column == 0 || error->position.column > size + 1 ||
            error->message.empty()) {
            __builtin_trap();
        }
        return 0;
    }
    const auto midi = mmlify::midiFromMml(std::get<mmlify::MmlDocument>(reading));
    if (const auto* bytes = std::get_if<mmlify::MidiBytes>(&midi)) {
        if (std::holds_alternative<mmlify::ReadError>(mmlify::SMFIO::scan(*bytes, mmlify::kResolution))) {
            __builtin_trap();
        }
    }
    return 0;
}
