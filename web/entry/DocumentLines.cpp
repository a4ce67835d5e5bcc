/*
 * Walks once from line end to line end, noting the place after each and the widest distance
 * between two such places, then closes the list with the text's end.
 */
#include "web/entry/DocumentLines.h"

#include <algorithm>

namespace mmlify {

DocumentLines documentLines(std::string_view text) {
    DocumentLines lines;
    lines.starts.push_back(0);
    for (std::size_t at = text.find('\n'); at != std::string_view::npos; at = text.find('\n', at + 1)) {
        lines.longest = std::max(lines.longest, static_cast<std::uint32_t>(at + 1 - lines.starts.back()));
        lines.starts.push_back(static_cast<std::uint32_t>(at + 1));
    }
    // "ab\nc" gives 0, 3, 4; "ab\n" already stops at its size with 0, 3, and an empty text with 0
    // alone.
    if (lines.starts.back() != text.size()) {
        lines.longest = std::max(lines.longest, static_cast<std::uint32_t>(text.size() - lines.starts.back()));
        lines.starts.push_back(static_cast<std::uint32_t>(text.size()));
    }
    return lines;
}

}  // namespace mmlify
