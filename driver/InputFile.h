// The input file's bytes, whole: a regular file is mapped into memory, so that its bytes are
// not copied; anything else (a pipe, a terminal, a device) is read to its end. One source
// file for POSIX systems, one for Windows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <variant>

namespace mmlify {

class InputFile {
public:
    enum class Error { Open, Read };

    // Opens and reads the file named `operand`, or standard input for "-". Throws
    // std::bad_alloc when there is no memory for what must be read.
    static std::variant<InputFile, Error> open(const std::string& operand);

    InputFile(InputFile&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)),
          size_(std::exchange(other.size_, 0)),
          mapped_(other.mapped_),
          identity_(other.identity_) {}
    InputFile& operator=(InputFile&&) = delete;
    InputFile(const InputFile&) = delete;
    ~InputFile();

    std::span<const std::uint8_t> bytes() const { return {data_, size_}; }

    // Whether `path` names this very file, however it is spelled (a link, "..", another
    // case on Windows): the same device and file number. Only a regular file is ever the
    // same; a path that names nothing is not.
    bool isFile(const std::string& path) const;

private:
    InputFile() = default;
    // Reads to the end of a file descriptor (POSIX) or a HANDLE (Windows).
#if defined(_WIN32)
    static std::variant<InputFile, Error> read(void* handle);
#else
    static std::variant<InputFile, Error> read(int descriptor);
#endif

    // Which file was read: its device (volume) and its number there, when it is a regular file.
    struct Identity {
        bool known = false;
        std::uint64_t device = 0, file = 0;
        bool operator==(const Identity&) const = default;
    };

    std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    bool mapped_ = false;  // mapped, else from malloc
    Identity identity_;
};

}  // namespace mmlify
