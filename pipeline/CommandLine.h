// Turns the command line's words into `Settings` and the operands, with the platform's
// getopt: for the command line, and for the page, which takes the same words.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "settings/Settings.h"

namespace mmlify {

struct CommandLine {
    enum class Outcome {
        Convert,         // at least one operand: the first is the input file
        Usage,           // no operand: print the usage text
        Help,            // --help: the usage text and the long options, on standard output
        Version,         // --version
        BadQuantize,     // -q with n outside 1..192; the options after it were not read
        BadVoices,       // a --voices value that is not CH=N[,CH=N...] with CH 1..16 and N
                         // 0..255; the options after it were not read
        BadFit,          // a --fit value that is not a number from 1 to 255, with nothing
                         // after it; the options after it were not read
        BadTempo,        // a --tempo value other than "first"; the options after it were not read
        BadGrid,         // --grid with n outside 1..192; the options after it were not read
        BadOmit,         // an --omit value that is not CH[,CH...] with CH 1..16; the options
                         // after it were not read
        BadKeep,         // a --keep value that is not RULE or CH=RULE[,CH=RULE...] with CH
                         // 1..16 and RULE newest, top or bottom; the options after it were not read
    };
    Outcome outcome = Outcome::Usage;
    Settings settings;
    bool report = false;  // --report: each channel's use of its voices after the conversion
    int fit = 0;          // --fit N: the parts the document may write, its voices chosen to cut the fewest notes
    // --outdir DIR: every operand is an input file, converted to DIR/NAME.mml.
    std::optional<std::string> outdir;
    // --to-midi: the input is MML, and the output the Standard MIDI File of what it says.
    bool toMidi = false;
    std::vector<std::string> operands;
};

// Reads the options "pbmlevohq:" and the long options, and gathers the operands. getopt
// prints its own diagnostics for an unknown option or a missing argument; parsing goes on
// after them. The first of --help, --version or a bad -q decides the outcome.
CommandLine parseCommandLine(int argc, char** argv);

// Reads a --voices value, "CH=N[,CH=N...]" with CH 1 to 16 and N 0 to 255 in decimal, into
// `voices` (indexed from channel 1 at 0; later pairs win). False when it is malformed.
bool readVoices(const char* text, std::array<std::int16_t, 16>& voices);

// The message of a --fit budget below the fewest parts any choice writes, without its line end.
std::string fitTooSmallMessage(int fit, std::uint64_t fewest);

// Reads an --omit value, "CH[,CH...]" with CH 1 to 16 in decimal, into `channels` (bit c for
// channel c + 1; channels already there stay). False when it is malformed.
bool readChannels(const char* text, std::uint16_t& channels);

// Reads a --keep value: a rule ("newest", "top" or "bottom") for every channel, or
// "CH=RULE[,CH=RULE...]" with CH 1 to 16 for those channels (later pairs win). False, with
// `rules` unchanged, when it is malformed.
bool readKeep(const char* text, std::array<KeepRule, 16>& rules);

// The largest budget --fit takes, in parts.
inline constexpr int kMostFitParts = 255;

// An operand that names standard input (first operand) or standard output (second).
inline constexpr std::string_view kStandardStream = "-";

inline constexpr const char* kQuantizeMessage = "error: -q[n] / n requires 1 ~ 192\n";
inline constexpr const char* kVoicesMessage = "error: --voices CH=N[,CH=N...] requires CH 1 ~ 16 and N 0 ~ 255";
inline constexpr const char* kFitMessage = "error: --fit N requires N 1 ~ 255";
inline constexpr const char* kTempoMessage = "error: --tempo WHERE requires WHERE first";
inline constexpr const char* kGridMessage = "error: --grid N requires N 1 ~ 192";
inline constexpr const char* kKeepMessage =
    "error: --keep RULE or CH=RULE[,CH=RULE...] requires RULE newest, top or bottom and CH 1 ~ 16";
inline constexpr const char* kOmitMessage = "error: --omit CH[,CH...] requires CH 1 ~ 16";
// The run's messages, each without its line end (the page shows them too).
inline constexpr const char* kOpenMessage = "File open error, abort...";
inline constexpr const char* kReadMessage = "File read error, abort...";
inline constexpr const char* kWriteMessage = "File write error, abort...";
inline constexpr const char* kMemoryMessage = "Out of memory, abort...";

}  // namespace mmlify
