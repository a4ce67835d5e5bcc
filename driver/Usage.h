// What the command line prints about itself: the usage text, --help and --version.
#pragma once

#include <string>

namespace mmlify {

// The usage text, every line ended, for the program named `program`.
std::string usageText(const char* program);
// What --help prints: the usage text, then the long options and the "-" operand.
std::string helpText(const char* program);
// What --version prints: the program's name and version, then its licence, each on a line.
std::string versionText();

}  // namespace mmlify
