/*
 * Runs a whole conversion for the page, from option words and a file's bytes to the text, the
 * voice map and the channel figures. Control passes through the words, the optional fit, the tempo
 * carrier and the conversion, and the first of these to refuse leaves its message, reason and
 * status in the result. The voice map is made before the text, since each lane is given its
 * heading's offset while the text is laid out. The input bytes are kept until the grid figures
 * have been worked out from them, then freed. A second entry takes the same words but yields only
 * the notes as the file plays them.
 */
#include "web/entry/PageConversion.h"

#include <memory>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "pipeline/CommandLine.h"
#include "pipeline/Conversion.h"
#include "pipeline/GridReport.h"
#include "pipeline/TempoCarrier.h"
#include "settings/Contract.h"
#include "web/entry/FileNotes.h"
#include "web/entry/FitChart.h"
#include "web/entry/Statuses.h"

namespace mmlify {

// Each word is measured up to its NUL, so the last one needs its NUL too. The pointers lead into
// `words` itself, which must not be resized while they are in use. For the bytes of "a", NUL,
// "-x", NUL the words start at 0 and 2.
CommandLine parseWords(std::vector<char>& words) {
    std::vector<char*> argv;
    for (std::size_t i = 0; i < words.size(); i += std::string_view(&words[i]).size() + 1) argv.push_back(&words[i]);
    // The list ends with a null pointer, as main's argv does, and the count passed on leaves it
    // out.
    argv.push_back(nullptr);
    return parseCommandLine(static_cast<int>(argv.size()) - 1, argv.data());
}

std::int32_t convertForPage(PageResult& result) {
    const CommandLine line = parseWords(result.words);
    const auto refuse = [&](std::string_view message, PageReason reason) {
        result.message = message;
        result.reason = reason;
        return kPageBadOption;
    };
    // An outcome without a case here goes on to the conversion with the settings as parsed.
    switch (line.outcome) {
    case CommandLine::Outcome::BadQuantize:
        return refuse(std::string_view(kQuantizeMessage).substr(0, std::string_view(kQuantizeMessage).size() - 1),
                      kReasonQuantize);  // without its own line end
    case CommandLine::Outcome::BadVoices: return refuse(kVoicesMessage, kReasonVoices);
    case CommandLine::Outcome::BadFit: return refuse(kFitMessage, kReasonFit);
    case CommandLine::Outcome::BadTempo: return refuse(kTempoMessage, kReasonTempo);
    case CommandLine::Outcome::BadOmit: return refuse(kOmitMessage, kReasonOmit);
    case CommandLine::Outcome::BadKeep: return refuse(kKeepMessage, kReasonKeep);
    case CommandLine::Outcome::BadGrid: return refuse(kGridMessage, kReasonGrid);
    default: break;
    }

    // Checked first, routed in order on this thread, each part recording its notes for the map.
    ConversionOptions options;
    options.settings = line.settings;
    // A fit of 0 means none was asked for. Otherwise the fitted settings replace the parsed ones
    // from here on, and the chosen voices and the curve are moved out for the page.
    if (line.fit != 0) {
        FitOutcome fit = fitChart(result.input, line.settings, line.fit);
        if (fit.status != kPageDone) {
            result.message = std::move(fit.message);
            result.reason = fit.reason;
            return fit.status;
        }
        options.settings = fit.chart.settings;
        result.chosen = std::move(fit.chart.chosen);
        result.fitCurve = std::move(fit.chart.curve);
    }
    // This has to follow the fit, because it works from the fitted settings and its own result
    // replaces them for everything routed below.
    auto carried = withTempoCarrier(result.input, options.settings);
    if (const ReadError* error = std::get_if<ReadError>(&carried)) {
        result.message = messageOf(*error);
        result.reason = kReasonRead + static_cast<std::uint32_t>(*error);
        return kPageRejected;
    }
    options.settings = std::get<Settings>(carried);
    // The settings are copied into the maker at this point, so they must be final by now: a later
    // change to `options.settings` would not reach the parts. The layout below casts each part's
    // sink to PartText, which holds because this maker supplies them.
    options.partMaker = [settings = options.settings](int, int, TextBudget* budget) -> std::unique_ptr<PartText> {
        return std::make_unique<MappedPart>(settings, budget, true);
    };
    options.reportCuts = true;
    // The time signatures, names and programs are found in the conversion's own pass.
    SongFactsObserver seen;
    // Only the address is handed over, so the observer has to live until convert() returns.
    options.trackObserver = &seen;
    auto converted = convert(result.input, options);
    SongFacts facts = std::holds_alternative<Document>(converted) ? seen.facts() : SongFacts{};
    if (const ReadError* error = std::get_if<ReadError>(&converted)) {
        // Swapping with an empty vector gives the memory back, where clear() would keep the
        // capacity.
        std::vector<std::uint8_t>().swap(result.input);
        result.message = messageOf(*error);
        result.reason = kReasonRead + static_cast<std::uint32_t>(*error);
        return kPageRejected;
    }
    Document& document = std::get<Document>(converted);
    result.map = voiceMap(document.arranger());

    // The document in one text; the lanes are the written parts in the document's order,
    // each told where its heading starts.
    std::size_t lane = 0;
    const auto append = [&](std::string_view text) { result.document.append(text); };
    // Headings must come in the order of the map's lanes, one to a lane; the two checks hold the
    // layout to that.
    layOutDocument(document.arranger(), line.settings,
                   {append,
                    [&](std::string_view heading) {
                        MMLIFY_EXPECT(lane < result.map.lanes.size());
                        // The offset is taken before the heading is appended, so it marks the
                        // heading's first character: with 120 characters already written, the lane
                        // gets 120.
                        result.map.lanes[lane++].heading = narrow(result.document.size());
                        result.document.append(heading);
                    },
                    [&](const Part& part) { result.document.append(static_cast<const PartText&>(*part.sink).view()); }});
    MMLIFY_EXPECT(lane == result.map.lanes.size());
    result.document.append('\n');  // as the command line ends its output
    // The lines are worked out only after the closing line end, when the text is complete.
    result.lines = documentLines(result.document.view());

    // Counted as the parts were spelled: the text is not read again for it.
    const TextNotes timing = document.notes();
    // This first figure is there for every document. A suggested grid adds five more behind it, so
    // the list holds one number or six.
    result.grid.push_back(narrow(timing.shortValues));
    if (result.chartGrids) {
        // Every candidate routed: asked for only by the page's chart of the grids.
        std::optional<TextNotes> plain;
        // Without quantizing, the conversion just made is already the plain one, so its figures
        // are handed on; with it, the optional stays empty.
        if (!options.settings.quantize) plain = timing;
        const auto every = everyGridCost(result.input, options.settings, plain);
        // An error here only leaves the chart empty; the document still stands and the call
        // succeeds.
        if (const auto* costs = std::get_if<std::vector<GridCost>>(&every)) {
            for (const GridCost& cost : *costs) {
                result.gridChart.push_back({narrow(static_cast<std::uint64_t>(cost.grid)), narrow(cost.moved),
                                            narrow(cost.largest), narrow(cost.lost), narrow(cost.shortValues)});
            }
        }
    }
    if (line.report) {
        // Asked for: another conversion or two, so only then.
        std::optional<TextNotes> plain;
        if (!options.settings.quantize) plain = timing;
        const auto suggested = suggestGrid(result.input, options.settings, plain);
        if (const GridCost* cost = std::get_if<GridCost>(&suggested)) {
            for (const std::uint64_t figure : {std::uint64_t(cost->grid), cost->moved, cost->largest, cost->lost, cost->shortValues}) {
                result.grid.push_back(narrow(figure));
            }
        }
    }
    // The grid figures above still read these bytes, so they cannot be freed any earlier.
    std::vector<std::uint8_t>().swap(result.input);

    std::uint64_t dropped[Arranger::kMidiChannels] = {}, shortened[Arranger::kMidiChannels] = {};
    for (const VoiceMap::Lane& lane : result.map.lanes) {
        dropped[lane.channel] += lane.dropped;
        // A lane's cut count includes its dropped notes: 5 cut with 2 dropped leaves 3 shortened.
        // The numbers are unsigned, so dropped must not exceed cut.
        shortened[lane.channel] += lane.cut - lane.dropped;
    }
    for (const ChannelReport& channel : document.report()) {
        // The report counts channels from 1, while the lanes and the arrays here count from 0.
        const int index = channel.channel - 1;
        result.channels.push_back({static_cast<std::uint32_t>(channel.channel), narrow(channel.writtenParts),
                                   narrow(channel.notes), narrow(channel.cut), narrow(channel.needs),
                                   channel.steered ? 1u : 0u, narrow(channel.needsWithoutPedal),
                                   narrow(dropped[index]), narrow(shortened[index]),
                                   static_cast<std::uint32_t>(facts.programs[index] + 1), channel.omitted ? 1u : 0u,
                                   narrow(channel.unvoiced)});
    }
    result.meters = std::move(facts.meters);
    // An empty name still adds its NUL, which keeps the later names in their places.
    for (const std::string& name : facts.names) result.names.append(name).push_back('\0');
    return kPageDone;
}

// Refused options give only the status, with no message set. A file the reader rejects still
// returns kPageDone, with an empty map. The input is freed on success, so another call needs the
// bytes supplied again.
std::int32_t fileNotesForPage(PageResult& result) {
    const CommandLine line = parseWords(result.words);
    if (line.outcome != CommandLine::Outcome::Convert) return kPageBadOption;
    result.map = fileNotes(result.input, line.settings);
    std::vector<std::uint8_t>().swap(result.input);
    return kPageDone;
}

}  // namespace mmlify
