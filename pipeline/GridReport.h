// The grid that suits a song: the coarsest note value that moves no note's start, or failing
// that the coarsest that moves each start by at most a quarter of its unit and loses no note;
// with what that grid costs, for --report and the page.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "mml/TextNotes.h"
#include "pipeline/Conversion.h"
#include "pipeline/NoteStarts.h"
#include "settings/Settings.h"
#include "smf/ReadError.h"

namespace mmlify {

// The note values a grid is offered on, coarsest first.
inline constexpr std::array<int, 13> kGridCandidates = {1, 2, 3, 4, 6, 8, 12, 16, 24, 32, 48, 64, 96};

// What one grid does to a song.
struct GridCost {
    int grid = 0;               // the note value (as --grid N); 0: none suits the song
    std::uint64_t moved = 0;    // the notes whose start it moves
    std::uint64_t largest = 0;  // the largest move of a start, in ticks
    std::uint64_t lost = 0;     // the notes the plain document writes that its document does not
    std::uint64_t shortValues = 0;  // length values shorter than a 32nd note in its document
};

// How many notes a document writes (notes tied across a command counted once) and how many
// of its length values are shorter than a 32nd note, read from its text.
TextNotes countTextNotes(const std::vector<std::string_view>& pieces);

// The moves of every candidate grid.
struct GridMoves {
    std::array<std::uint64_t, kGridCandidates.size()> moved{}, largest{};
};
// The moves, from the song's note starts as a conversion counted them.
GridMoves movesOf(const NoteStarts& starts);
// The moves, measured on the song's note-ons in a pass of their own.
std::variant<GridMoves, ReadError> measureGridMoves(std::span<const std::uint8_t> image);

// The suggested grid for a song converted with `settings` (their -q or --grid aside), and
// what it costs: its documents are converted with the settings' voices, channels left out
// and rules. `plain`, when given, is the document without a grid, already converted with
// those settings; `moves`, when given, the song's moves, so that no pass measures them.
// Candidates are routed only as the rule needs them, coarse to fine, as `how` routes (its
// routing and when it routes before the check; the rest of it aside).
std::variant<GridCost, ReadError> suggestGrid(std::span<const std::uint8_t> image, const Settings& settings,
                                              const std::optional<TextNotes>& plain = std::nullopt,
                                              const ConversionOptions& how = {},
                                              const std::optional<GridMoves>& moves = std::nullopt);

// What every candidate grid costs, coarsest first, each routed as suggestGrid routes it: the
// page's chart of the grids.
std::variant<std::vector<GridCost>, ReadError> everyGridCost(std::span<const std::uint8_t> image,
                                                             const Settings& settings,
                                                             const std::optional<TextNotes>& plain = std::nullopt,
                                                             const ConversionOptions& how = {});

// The line --report prints: "grid: --grid N moved:M largest:L lost:X short:S", or "grid: none".
std::string gridLine(const GridCost& cost);

}  // namespace mmlify
