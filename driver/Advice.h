// What the command line says in plain words after a failure, when standard error is a
// terminal: which file, what is wrong and what to do. A line after the exact message, which
// scripts and pipes see alone.
#pragma once

#include <cstdint>
#include <string>

#include "smf/ReadError.h"

namespace mmlify::advice {

std::string notOpened(const std::string& input);
std::string notRead(const std::string& input);
std::string rejected(ReadError error, const std::string& input);
std::string sameFile(const std::string& output);
std::string outputNotOpened(const std::string& output);
std::string writeFailed(const std::string& output);
std::string outOfMemory(const std::string& input);
std::string fitTooSmall(int fit, std::uint64_t fewest);
std::string badQuantize();
std::string badVoices();
std::string badFit();
std::string badTempo();
std::string badOmit();
std::string badKeep();
std::string badGrid();
std::string notMml(const std::string& input);
std::string writtenAlready(const std::string& earlier);
std::string outdirStandardInput();

}  // namespace mmlify::advice
