#include "pipeline/GridReport.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "pipeline/Conversion.h"
#include "pipeline/EventStream.h"
#include "pipeline/TempoCarrier.h"
#include "smf/SMFIO.h"

namespace mmlify {
namespace {

std::uint32_t unitOf(int grid) { return kWholeNote / static_cast<std::uint32_t>(grid); }

Settings withoutQuantizing(Settings settings) {
    settings.quantize = settings.grid = false;
    settings.quantizeUnit = static_cast<std::int32_t>(kWholeNote);
    return settings;
}

// The document `settings` write, counted.
std::variant<TextNotes, ReadError> countDocument(std::span<const std::uint8_t> image, const Settings& settings,
                                                 const ConversionOptions& how) {
    auto carried = withTempoCarrier(image, settings);
    if (const ReadError* error = std::get_if<ReadError>(&carried)) return *error;
    ConversionOptions options = how;
    options.settings = std::get<Settings>(carried);
    options.noteStarts = nullptr;  // the moves are the file's, measured once
    options.partMaker = nullptr;   // the plain parts count what they write
    options.reportCuts = false;
    options.countNotes = true;
    auto converted = convert(image, options);
    if (const ReadError* error = std::get_if<ReadError>(&converted)) return *error;
    return std::get<Document>(converted).notes();
}

}  // namespace

TextNotes countTextNotes(const std::vector<std::string_view>& pieces) {
    TextNotes counted;
    // A length follows a note's name (and its sharp), a rest, or a "^". After an "&" a note of
    // the same pitch goes on sounding the one before it. Headings hold no MML; the "#REV;"
    // line says that ">" goes up an octave (without it, "<" does).
    bool lineStart = true, reversed = false, comment = false;
    bool lengthNext = false, inValue = false, octaveNext = false, named = false;
    std::uint64_t value = 0;
    int dots = 0;
    std::int64_t octave = 0, pitch = 0;
    std::int64_t last = -1, tiedTo = -1, continues = -1;  // see below
    for (const std::string_view piece : pieces) {
        for (std::size_t at = 0; at < piece.size(); ++at) {
            const char c = piece[at];
            if (comment || (lineStart && (c == '/' || c == '#'))) {
                reversed |= lineStart && c == '#';
                lineStart = false;
                const std::size_t end = piece.find('\n', at);
                comment = end == std::string_view::npos;  // the line goes on in the next piece
                if (comment) break;
                at = end;
                lineStart = true;
                continue;
            }
            lineStart = c == '\n';
            if (c >= '0' && c <= '9') {
                if (named) {  // the note's name is complete
                    if (pitch != continues) ++counted.notes;
                    last = pitch;
                    named = false;
                }
                if (octaveNext) {
                    octave = std::min<std::int64_t>(octave * 10 + (c - '0'), 1000);
                } else if (lengthNext || inValue) {
                    if (!inValue) {
                        inValue = true;
                        value = 0;
                        dots = 0;
                    }
                    if (dots == 0) value = std::min<std::uint64_t>(value * 10 + static_cast<std::uint64_t>(c - '0'), UINT32_MAX);
                    lengthNext = false;
                }
                continue;
            }
            if (c == '.' && inValue) {
                ++dots;
                continue;
            }
            if (c == '+' && named) {
                ++pitch;
                continue;
            }
            if (named) {
                if (pitch != continues) ++counted.notes;
                last = pitch;
                named = false;
            }
            if (inValue) {
                if (isShortValue(value, dots)) ++counted.shortValues;
                inValue = false;
            }
            octaveNext = lengthNext = false;
            switch (c) {
            case 'a': case 'b': case 'c': case 'd': case 'e': case 'f': case 'g':
                named = true;
                pitch = octave * 12 * 4 + (c - 'a') * 2;
                continues = tiedTo;  // the pitch a tie goes on with, or none
                tiedTo = -1;
                lengthNext = true;
                break;
            case 'r': tiedTo = -1; lengthNext = true; break;  // a rest ends what a tie would go on with
            case '^': lengthNext = true; break;
            case '&': tiedTo = last; break;
            case ';': tiedTo = last = -1; break;  // the part ends: no tie reaches the next
            case 'o': octaveNext = true; octave = 0; break;
            case '<': case '>': octave += (c == '>') == reversed ? 1 : -1; break;
            default: break;
            }
        }
    }
    if (named && pitch != continues) ++counted.notes;
    if (inValue && isShortValue(value, dots)) ++counted.shortValues;
    return counted;
}

GridMoves movesOf(const NoteStarts& starts) {
    GridMoves moves;
    // Each unit divides a whole note, so a start's place within its whole note says how far
    // every grid moves it.
    starts.forEach([&](std::uint32_t time, std::uint64_t count) {
        for (std::size_t i = 0; i < kGridCandidates.size(); ++i) {
            const std::uint32_t unit = unitOf(kGridCandidates[i]);
            const std::uint32_t remainder = time % unit;
            if (remainder == 0) continue;
            // As quantizeTime rounds: half a unit and more goes up, unless that passes the
            // largest time.
            const bool up = remainder >= unit / 2 && time <= UINT32_MAX - (unit - remainder);
            const std::uint64_t by = up ? unit - remainder : remainder;
            moves.moved[i] += count;
            moves.largest[i] = std::max(moves.largest[i], by);
        }
    });
    return moves;
}

std::variant<GridMoves, ReadError> measureGridMoves(std::span<const std::uint8_t> image) {
    const auto scanned = SMFIO::scan(image, static_cast<std::int32_t>(kResolution));
    if (const ReadError* error = std::get_if<ReadError>(&scanned)) return *error;
    auto starts = std::make_unique<NoteStarts>();
    EventStream events(image, std::get<SongLayout>(scanned), Settings{}, false, starts.get());
    for (Event event; events.next(event);) {
        // The stream counts the starts as it decodes them.
    }
    return movesOf(*starts);
}

namespace {

// What each grid costs a song, routed only when asked, each at most once.
class GridCosts {
public:
    GridCosts(std::span<const std::uint8_t> image, const Settings& settings, const std::optional<TextNotes>& plain,
              const ConversionOptions& how, const GridMoves& moves)
        : image_(image), base_(withoutQuantizing(settings)), plain_(plain), how_(how), moves_(moves) {}

