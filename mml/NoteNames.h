// The names of the twelve notes of an octave as the MML spells them, from C; a note number's
// octave is its number divided by 12, so middle C (60) is o5c. The page shows the same names.
#pragma once

#include <array>
#include <string_view>

namespace mmlify {

inline constexpr std::array<std::string_view, 12> kNoteNames = {"c",  "c+", "d",  "d+", "e",  "f",
                                                                "f+", "g",  "g+", "a",  "a+", "b"};

}  // namespace mmlify
