// Runs the whole conversion in memory on arbitrary bytes. The first byte picks the
// switches and the second the -q value, so that one target explores every switch.
#include <cstddef>
#include <cstdint>
#include <new>
#include <span>

#include "driver/Conversion.h"

namespace {

// Documents can legitimately be huge (a loop marker in every voice, gaps of hours);
// past this size the run is cut off as if memory had run out, which the driver reports.
constexpr std::size_t kDocumentLimit = std::size_t{16} << 20;

mmlify::Settings settingsFrom(std::uint8_t switches, std::uint8_t quantize) {
    mmlify::Settings settings;
    settings.velocity = switches & 0x01;
    settings.expression = switches & 0x02;
    settings.levelChange = switches & 0x04;
    settings.pitchBend = switches & 0x08;
    settings.panpot = switches & 0x10;
    settings.reverseOctave = switches & 0x20;
    settings.hold = !(switches & 0x40);
    if (switches & 0x80) {
        settings.quantize = true;
        settings.quantizeUnit = 1920 / (quantize % 192 + 1);
    }
    return settings;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const mmlify::Settings settings = settingsFrom(data[0], data[1]);
    mmlify::TextBuffer document(kDocumentLimit);
    try {
        (void)mmlify::convert(std::span<const std::uint8_t>(data + 2, size - 2), settings, document);
    } catch (const std::bad_alloc&) {
    }
    return 0;
}
