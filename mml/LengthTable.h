// The MML note values and the spelling of a duration as values joined by "^".
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "mml/TextBuffer.h"
#include "mml/TextNotes.h"
#include "settings/Contract.h"
#include "smf/Event.h"

namespace mmlify {

struct NoteValue {
    std::int32_t ticks;
    std::string_view text;
};

// The 23 note values, longest first; the last is one tick, so every length can be spelled.
inline constexpr std::array<NoteValue, 23> LengthTable = {{
    {1920, "1"}, {1680, "2.."}, {1440, "2."}, {960, "2"},   {840, "4.."}, {720, "4."},
    {480, "4"},  {420, "8.."},  {360, "8."},  {240, "8"},   {210, "16.."}, {180, "16."},
    {120, "16"}, {90, "32."},   {60, "32"},   {30, "64"},   {15, "128"},  {10, "192"},
    {8, "240"},  {5, "384"},    {4, "480"},   {2, "960"},   {1, "1920"},
}};
static_assert(LengthTable.front().ticks == static_cast<std::int32_t>(kWholeNote) && LengthTable.back().ticks == 1);

// The same with the triplet values besides, in order of their ticks: the lengths of --tidy.
inline constexpr std::array<NoteValue, 29> TripletLengthTable = {{
    {1920, "1"}, {1680, "2.."}, {1440, "2."}, {960, "2"},    {840, "4.."},  {720, "4."},  {640, "3"},
    {480, "4"},  {420, "8.."},  {360, "8."},  {320, "6"},    {240, "8"},    {210, "16.."}, {180, "16."},
    {160, "12"}, {120, "16"},   {90, "32."},  {80, "24"},    {60, "32"},    {40, "48"},    {30, "64"},
    {20, "96"},  {15, "128"},   {10, "192"},  {8, "240"},    {5, "384"},    {4, "480"},    {2, "960"},
    {1, "1920"},
}};
static_assert(TripletLengthTable.front().ticks == static_cast<std::int32_t>(kWholeNote) &&
              TripletLengthTable.back().ticks == 1);

// Every length below a whole note spelled once with one of the tables, by the compiler.
struct LengthSpellings;
const LengthSpellings& plainLengths();    // LengthTable
const LengthSpellings& tripletLengths();  // TripletLengthTable

// The room that `putShortLength` may write over: the longest spelling below a whole note
// is 26 characters, and it copies a fixed block.
inline constexpr std::size_t kShortLengthRoom = 32;

// Spells a length of 1 to 1919 ticks at `out` and returns where it ends; any of the
// kShortLengthRoom characters from `out` may be overwritten.
char* putShortLength(char* out, std::uint32_t ticks, const LengthSpellings& spellings = plainLengths());

// How many of the values that spell a gap (with writeGapLength or, below a whole note,
// putShortLength) are shorter than a 32nd note.
std::uint32_t shortValuesOf(std::uint32_t gap, const LengthSpellings& spellings = plainLengths());

// Writes the length of a gap after a note name or rest: whole notes first, then the rest.
void writeGapLength(TextBuffer& output, std::uint32_t gap, const LengthSpellings& spellings = plainLengths());

}  // namespace mmlify
