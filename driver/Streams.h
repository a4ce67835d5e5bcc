// The run's files and standard streams, opened as the platform needs so that every byte is
// written as it is: on Windows in binary mode (LF line ends, as on Linux), with file names
// taken as UTF-8.
#pragma once

#include <cstdio>
#include <string>

namespace mmlify {

// Puts standard input, output and error into binary mode where the platform has another.
void useBinaryStreams();

// Whether standard error is a terminal, where a person reads it.
bool errorIsTerminal();

// Opens the output file `name` (UTF-8) for writing, emptying it; null when it can't be.
std::FILE* openOutput(const std::string& name);

#if defined(_WIN32)
// A UTF-8 file name as Windows' wide-character calls take it.
std::wstring wideName(const std::string& name);
#endif

}  // namespace mmlify
