// One conversion for the page: the words of the command line and the file's bytes in
// `result`, and everything the page shows out, as the command line converts it.
#pragma once

#include <cstdint>

#include <vector>

#include "pipeline/CommandLine.h"
#include "web/entry/PageResult.h"

namespace mmlify {

// The command line of `words` (each ended by a NUL byte; the first is the program's name).
CommandLine parseWords(std::vector<char>& words);

// Converts `result.input` with the options among `result.words` (each ended by a NUL byte;
// the first is the program's name, the last the input's) and fills the rest of `result`.
// Returns kPageDone with the document, else the status of `result.message`.
std::int32_t convertForPage(PageResult& result);

// Every note of `result.input` as the file plays it (see FileNotes.h) into `result.map`, under
// the options among `result.words`. Returns kPageDone, or kPageBadOption for options the
// command line refuses.
std::int32_t fileNotesForPage(PageResult& result);

}  // namespace mmlify
