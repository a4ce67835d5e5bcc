/*
 * Walks the argument words once with getopt_long and folds each option into one CommandLine, most
 * of them into its Settings. Options that carry a value hand it to small readers, which step a
 * pointer through the text and report failure instead of guessing. A value that is refused, like
 * --help and --version, sets the outcome and returns at once, so the words after it are never
 * looked at and the operands stay empty. When the scan reaches its end, the remaining words become
 * the operands, and their presence decides between Convert and Usage.
 */
#include "pipeline/CommandLine.h"

#include <getopt.h>
#include <unistd.h>

#include <optional>

#include "arranger/Arranger.h"
#include "arranger/Voices.h"
#include "smf/Event.h"

namespace mmlify {
namespace {

constexpr std::int64_t kFewestNoteValues = 1;
constexpr std::int64_t kMostNoteValues = 192;
// Any number beyond this is out of range anyway; stopping here keeps the reading defined.
constexpr std::int64_t kSaturation = std::int64_t{1} << 40;

// Values that getopt_long returns for the long options, beyond every option letter.
enum LongOption : int { kHelp = 256, kVersion, kVoices, kReport, kFit, kTempo, kOutdir, kOmit, kToMidi, kTidy, kGrid, kKeep };

// The null flag pointers make getopt_long return the last field instead of storing it, and the
// all-zero row ends the table. getopt_long also takes unambiguous prefixes, so a new name can make
// a shortened form that worked before ambiguous.
constexpr option kLongOptions[] = {
    {"help", no_argument, nullptr, kHelp},
    {"version", no_argument, nullptr, kVersion},
    {"voices", required_argument, nullptr, kVoices},
    {"report", no_argument, nullptr, kReport},
    {"fit", required_argument, nullptr, kFit},
    {"tempo", required_argument, nullptr, kTempo},
    {"outdir", required_argument, nullptr, kOutdir},
    {"omit", required_argument, nullptr, kOmit},
    {"to-midi", no_argument, nullptr, kToMidi},
    {"tidy", no_argument, nullptr, kTidy},
    {"grid", required_argument, nullptr, kGrid},
    {"keep", required_argument, nullptr, kKeep},
    {nullptr, 0, nullptr, 0},
};

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Reads a number as atoi does (leading blanks, a sign, digits up to the first other
// character; no digits give 0), saturating far beyond any int instead of overflowing.
std::int64_t readNumber(const char* text) {
    while (isBlank(*text)) ++text;
    bool negative = false;
    if (*text == '+' || *text == '-') negative = *text++ == '-';
    std::int64_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        // Once the value reaches the limit, further digits are read but dropped. The largest step
        // is just under 2^40 times ten plus nine, which fits in 64 bits.
        if (value < kSaturation) value = value * 10 + (*text - '0');
    }
    return negative ? -value : value;
}

// Reads digits up to the first other character; nothing when there are none or the number
// passes `largest`.
std::optional<int> readBounded(const char*& text, int largest) {
    if (*text < '0' || *text > '9') return std::nullopt;
    int value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        value = value * 10 + (*text - '0');
        // Testing after every digit keeps the value small: with a limit of 255 it never exceeds
        // 2559, so it cannot overflow. Leading zeros are harmless, "007" giving 7.
        if (value > largest) return std::nullopt;
    }
    return value;
}

}  // namespace

// "1=4,10=2" stores 4 at index 0 and 2 at index 9, leaving the other channels as they were. Pairs
// are stored as they are read, so those ahead of a malformed one remain in `voices` after a false
// return.
bool readVoices(const char* text, std::array<std::int16_t, 16>& voices) {
    for (;;) {
        const std::optional<int> channel = readBounded(text, Arranger::kMidiChannels);
        // The order of the tests matters: the optional is dereferenced only once it is known to
        // hold a number. A trailing comma fails here, since no digit follows it.
        if (!channel || *channel < 1 || *text++ != '=') return false;
        const std::optional<int> count = readBounded(text, kMostVoices);
        if (!count) return false;
        voices[*channel - 1] = static_cast<std::int16_t>(*count);
        if (*text == '\0') return true;
        if (*text++ != ',') return false;
    }
}

std::optional<KeepRule> readRule(std::string_view word) {
    if (word == "newest") return KeepRule::Newest;
    if (word == "top") return KeepRule::Top;
    if (word == "bottom") return KeepRule::Bottom;
    return std::nullopt;
}

bool readKeep(const char* text, std::array<KeepRule, 16>& rules) {
    // The whole text is tried as a bare rule first. A rule word starts with no digit, so it can't
    // be mistaken for a channel list.
    if (const std::optional<KeepRule> rule = readRule(text)) {
        rules.fill(*rule);
        return true;
    }
    // Pairs go into a copy that replaces `rules` only after the last one is accepted, which is
    // what keeps `rules` unchanged on failure.
    std::array<KeepRule, 16> read = rules;
    for (;;) {
        const std::optional<int> channel = readBounded(text, Arranger::kMidiChannels);
        if (!channel || *channel < 1 || *text++ != '=') return false;
        const char* end = text;
        while (*end != '\0' && *end != ',') ++end;
        const std::optional<KeepRule> rule = readRule(std::string_view(text, static_cast<std::size_t>(end - text)));
        if (!rule) return false;
        read[*channel - 1] = *rule;
        text = end;
        if (*text == '\0') break;
        ++text;
    }
    rules = read;
    return true;
}

