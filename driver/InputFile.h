// The input file's bytes, whole: a regular file is mapped into memory, so that its bytes are
// not copied; anything else (a pipe, a terminal, a device) is read to its end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <variant>

namespace mmlify {

class InputFile {
public:
    enum class Error { Open, Read };

    // Opens and reads the file named `operand`, or standard input for "-". Throws
    // std::bad_alloc when there is no memory for what must be read.
    static std::variant<InputFile, Error> open(const std::string& operand);

    InputFile(InputFile&& other) noexcept;
    InputFile& operator=(InputFile&&) = delete;
    InputFile(const InputFile&) = delete;
    ~InputFile();

    std::span<const std::uint8_t> bytes() const { return {data_, size_}; }

private:
    InputFile() = default;
    static std::variant<InputFile, Error> read(int descriptor);

    std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    bool mapped_ = false;  // from mmap, else from malloc
};

}  // namespace mmlify
