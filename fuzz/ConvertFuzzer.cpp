// Runs the whole conversion in memory on arbitrary bytes, both ways: reading the whole song
// and keeping the parts' events, and as the command line does, merging and spelling as it
// decodes (on two threads and routed before it is checked when the second byte's top bit is
// set, or when the input is past 64 KB). The two documents must be the same. The first byte picks the switches and the second the -q value, so that one
// target explores every switch.
#include <cstddef>
#include <cstdint>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "driver/Conversion.h"
#include "driver/StreamedConversion.h"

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
    const std::span<const std::uint8_t> image(data + 2, size - 2);
    mmlify::TextBuffer document(kDocumentLimit);
    std::optional<mmlify::ReadError> error;
    try {
        error = mmlify::convert(image, settings, document);
    } catch (const std::bad_alloc&) {
        return 0;  // too large a document to compare in good time
    }
    const std::uint64_t threadsFrom = data[1] & 0x80 ? 0 : mmlify::StreamedConversion::kTwoThreadsFrom;
    mmlify::StreamedConversion streamed(settings, threadsFrom, threadsFrom);
    const std::optional<mmlify::ReadError> streamedError = streamed.run(image);
    if (streamedError != error) __builtin_trap();
    if (!error) {
        std::string text;
        for (const std::string_view piece : streamed.document()) text += piece;
        if (text != document.view()) __builtin_trap();
    }
    return 0;
}
