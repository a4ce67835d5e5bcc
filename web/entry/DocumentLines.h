// Where each line of a document starts, found beside the conversion: the page's MML view
// lays out only the lines in sight, and would otherwise look through the whole text for
// them before it shows the first.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace mmlify {

struct DocumentLines {
    // Where each line starts (0 first), then one past the last line's end; a text that ends
    // with a line end has no empty line after it.
    std::vector<std::uint32_t> starts;
    // The most characters on one line, its line end counted.
    std::uint32_t longest = 0;
};

// The lines of `text`, at offsets that fit 32 bits (the page's documents do).
DocumentLines documentLines(std::string_view text);

}  // namespace mmlify
