// Turns the command line into `Settings` and the operands, with the platform's getopt.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "driver/Settings.h"

namespace mmlify {

struct CommandLine {
    enum class Outcome {
        Convert,         // at least one operand: the first is the input file
        Usage,           // no operand: print the usage text
        BadQuantize,     // -q with n outside 1..192; the options after it were not read
    };
    Outcome outcome = Outcome::Usage;
    Settings settings;
    std::vector<std::string> operands;
};

// Reads the options "pbmlevohq:" and gathers the operands. getopt prints its own
// diagnostics for an unknown letter or a missing -q argument; parsing goes on after them.
CommandLine parseCommandLine(int argc, char** argv);

// Reads a number as atoi does (leading blanks, a sign, digits up to the first other
// character; no digits give 0), saturating far beyond any int instead of overflowing.
std::int64_t readNumber(const char* text);

// The usage text, every line ended, for the program named `program`.
std::string usageText(const char* program);

inline constexpr const char* kQuantizeMessage = "error: -q[n] / n requires 1 ~ 192\n";

}  // namespace mmlify
