// Runs the conversion on arbitrary bytes in two ways that must give the same document or the
// same verdict: in order on one thread, checked first, as the page converts; and as the
// command line does, on two threads and routed before it is checked (always when the second
// byte's top bit is set; else the fuzzer's own thresholds, far below the command line's
// 1 MB and 65,536 events, so that short inputs reach both ways). The first byte picks
// the switches and the second the -q value, so that one target explores every switch. Every
// track is also decoded with the fast path and with the checked walk alone, which must agree,
// and the page's notes of the file as it plays are made: each voice one note at a time.
#include <cstddef>
#include <cstdint>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "driver/ThreadedRouting.h"
#include "pipeline/Conversion.h"
#include "smf/SMFIO.h"
#include "web/entry/FileNotes.h"

namespace {

// Documents can legitimately be huge (a loop marker in every voice, gaps of hours); past
// this size the reference run is cut off as if memory had run out, and nothing is compared.
constexpr std::size_t kDocumentLimit = std::size_t{16} << 20;

// The document's text, or the reader's verdict.
struct Outcome {
    std::optional<mmlify::ReadError> error;
    std::string text;
};

Outcome outcomeOf(std::span<const std::uint8_t> image, const mmlify::ConversionOptions& options) {
    auto converted = mmlify::convert(image, options);
    if (const auto* error = std::get_if<mmlify::ReadError>(&converted)) return {*error, {}};
    std::string text;
    for (const std::string_view piece : std::get<mmlify::Document>(converted).pieces()) text += piece;
    return {std::nullopt, std::move(text)};
}

// Every track where its chunk header says it lies, decoded with the fast path and with the
// checked walk alone, event by event: the same events where they end, the same end, the
// same error.
void compareDecoders(std::span<const std::uint8_t> image) {
    const std::optional<mmlify::SongLayout> layout = mmlify::SMFIO::declaredLayout(image);
    if (!layout) return;
    for (const mmlify::TrackSpan& span : layout->tracks) {
        mmlify::TrackDecoder fast(image, span, layout->division, mmlify::kResolution);
        mmlify::TrackDecoder checked(image, span, layout->division, mmlify::kResolution);
        for (;;) {
            mmlify::Event a{}, b{};
            mmlify::ReadError errorA{}, errorB{};
            const auto stepA = fast.next(a, errorA);
            const auto stepB = checked.nextChecked(b, errorB);
            if (stepA != stepB) __builtin_trap();
            // After an error the decoder is not used again: where it stopped does not matter.
            if (stepA == mmlify::TrackDecoder::Step::Error) {
                if (errorA != errorB) __builtin_trap();
                break;
            }
            if (fast.position() != checked.position()) __builtin_trap();
            if (stepA == mmlify::TrackDecoder::Step::End) break;
            if (a.time != b.time || a.channel != b.channel || a.status != b.status || a.data1 != b.data1 ||
                a.data2 != b.data2) {
                __builtin_trap();
            }
        }
    }
}

// The file's notes as the page plays them: every voice's notes in time order, one at a time,
// none ending before it starts.
void checkFileNotes(std::span<const std::uint8_t> image, const mmlify::Settings& settings) {
    const mmlify::VoiceMap notes = mmlify::fileNotes(image, settings);
    if (notes.laneNotes.size() != notes.lanes.size()) __builtin_trap();
    std::size_t first = 0;  // each lane's notes follow the lane's before it
    for (std::size_t lane = 0; lane < notes.lanes.size(); ++lane) {
        const std::vector<mmlify::VoiceMap::Note>& held = notes.laneNotes[lane];
        if (notes.lanes[lane].firstNote != first || notes.lanes[lane].noteCount != held.size()) __builtin_trap();
        first += held.size();
        std::uint32_t free = 0;
        for (const mmlify::VoiceMap::Note& note : held) {
            if (note.start < free || note.end < note.start) __builtin_trap();
            free = note.end;
        }
    }
    if (first != notes.noteCount()) __builtin_trap();
}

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
    } else {
        // Unquantized, the second byte's low bits choose the rule a full channel keeps: the
        // newest notes, the top, the bottom, or each channel in turn.
        for (int channel = 0; channel < 16; ++channel) {
            const int rule = quantize & 0x03;
            settings.keep[channel] = static_cast<mmlify::KeepRule>(rule == 3 ? channel % 3 : rule);
        }
    }
    return settings;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::span<const std::uint8_t> image(data + 2, size - 2);
    compareDecoders(image);

    mmlify::ConversionOptions inOrder;
    inOrder.settings = settingsFrom(data[0], data[1]);
    checkFileNotes(image, inOrder.settings);
    mmlify::TextBudget limit(kDocumentLimit);
    inOrder.partMaker = [&](int, int, mmlify::TextBudget*) {
        return std::make_unique<mmlify::PartText>(inOrder.settings, &limit);
    };
    Outcome expected;
    try {
        expected = outcomeOf(image, inOrder);
    } catch (const std::bad_alloc&) {
        return 0;  // too large a document to compare in good time
    }

    // Inputs are at most some 70,000 bytes: these put the larger ones past both thresholds.
    constexpr std::uint64_t kTwoThreadsFromEvents = 1 << 12;
    constexpr std::uint64_t kRouteBeforeCheckingFromBytes = 1 << 16;
    const bool always = data[1] & 0x80;
    const mmlify::ThreadedRouting threaded(always ? 0 : kTwoThreadsFromEvents);
    mmlify::ConversionOptions commandLine;
    commandLine.settings = inOrder.settings;
    commandLine.routing = &threaded;
    commandLine.routeBeforeCheckingFrom = always ? 0 : kRouteBeforeCheckingFromBytes;
    const Outcome actual = outcomeOf(image, commandLine);
    if (actual.error != expected.error || actual.text != expected.text) __builtin_trap();
    return 0;
}
