#include "pipeline/Conversion.h"

#include <algorithm>
#include <new>
#include <optional>
#include <stdexcept>
#include <utility>

#include "settings/Contract.h"
#include "smf/SMFIO.h"

namespace mmlify {
namespace {

ArrangerMaker arrangerMaker(const ConversionOptions& options, TextBudget* budget) {
    // The arrangers keep the maker of their parts: it holds copies, not references.
    PartSinkFactory parts = [settings = options.settings, maker = options.partMaker, budget,
                             countNotes = options.countNotes](int channel, int part) -> std::unique_ptr<PartSink> {
        if (maker) return maker(channel, part, budget);
        return std::make_unique<PartText>(settings, budget, countNotes);
    };
    return [settings = options.settings, parts = std::move(parts), reportCuts = options.reportCuts] {
        auto arranger = std::make_unique<Arranger>(settings, parts);
        arranger->reportCuts(reportCuts);
        return arranger;
    };
}

const Routing& routingOf(const ConversionOptions& options) {
    static const Routing inOrder;
    return options.routing != nullptr ? *options.routing : inOrder;
}

#if defined(__cpp_exceptions)
// Routes the tracks where the chunk headers say they lie, before the file is checked: the
// document when every track decoded cleanly to its declared end, for then checking first
// would have accepted the file with these very chunks. Nothing, with nothing kept, as soon
// as a track is found damaged, and when routing runs out of memory or of the text that it
// may write unchecked: the checked conversion then decides.
std::optional<Document> routeBeforeChecking(std::span<const std::uint8_t> image, const SongLayout& declared,
                                            const ConversionOptions& options) {
    using Options = ConversionOptions;
    const std::uint64_t perByte = std::min<std::uint64_t>(image.size(), UINT64_MAX / Options::kUncheckedTextPerByte);
    const std::uint64_t uncheckedText = std::min<std::uint64_t>(
        perByte * Options::kUncheckedTextPerByte + Options::kUncheckedTextBesides, SIZE_MAX);
    try {
        auto budget = std::make_unique<TextBudget>(static_cast<std::size_t>(uncheckedText));
        if (options.noteStarts != nullptr) options.noteStarts->clear();
        EventStream events(image, declared, options.settings, true, options.noteStarts, options.trackObserver);
        std::unique_ptr<Arranger> arranger =
            routingOf(options).route(events, std::nullopt, arrangerMaker(options, budget.get()));
        if (!events.wellFormed()) return std::nullopt;
        return Document(std::move(budget), std::move(arranger), options.settings);
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    return std::nullopt;
}
#endif

}  // namespace

Document::Document(std::unique_ptr<TextBudget> budget, std::unique_ptr<Arranger> arranger, const Settings& settings)
    : settings_(settings), budget_(std::move(budget)), arranger_(std::move(arranger)), pieces_(*arranger_, settings) {}

TextNotes Document::notes() const {
    // The parts written are those of the pieces; the headings between them write no notes,
    // and each part ends its last note and any tie.
    TextNotes notes;
    const auto nothing = [](std::string_view) {};
    layOutDocument(*arranger_, settings_, {nothing, nothing, [&](const Part& part) {
                                               MMLIFY_EXPECT(dynamic_cast<const PartText*>(part.sink.get()) != nullptr);
                                               notes += static_cast<const PartText&>(*part.sink).notes();
                                           }});
    return notes;
}

std::variant<Document, ReadError> convert(std::span<const std::uint8_t> image, const ConversionOptions& options) {
#if defined(__cpp_exceptions)
    if (image.size() >= options.routeBeforeCheckingFrom) {
        // Most large files are sound: routing them at once saves walking them twice.
        if (const std::optional<SongLayout> declared = SMFIO::declaredLayout(image)) {
            if (std::optional<Document> document = routeBeforeChecking(image, *declared, options)) {
                return std::move(*document);
            }
        }
    }
#endif
    auto scanned = SMFIO::scan(image, static_cast<std::int32_t>(kResolution));
    if (const ReadError* error = std::get_if<ReadError>(&scanned)) return *error;
    const SongLayout& layout = std::get<SongLayout>(scanned);
    if (options.noteStarts != nullptr) options.noteStarts->clear();  // of a decoding given up
    EventStream events(image, layout, options.settings, false, options.noteStarts, options.trackObserver);
    std::unique_ptr<Arranger> arranger =
        routingOf(options).route(events, layout.eventCount, arrangerMaker(options, nullptr));
    return Document(nullptr, std::move(arranger), options.settings);
}

}  // namespace mmlify
