// One conversion for the page: the words of the command line and the file's bytes in
// `result`, and everything the page shows out, as the command line converts it.
#pragma once

#include <cstdint>

#include "web/entry/PageResult.h"

namespace mmlify {

// Converts `result.input` with the options among `result.words` (each ended by a NUL byte;
// the first is the program's name, the last the input's) and fills the rest of `result`.
// Returns kPageDone with the document, else the status of `result.message`.
std::int32_t convertForPage(PageResult& result);

}  // namespace mmlify
