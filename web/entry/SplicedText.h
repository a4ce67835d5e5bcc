// An edit of one part of a long document: the page sends the parts it changed, never the
// whole document again, and the module splices them into the document it holds.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace mmlify {

// One changed stretch of a held document: the bytes from `from` up to `to` give way to the
// next `length` bytes of the replacements.
struct Splice {
    std::uint32_t from = 0, to = 0, length = 0;
};

// `document` with each splice applied, the splices in the document's order and the
// replacements one after another in the same order. A splice that starts before the end of
// the one before, reaches past the document's end or runs out of replacements is held within
// them: no byte is read from outside either text, whatever the page sends.
std::vector<std::uint8_t> spliced(std::span<const std::uint8_t> document, std::span<const Splice> splices,
                                  std::span<const std::uint8_t> replacements);

}  // namespace mmlify
