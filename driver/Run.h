// The program's run from the command line to the exit status.
#pragma once

namespace mmlify {

// Exit statuses of the program.
inline constexpr int kStatusDone = 0;
inline constexpr int kStatusFailed = -1;   // bad -q, unreadable input, output failure
inline constexpr int kStatusRejected = 1;  // the reader rejected the file

// Parses the options, reads the input, converts it and writes the document; every
// message goes to standard error. Returns the exit status.
int run(int argc, char** argv);

}  // namespace mmlify