bool readChannels(const char* text, std::uint16_t& channels) {
    for (;;) {
        const std::optional<int> channel = readBounded(text, Arranger::kMidiChannels);
        if (!channel || *channel < 1) return false;
        // "1,10" sets bits 0 and 9, giving 0x0201. Naming a channel twice changes nothing, and a
        // repeated --omit adds to the earlier ones.
        channels |= static_cast<std::uint16_t>(1u << (*channel - 1));
        if (*text == '\0') return true;
        if (*text++ != ',') return false;
    }
}

CommandLine parseCommandLine(int argc, char** argv) {
    CommandLine line;
    Settings& settings = line.settings;
    optind = 0;  // a full restart of getopt's scan, so that it can be used more than once
    for (int option; (option = getopt_long(argc, argv, "pbmlevohq:", kLongOptions, nullptr)) != -1;) {
        switch (option) {
        case kHelp: line.outcome = CommandLine::Outcome::Help; return line;
        case kVersion: line.outcome = CommandLine::Outcome::Version; return line;
        case kVoices:
            if (!readVoices(optarg, settings.startVoices)) {
                line.outcome = CommandLine::Outcome::BadVoices;
                return line;
            }
            break;
        case kReport: line.report = true; break;
        case kFit: {
            const char* text = optarg;
            const std::optional<int> parts = readBounded(text, kMostFitParts);
            // Requiring the text to end here refuses "12x", whereas --grid and -q read their
            // number as atoi does and take "16x" as 16.
            if (!parts || *parts < 1 || *text != '\0') {
                line.outcome = CommandLine::Outcome::BadFit;
                return line;
            }
            line.fit = *parts;
            break;
        }
        case kTempo:
            if (std::string_view(optarg) != "first") {
                line.outcome = CommandLine::Outcome::BadTempo;
                return line;
            }
            settings.tempoFirst = true;
            break;
        case kOutdir: line.outdir = optarg; break;
        case kToMidi: line.toMidi = true; break;
        case kTidy: settings.tidy = true; break;
        case kGrid: {
            const std::int64_t n = readNumber(optarg);
            if (n < kFewestNoteValues || n > kMostNoteValues) {
                line.outcome = CommandLine::Outcome::BadGrid;
                return line;
            }
            // --grid and -q share one unit and the last given wins: "-q 16 --grid 8" leaves the
            // grid on with an eighth of a whole note, and the reverse order turns the grid off
            // again.
            settings.quantize = settings.grid = true;
            settings.quantizeUnit = static_cast<std::int32_t>(kWholeNote / n);
            break;
        }
        case kKeep:
            // Repeated --keep options build on each other: "--keep top --keep 10=newest" leaves
            // every channel but 10 at top, while a bare rule given last overwrites all of them.
            if (!readKeep(optarg, settings.keep)) {
                line.outcome = CommandLine::Outcome::BadKeep;
                return line;
            }
            break;
        case kOmit:
            if (!readChannels(optarg, settings.omitted)) {
                line.outcome = CommandLine::Outcome::BadOmit;
                return line;
            }
            break;
        case 'v': settings.velocity = true; break;
        case 'e': settings.expression = true; break;
        case 'l': settings.levelChange = true; break;
        case 'b': settings.pitchBend = true; break;
        case 'p': settings.panpot = true; break;
        case 'o': settings.reverseOctave = true; break;
        case 'h': settings.hold = false; break;
        case 'm': break;  // accepted for compatibility, without effect
        case 'q': {
            settings.quantize = true;
            settings.grid = false;
            const std::int64_t n = readNumber(optarg);
            if (n < kFewestNoteValues || n > kMostNoteValues) {
                line.outcome = CommandLine::Outcome::BadQuantize;
                return line;
            }
            // The range check above has to come first: text without digits reads as 0, which would
            // divide by zero here.
            settings.quantizeUnit = static_cast<std::int32_t>(kWholeNote / n);
            break;
        }
        default: break;  // getopt has already said what was wrong
        }
    }
    // getopt leaves optind at the first word it did not take as an option or an option's value.
    for (int i = optind; i < argc; ++i) line.operands.emplace_back(argv[i]);
    line.outcome = line.operands.empty() ? CommandLine::Outcome::Usage : CommandLine::Outcome::Convert;
    return line;
}

std::string fitTooSmallMessage(int fit, std::uint64_t fewest) {
    return "error: --fit " + std::to_string(fit) + ": the fewest voices write " + std::to_string(fewest) +
           " parts; --fit " + std::to_string(fewest) + " is the smallest that fits";
}

}  // namespace mmlify
