#include "driver/Run.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <variant>
#include <vector>

#include "driver/Advice.h"
#include "driver/InputFile.h"
#include "driver/OutputNames.h"
#include "driver/Streams.h"
#include "driver/ThreadedRouting.h"
#include "driver/Usage.h"
#include "pipeline/CommandLine.h"
#include "pipeline/Conversion.h"
#include "pipeline/GridReport.h"
#include "pipeline/MidiFromMml.h"
#include "pipeline/TempoCarrier.h"
#include "pipeline/VoiceFit.h"

namespace mmlify {
namespace {

// What a run has to say on standard error: the exact messages and the report, every line
// ended, and after a failure a sentence in plain words for a person at a terminal.
struct Said {
    int status = kStatusDone;
    std::string lines;
    std::string advice;

    int fail(int failure, std::string_view message, std::string plainWords) {
        lines.append(message).push_back('\n');
        advice = std::move(plainWords);
        return status = failure;
    }
};

// Writes the pieces of a text one after another, and reports whether all of it arrived.
bool writeTo(std::FILE* file, const std::vector<std::string_view>& pieces) {
    for (const std::string_view piece : pieces) {
        if (std::fwrite(piece.data(), 1, piece.size(), file) != piece.size()) return false;
    }
    return std::fflush(file) == 0 && !std::ferror(file);
}

// What --report adds for --fit: the choice as a --voices list and an --omit list, the parts,
// the cut notes and the notes of the channels left out, "fit: --voices 1=4,2=2,10=2 --omit 3
// parts:9 cut:1234 omitted:56", and a line end; `label` stands for "fit".
std::string fitLine(std::string_view label, const VoiceFit::Choice& choice) {
    std::string voices, omitted;
    for (int channel = 0; channel < Arranger::kMidiChannels; ++channel) {
        if (choice.voices[channel] != Settings::kFileVoices) {
            voices += (voices.empty() ? "--voices " : ",") + std::to_string(channel + 1) + "=" +
                      std::to_string(choice.voices[channel]);
        }
        if ((choice.omitted >> channel) & 1) omitted += (omitted.empty() ? "--omit " : ",") + std::to_string(channel + 1);
    }
    std::string line = std::string(label) + ":";
    for (const std::string& words : {voices, omitted}) {
        if (!words.empty()) line += " " + words;
    }
    line += " parts:" + std::to_string(choice.parts) + " cut:" + std::to_string(choice.cut);
    if (choice.omitted != 0) line += " omitted:" + std::to_string(choice.omittedNotes);
    return line + "\n";
}

// Writes the document to the file `output`, or to standard output when there is none.
void writeOutput(const std::optional<std::string>& output, const std::vector<std::string_view>& document,
                 Said& said) {
    if (!output) {
        if (!writeTo(stdout, document)) said.fail(kStatusFailed, kWriteMessage, advice::writeFailed("the output"));
        return;
    }
    std::FILE* file = openOutput(*output);
    if (file == nullptr) {
        said.fail(kStatusFailed, "File" + *output + "open error.", advice::outputNotOpened(*output));
        return;
    }
    const bool written = writeTo(file, document);
    if (std::fclose(file) != 0 || !written) said.fail(kStatusFailed, kWriteMessage, advice::writeFailed(*output));
}

// The input file `inputName` read whole; nothing, with what went wrong in `said`, when it
// can't be, or when `output` names it: opening the output empties it, and the input would
// be lost before it is read.
std::optional<InputFile> openInput(const std::string& inputName, const std::optional<std::string>& output, Said& said) {
    auto read = InputFile::open(inputName);
    if (auto* error = std::get_if<InputFile::Error>(&read)) {
        if (*error == InputFile::Error::Open) said.fail(kStatusFailed, kOpenMessage, advice::notOpened(inputName));
        else said.fail(kStatusFailed, kReadMessage, advice::notRead(inputName));
        return std::nullopt;
    }
    std::optional<InputFile> input(std::move(std::get<InputFile>(read)));
    if (output && input->isFile(*output)) {
        said.fail(kStatusFailed, sameFileMessage(*output), advice::sameFile(*output));
        return std::nullopt;
    }
    return input;
}

// Converts the file `inputName` with the command line's options and writes its document to
// `output` (standard output when there is none). Throws std::bad_alloc when memory runs out.
Said convertFile(const CommandLine& line, const std::string& inputName, const std::optional<std::string>& output) {
    Said said;
    const std::optional<InputFile> input = openInput(inputName, output, said);
    if (!input) return said;
    ConversionOptions options;
    options.settings = line.settings;
    std::string fitted;
    if (line.fit != 0) {
        auto fit = fitVoices(input->bytes(), line.settings, line.fit);
        if (const ReadError* error = std::get_if<ReadError>(&fit)) {
            said.fail(kStatusRejected, messageOf(*error), advice::rejected(*error, inputName));
            return said;
        }
        const std::optional<VoiceFit::Choice> choice = std::get<VoiceFit>(fit).choose(static_cast<std::uint64_t>(line.fit));
        if (!choice) {
            const std::uint64_t fewest = std::get<VoiceFit>(fit).fewestParts();
            said.fail(kStatusFailed, fitTooSmallMessage(line.fit, fewest), advice::fitTooSmall(line.fit, fewest));
            return said;
        }
        options.settings.startVoices = choice->voices;
        options.settings.omitted = choice->omitted;
        fitted = fitLine("fit", *choice);
        if (line.report && line.settings.hold) {
            // Where the pedal holds many notes, ignoring it may keep more within the budget.
            Settings withoutPedal = line.settings;
            withoutPedal.hold = false;
            const auto other = fitVoices(input->bytes(), withoutPedal, line.fit);
            const std::optional<VoiceFit::Choice> better =
                std::get<VoiceFit>(other).choose(static_cast<std::uint64_t>(line.fit));
            if (better && better->lost() < choice->lost()) fitted += fitLine("fit with -h", *better);
        }
    }
    auto carried = withTempoCarrier(input->bytes(), options.settings);
    if (const ReadError* error = std::get_if<ReadError>(&carried)) {
        said.fail(kStatusRejected, messageOf(*error), advice::rejected(*error, inputName));
        return said;
    }
    options.settings = std::get<Settings>(carried);
    const ThreadedRouting routing;
    options.routeBeforeCheckingFrom = kRouteBeforeCheckingFrom;
    options.routing = &routing;
    // The grid's moves are measured on the song's note starts while this conversion decodes
    // it, and its parts count the notes they write.
    const std::unique_ptr<NoteStarts> starts = line.report ? std::make_unique<NoteStarts>() : nullptr;
    options.noteStarts = starts.get();
    options.countNotes = line.report;
    auto converted = convert(input->bytes(), options);
    if (const ReadError* error = std::get_if<ReadError>(&converted)) {
        said.fail(kStatusRejected, messageOf(*error), advice::rejected(*error, inputName));
        return said;
    }
    const Document& document = std::get<Document>(converted);
    std::vector<std::string_view> pieces = document.pieces();
    pieces.push_back("\n");
    writeOutput(output, pieces, said);
    if (said.status == kStatusDone && line.report) {
        for (const ChannelReport& channel : document.report()) said.lines += reportLine(channel);
        said.lines += fitted;
        // The grid that suits the song; without a grid of its own, the run's document is the
        // plain one. The document is written: its memory goes before the grid's conversions,
        // and should they run out of memory, only the grid's line is left out.
        std::optional<TextNotes> plain;
        if (!options.settings.quantize) plain = document.notes();
        converted = ReadError{};
        try {
            const auto grid = suggestGrid(input->bytes(), options.settings, plain, options, movesOf(*starts));
            if (const GridCost* cost = std::get_if<GridCost>(&grid)) said.lines += gridLine(*cost);
        } catch (const std::bad_alloc&) {
        }
    }
    return said;
}

// --to-midi: the MML file `inputName` read, and the Standard MIDI File of what it says
// written to `output` (standard output when there is none). A text the reader does not take
// gets its message after the file's name, and no file is written.
Said midiFromFile(const std::string& inputName, const std::optional<std::string>& output) {
    Said said;
    const std::optional<InputFile> input = openInput(inputName, output, said);
    if (!input) return said;
    const std::span<const std::uint8_t> bytes = input->bytes();
    auto midi = midiFromMml(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    if (const MmlError* error = std::get_if<MmlError>(&midi)) {
        said.fail(kStatusRejected, inputName + ": " + error->text(), advice::notMml(inputName));
        return said;
    }
    const MidiBytes& file = std::get<MidiBytes>(midi);
    writeOutput(output, {std::string_view(reinterpret_cast<const char*>(file.data()), file.size())}, said);
    return said;
}

// Puts what a run said on standard error: every line after `prefix`, then the plain words
// where standard error is a terminal (scripts and pipes see the exact messages alone).
void tell(const Said& said, std::string_view prefix) {
    std::string text;
    for (std::size_t at = 0; at < said.lines.size();) {
        const std::size_t end = said.lines.find('\n', at) + 1;
        text.append(prefix).append(said.lines, at, end - at);
        at = end;
    }
    if (!said.advice.empty() && errorIsTerminal()) text.append(said.advice).push_back('\n');
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

// --outdir: every input to DIR/NAME.mml (DIR/NAME.mid with --to-midi), a few at a time on
// the machine's cores; what each says comes out in the order of the inputs, prefixed by its
// name, then a count.
int convertEach(const CommandLine& line) {
    const std::string& folder = *line.outdir;
    std::error_code ignored;  // a folder that can't be made fails each file's output instead
    std::filesystem::create_directories(
        std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(folder.data()), folder.size())), ignored);
    const std::vector<std::string>& inputs = line.operands;
    std::vector<std::string> outputs;
    for (const std::string& input : inputs) outputs.push_back(outputPath(folder, input, line.toMidi));

    std::vector<std::optional<Said>> results(inputs.size());
    std::mutex mutex;
    std::condition_variable done;
    std::size_t next = 0;
    const auto work = [&] {
        for (;;) {
            std::size_t i;
            {
                const std::lock_guard lock(mutex);
                if (next == inputs.size()) return;
                i = next++;
            }
            Said said;
            const auto earlier = std::find(outputs.begin(), outputs.begin() + static_cast<std::ptrdiff_t>(i), outputs[i]);
            if (inputs[i] == kStandardStream) {
                said.fail(kStatusFailed, kOutdirStandardInputMessage, advice::outdirStandardInput());
            } else if (earlier != outputs.begin() + static_cast<std::ptrdiff_t>(i)) {
                const std::string& first = inputs[static_cast<std::size_t>(earlier - outputs.begin())];
                said.fail(kStatusFailed, writtenAlreadyMessage(outputs[i], first), advice::writtenAlready(first));
            } else {
                try {
                    said = line.toMidi ? midiFromFile(inputs[i], outputs[i]) : convertFile(line, inputs[i], outputs[i]);
                } catch (const std::bad_alloc&) {
                    said = Said{};
                    said.fail(kStatusFailed, kMemoryMessage, advice::outOfMemory(inputs[i]));
                } catch (const std::length_error&) {
                    said = Said{};
                    said.fail(kStatusFailed, kMemoryMessage, advice::outOfMemory(inputs[i]));
                }
            }
            const std::lock_guard lock(mutex);
            results[i] = std::move(said);
            done.notify_all();
        }
    };
    const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    std::vector<std::thread> workers;
    for (std::size_t i = 1; i < std::min(cores, inputs.size()); ++i) workers.emplace_back(work);
    std::size_t failed = 0;
    std::thread told([&] {
        for (std::size_t i = 0; i < inputs.size(); ++i) {
            std::unique_lock lock(mutex);
            done.wait(lock, [&] { return results[i].has_value(); });
            const Said said = std::move(*results[i]);
            results[i].reset();
            lock.unlock();
            failed += said.status != kStatusDone;
            tell(said, inputs[i] + ": ");
        }
    });
    work();
    for (std::thread& worker : workers) worker.join();
    told.join();
    const std::string count =
        std::to_string(inputs.size() - failed) + " converted, " + std::to_string(failed) + " failed\n";
    std::fputs(count.c_str(), stderr);
    return failed == 0 ? kStatusDone : kStatusRejected;
}

const char* programName(int argc, char** argv) { return argc > 0 && argv[0] != nullptr ? argv[0] : ""; }

// Writes a text that the user asked for (--help, --version) to standard output.
int writeText(std::string_view text) {
    if (writeTo(stdout, {text})) return kStatusDone;
    Said said;
    said.fail(kStatusFailed, kWriteMessage, advice::writeFailed("the output"));
    tell(said, "");
    return kStatusFailed;
}

int runOrThrow(int argc, char** argv) {
    const CommandLine line = parseCommandLine(argc, argv);
    Said said;
    switch (line.outcome) {
    case CommandLine::Outcome::BadVoices: said.fail(kStatusFailed, kVoicesMessage, advice::badVoices()); break;
    case CommandLine::Outcome::BadFit: said.fail(kStatusFailed, kFitMessage, advice::badFit()); break;
    case CommandLine::Outcome::BadTempo: said.fail(kStatusFailed, kTempoMessage, advice::badTempo()); break;
    case CommandLine::Outcome::BadOmit: said.fail(kStatusFailed, kOmitMessage, advice::badOmit()); break;
    case CommandLine::Outcome::BadKeep: said.fail(kStatusFailed, kKeepMessage, advice::badKeep()); break;
    case CommandLine::Outcome::BadGrid: said.fail(kStatusFailed, kGridMessage, advice::badGrid()); break;
    case CommandLine::Outcome::BadQuantize: said.fail(kStatusFailed, kQuantizeMessage, advice::badQuantize()); break;
    case CommandLine::Outcome::Help: return writeText(helpText(programName(argc, argv)));
    case CommandLine::Outcome::Version: return writeText(versionText());
    case CommandLine::Outcome::Usage: {
        const std::string usage = usageText(programName(argc, argv));
        std::fputs(usage.c_str(), stderr);
        return kStatusDone;
    }
    case CommandLine::Outcome::Convert: {
        if (line.outdir) return convertEach(line);
        const std::optional<std::string> output = line.operands.size() == 2 && line.operands[1] != kStandardStream
                                                      ? std::optional<std::string>(line.operands[1])
                                                      : std::nullopt;
        said = line.toMidi ? midiFromFile(line.operands[0], output) : convertFile(line, line.operands[0], output);
        break;
    }
    }
    tell(said, "");
    return said.status;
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
    Said said;
    said.fail(kStatusFailed, kMemoryMessage, advice::outOfMemory(""));
    tell(said, "");
    return kStatusFailed;
}

}  // namespace mmlify
