#include "driver/Run.h"

#include <cstdio>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "driver/InputFile.h"
#include "driver/Streams.h"
#include "driver/ThreadedRouting.h"
#include "driver/Usage.h"
#include "pipeline/CommandLine.h"
#include "pipeline/Conversion.h"
#include "pipeline/VoiceFit.h"

namespace mmlify {
namespace {

void printError(std::string_view line) {
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fputc('\n', stderr);
}

// Writes the pieces of a text one after another, and reports whether all of it arrived.
bool writeTo(std::FILE* file, const std::vector<std::string_view>& pieces) {
    for (const std::string_view piece : pieces) {
        if (std::fwrite(piece.data(), 1, piece.size(), file) != piece.size()) return false;
    }
    return std::fflush(file) == 0 && !std::ferror(file);
}

// Writes the document to the output file, or to standard output; returns the exit status.
int writeOutput(const CommandLine& line, const std::vector<std::string_view>& document);

// What --report adds for --fit: the choice as a --voices list, the parts and the cut notes,
// "fit: --voices 1=4,2=2,10=2 parts:9 cut:1234", and a line end.
std::string fitLine(const VoiceFit::Choice& choice) {
    std::string voices;
    for (int channel = 0; channel < Arranger::kMidiChannels; ++channel) {
        if (choice.voices[channel] == Settings::kFileVoices) continue;
        voices += (voices.empty() ? "--voices " : ",") + std::to_string(channel + 1) + "=" +
                  std::to_string(choice.voices[channel]);
    }
    return "fit: " + voices + (voices.empty() ? "" : " ") + "parts:" + std::to_string(choice.parts) +
           " cut:" + std::to_string(choice.cut) + "\n";
}

int convertAndWrite(const CommandLine& line) {
    auto read = InputFile::open(line.operands[0]);
    if (auto* error = std::get_if<InputFile::Error>(&read)) {
        printError(*error == InputFile::Error::Open ? kOpenMessage : kReadMessage);
        return kStatusFailed;
    }
    const InputFile input = std::move(std::get<InputFile>(read));
    ConversionOptions options;
    options.settings = line.settings;
    std::string fitted;
    if (line.fit != 0) {
        auto fit = fitVoices(input.bytes(), line.settings, line.fit);
        if (const ReadError* error = std::get_if<ReadError>(&fit)) {
            printError(messageOf(*error));
            return kStatusRejected;
        }
        const std::optional<VoiceFit::Choice> choice = std::get<VoiceFit>(fit).choose(static_cast<std::uint64_t>(line.fit));
        if (!choice) {
            printError(fitTooSmallMessage(line.fit, std::get<VoiceFit>(fit).fewestParts()));
            return kStatusFailed;
        }
        options.settings.startVoices = choice->voices;
        fitted = fitLine(*choice);
    }
    const ThreadedRouting routing;
    options.routeBeforeCheckingFrom = kRouteBeforeCheckingFrom;
    options.routing = &routing;
    auto converted = convert(input.bytes(), options);
    if (const ReadError* error = std::get_if<ReadError>(&converted)) {
        printError(messageOf(*error));
        return kStatusRejected;
    }
    const Document& document = std::get<Document>(converted);
    std::vector<std::string_view> pieces = document.pieces();
    pieces.push_back("\n");
    const int status = writeOutput(line, pieces);
    if (status == kStatusDone && line.report) {
        for (const ChannelReport& channel : document.report()) std::fputs(reportLine(channel).c_str(), stderr);
        std::fputs(fitted.c_str(), stderr);
    }
    return status;
}

int writeOutput(const CommandLine& line, const std::vector<std::string_view>& document) {
    if (line.operands.size() == 2 && line.operands[1] != kStandardStream) {
        const std::string& output = line.operands[1];
        std::FILE* file = openOutput(output);
        if (file == nullptr) {
            printError("File" + output + "open error.");
            return kStatusFailed;
        }
        const bool written = writeTo(file, document);
        if (std::fclose(file) != 0 || !written) {
            printError(kWriteMessage);
            return kStatusFailed;
        }
        return kStatusDone;
    }
    if (!writeTo(stdout, document)) {
        printError(kWriteMessage);
        return kStatusFailed;
    }
    return kStatusDone;
}

const char* programName(int argc, char** argv) { return argc > 0 && argv[0] != nullptr ? argv[0] : ""; }

// Writes a text that the user asked for (--help, --version) to standard output.
int writeText(std::string_view text) {
    if (writeTo(stdout, {text})) return kStatusDone;
    printError(kWriteMessage);
    return kStatusFailed;
}

int runOrThrow(int argc, char** argv) {
    const CommandLine line = parseCommandLine(argc, argv);
    switch (line.outcome) {
    case CommandLine::Outcome::BadVoices: printError(kVoicesMessage); return kStatusFailed;
    case CommandLine::Outcome::BadFit: printError(kFitMessage); return kStatusFailed;
    case CommandLine::Outcome::BadQuantize:
        std::fputs(kQuantizeMessage, stderr);
        std::fputc('\n', stderr);
        return kStatusFailed;
    case CommandLine::Outcome::Help: return writeText(helpText(programName(argc, argv)));
    case CommandLine::Outcome::Version: return writeText(versionText());
    case CommandLine::Outcome::Usage: {
        const std::string usage = usageText(programName(argc, argv));
        std::fputs(usage.c_str(), stderr);
        return kStatusDone;
    }
    case CommandLine::Outcome::Convert: break;
    }
    return convertAndWrite(line);
}

}  // namespace

int run(int argc, char** argv) {
    useBinaryStreams();
    // Nothing is written before the whole document exists, so running out of memory
    // anywhere leaves no partial output behind.
    try {
        return runOrThrow(argc, argv);
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    printError(kMemoryMessage);
    return kStatusFailed;
}

}  // namespace mmlify
