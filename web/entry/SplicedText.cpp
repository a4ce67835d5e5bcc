/*
 * Builds the edited document in one forward pass, alternating kept stretches with replacement
 * bytes, then adding the tail.
 */
#include "web/entry/SplicedText.h"

#include <algorithm>

namespace mmlify {

std::vector<std::uint8_t> spliced(std::span<const std::uint8_t> document, std::span<const Splice> splices,
                                  std::span<const std::uint8_t> replacements) {
    std::vector<std::uint8_t> whole;
    whole.reserve(document.size() + replacements.size());
    std::size_t kept = 0;  // the document is copied up to here
    std::size_t used = 0;  // the replacements are used up to here
    for (const Splice& splice : splices) {
        // `kept` never exceeds the document's size, so the clamp's bounds stay ordered; after a
        // splice ending at 10, one from 4 to 12 replaces only 10 to 12.
        const std::size_t from = std::clamp<std::size_t>(splice.from, kept, document.size());
        const std::size_t to = std::clamp<std::size_t>(splice.to, from, document.size());
        // `used` never passes the replacements' size, so this can't wrap; once they run out, later
        // splices only delete.
        const std::size_t length = std::min<std::size_t>(splice.length, replacements.size() - used);
        whole.insert(whole.end(), document.begin() + kept, document.begin() + from);
        whole.insert(whole.end(), replacements.begin() + used, replacements.begin() + used + length);
        kept = to;
        used += length;
    }
    whole.insert(whole.end(), document.begin() + kept, document.end());
    return whole;
}

}  // namespace mmlify
