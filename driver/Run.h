// The program's run from the command line to the exit status.
#pragma once

#include <cstdint>

namespace mmlify {

// Exit statuses of the program.
inline constexpr int kStatusDone = 0;
inline constexpr int kStatusFailed = -1;   // a bad option value or --fit budget, an input that can't be
                                           // opened or read, an output failure, memory run out
inline constexpr int kStatusRejected = 1;  // the reader rejected the file

// Files of at least this many bytes are converted at once, from where their chunk headers
// say the tracks lie, and checked by that decoding: most large files are sound, and walking
// them twice would cost a good part of the run.
inline constexpr std::uint64_t kRouteBeforeCheckingFrom = 1 << 20;

// Parses the options, reads the input, converts it and writes the document; every
// message goes to standard error. Returns the exit status.
int run(int argc, char** argv);

}  // namespace mmlify
