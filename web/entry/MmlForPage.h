// The page's MML workbench: an edited document read back into what the page shows of a
// conversion (the voice map, each channel's notes), or where and why it is not MML; and the
// Standard MIDI File that plays it.
#pragma once

#include <cstdint>

#include "web/entry/PageResult.h"

namespace mmlify {

// Reads `result.input` as MML. Returns kPageDone with the map and the channels filled (no
// note is cut in a text), else kPageRejected with the reader's message in `result.message`,
// its place in `result.errorLine` and `result.errorColumn`. With `midi`, the document's
// Standard MIDI File goes to `result.midi`.
std::int32_t readForPage(PageResult& result, bool midi);

}  // namespace mmlify