    // The document on candidate `i`, with what it loses against the plain one.
    std::variant<GridCost, ReadError> operator()(std::size_t i) {
        if (!plain_) {
            auto counted = countDocument(image_, base_, how_);
            if (const ReadError* error = std::get_if<ReadError>(&counted)) return *error;
            plain_ = std::get<TextNotes>(counted);
        }
        Settings onGrid = base_;
        onGrid.quantize = onGrid.grid = true;
        onGrid.quantizeUnit = static_cast<std::int32_t>(unitOf(kGridCandidates[i]));
        auto counted = countDocument(image_, onGrid, how_);
        if (const ReadError* error = std::get_if<ReadError>(&counted)) return *error;
        const TextNotes& notes = std::get<TextNotes>(counted);
        return GridCost{kGridCandidates[i], moves_.moved[i], moves_.largest[i],
                        plain_->notes > notes.notes ? plain_->notes - notes.notes : 0, notes.shortValues};
    }

private:
    std::span<const std::uint8_t> image_;
    Settings base_;
    std::optional<TextNotes> plain_;
    const ConversionOptions& how_;
    const GridMoves& moves_;
};

}  // namespace

std::variant<GridCost, ReadError> suggestGrid(std::span<const std::uint8_t> image, const Settings& settings,
                                              const std::optional<TextNotes>& plain, const ConversionOptions& how,
                                              const std::optional<GridMoves>& measuredMoves) {
    const auto measured = measuredMoves ? std::variant<GridMoves, ReadError>(*measuredMoves) : measureGridMoves(image);
    if (const ReadError* error = std::get_if<ReadError>(&measured)) return *error;
    const GridMoves& moves = std::get<GridMoves>(measured);
    GridCosts cost(image, settings, plain, how, moves);
    // The coarsest grid that moves no start.
    for (std::size_t i = 0; i < kGridCandidates.size(); ++i) {
        if (moves.moved[i] == 0) return cost(i);
    }
    // Else the coarsest whose moves stay within a quarter of its unit and that loses no note.
    for (std::size_t i = 0; i < kGridCandidates.size(); ++i) {
        if (4 * moves.largest[i] > unitOf(kGridCandidates[i])) continue;
        auto tried = cost(i);
        if (std::holds_alternative<ReadError>(tried) || std::get<GridCost>(tried).lost == 0) return tried;
    }
    return GridCost{};
}

std::variant<std::vector<GridCost>, ReadError> everyGridCost(std::span<const std::uint8_t> image,
                                                             const Settings& settings,
                                                             const std::optional<TextNotes>& plain,
                                                             const ConversionOptions& how) {
    auto measured = measureGridMoves(image);
    if (const ReadError* error = std::get_if<ReadError>(&measured)) return *error;
    GridCosts cost(image, settings, plain, how, std::get<GridMoves>(measured));
    std::vector<GridCost> costs;
    for (std::size_t i = 0; i < kGridCandidates.size(); ++i) {
        auto one = cost(i);
        if (const ReadError* error = std::get_if<ReadError>(&one)) return *error;
        costs.push_back(std::get<GridCost>(one));
    }
    return costs;
}

std::string gridLine(const GridCost& cost) {
    if (cost.grid == 0) return "grid: none\n";
    return "grid: --grid " + std::to_string(cost.grid) + " moved:" + std::to_string(cost.moved) +
           " largest:" + std::to_string(cost.largest) + " lost:" + std::to_string(cost.lost) +
           " short:" + std::to_string(cost.shortValues) + "\n";
}

}  // namespace mmlify
