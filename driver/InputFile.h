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
        : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)), mapped_(other.mapped_) {}
    InputFile& operator=(InputFile&&) = delete;
    InputFile(const InputFile&) = delete;
    ~InputFile();

    std::span<const std::uint8_t> bytes() const { return {data_, size_}; }

private:
    InputFile() = default;
    // Reads to the end of a file descriptor (POSIX) or a HANDLE (Windows).
#if defined(_WIN32)
    static std::variant<InputFile, Error> read(void* handle);
#else
    static std::variant<InputFile, Error> read(int descriptor);
#endif

    std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    bool mapped_ = false;  // mapped, else from malloc
};

}  // namespace mmlify
