#include "driver/Run.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>

#include "driver/CommandLine.h"
#include "driver/Conversion.h"

namespace mmlify {
namespace {

void printError(std::string_view line) {
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fputc('\n', stderr);
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

struct Freer {
    void operator()(std::uint8_t* bytes) const { std::free(bytes); }
};

// The input file's bytes, read whole.
struct Image {
    std::unique_ptr<std::uint8_t, Freer> bytes;
    std::size_t size = 0;
    std::span<const std::uint8_t> span() const { return {bytes.get(), size}; }
};

enum class InputError { Open, Read };

// Where reading an input of unknown size starts; the buffer doubles from there.
constexpr std::size_t kUnsizedStart = 65535;

void growImage(Image& image, std::size_t& capacity, std::size_t wanted) {
    void* bytes = std::realloc(image.bytes.get(), wanted);
    if (bytes == nullptr) throw std::bad_alloc();
    image.bytes.release();
    image.bytes.reset(static_cast<std::uint8_t*>(bytes));
    capacity = wanted;
}

// A file that can be sized is read with one read of its size; a pipe is read to its end.
std::variant<Image, InputError> readWhole(std::FILE* file) {
    std::size_t capacity = kUnsizedStart;
    if (std::fseek(file, 0, SEEK_END) == 0) {
        const long size = std::ftell(file);
        if (size >= 0) capacity = static_cast<std::size_t>(size);
        std::rewind(file);
    }
    // A directory opens and seeks like a file but reports an absurd size; its first read fails.
    const int first = std::fgetc(file);
    if (std::ferror(file)) return InputError::Read;
    if (first == EOF) capacity = 0;
    else std::ungetc(first, file);
    Image image;
    // One byte more than the size, so that the read sees the end without another pass.
    growImage(image, capacity, capacity + 1);
    for (;;) {
        if (image.size == capacity) growImage(image, capacity, capacity * 2);
        const std::size_t read = std::fread(image.bytes.get() + image.size, 1, capacity - image.size, file);
        image.size += read;
        if (std::ferror(file)) return InputError::Read;
        if (std::feof(file)) break;
    }
    return image;
}

std::variant<Image, InputError> readImage(const std::string& operand) {
    if (operand == kStandardStream) return readWhole(stdin);
    File file(std::fopen(operand.c_str(), "rb"));
    if (!file) return InputError::Open;
    return readWhole(file.get());
}

// Writes the document and its final line end, and reports whether all of it arrived.
bool writeDocumentTo(std::FILE* file, std::string_view text) {
    const std::size_t written = std::fwrite(text.data(), 1, text.size(), file);
    return written == text.size() && std::fflush(file) == 0 && !std::ferror(file);
}

// Writes the document to the output file, or to standard output; returns the exit status.
int writeOutput(const CommandLine& line, std::string_view document);

int convertAndWrite(const CommandLine& line) {
    const std::string& input = line.operands[0];
    auto read = readImage(input);
    if (auto* error = std::get_if<InputError>(&read)) {
        printError(*error == InputError::Open ? "File open error, abort..." : "File read error, abort...");
        return kStatusFailed;
    }
    ParseResult result;
    {
        const Image image = std::move(std::get<Image>(read));
        result = readSong(image.span());
    }  // the image is not needed once the song is built
    if (!result.song) {
        printError(messageOf(result.error));
        return kStatusRejected;
    }
    TextBuffer document;
    const std::vector<ChannelReport> report = writeSong(*result.song, std::move(result.spare), line.settings, document);
    document.append('\n');
    const int status = writeOutput(line, document.view());
    if (status == kStatusDone && line.report) {
        for (const ChannelReport& channel : report) std::fputs(reportLine(channel).c_str(), stderr);
    }
    return status;
}

int writeOutput(const CommandLine& line, std::string_view document) {

    if (line.operands.size() == 2 && line.operands[1] != kStandardStream) {
        const std::string& output = line.operands[1];
        std::FILE* file = std::fopen(output.c_str(), "w");
        if (file == nullptr) {
            printError("File" + output + "open error.");
            return kStatusFailed;
        }
        const bool written = writeDocumentTo(file, document);
        if (std::fclose(file) != 0 || !written) {
            printError("File write error, abort...");
            return kStatusFailed;
        }
        return kStatusDone;
    }
    if (!writeDocumentTo(stdout, document)) {
        printError("File write error, abort...");
        return kStatusFailed;
    }
    return kStatusDone;
}

const char* programName(int argc, char** argv) { return argc > 0 && argv[0] != nullptr ? argv[0] : ""; }

// Writes a text that the user asked for (--help, --version) to standard output.
int writeText(std::string_view text) {
    if (writeDocumentTo(stdout, text)) return kStatusDone;
    printError("File write error, abort...");
    return kStatusFailed;
}

int runOrThrow(int argc, char** argv) {
    const CommandLine line = parseCommandLine(argc, argv);
    switch (line.outcome) {
    case CommandLine::Outcome::BadVoices: printError(kVoicesMessage); return kStatusFailed;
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
    // Nothing is written before the whole document exists, so running out of memory
    // anywhere leaves no partial output behind.
    try {
        return runOrThrow(argc, argv);
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    printError("Out of memory, abort...");
    return kStatusFailed;
}

}  // namespace mmlify
