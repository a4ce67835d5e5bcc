/*
 * Gets an input's bytes into one block on POSIX systems, by mapping where that works and by
 * reading into a growing buffer otherwise. open() decides, and mapped_ records the choice so that
 * the destructor releases the block the right way. The file's identity is noted at opening, for
 * isFile() to compare with an output path later.
 */
#include "driver/InputFile.h"

#include "pipeline/CommandLine.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <new>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace mmlify {
namespace {

// Where reading an input of unknown size starts; the buffer doubles from there.
constexpr std::size_t kUnsizedStart = 65536;

// Closes the descriptor on every way out of open(), exceptions included, but leaves standard input
// open because it is not owned.
class Descriptor {
public:
    explicit Descriptor(int descriptor, bool owned) : descriptor_(descriptor), owned_(owned) {}
    ~Descriptor() {
        if (owned_ && descriptor_ >= 0) ::close(descriptor_);
    }
    int get() const { return descriptor_; }

private:
    int descriptor_;
    bool owned_;
};

}  // namespace

// A moved-from object holds null and size 0, so neither call releases the block that its new owner
// has.
InputFile::~InputFile() {
    if (mapped_) ::munmap(data_, size_);
    else std::free(data_);
}

std::variant<InputFile, InputFile::Error> InputFile::open(const std::string& operand) {
    const bool standardInput = operand == kStandardStream;
    const Descriptor file(standardInput ? STDIN_FILENO : ::open(operand.c_str(), O_RDONLY | O_CLOEXEC), !standardInput);
    if (file.get() < 0) return Error::Open;
    struct stat status;
    if (::fstat(file.get(), &status) != 0) return Error::Read;
    Identity identity;
    if (S_ISREG(status.st_mode)) {
        identity = {true, static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
    }
    // Standard input redirected from a file is mapped only when it stands at the file's start.
    if (S_ISREG(status.st_mode) && status.st_size > 0 && ::lseek(file.get(), 0, SEEK_CUR) == 0) {
        const auto size = static_cast<std::size_t>(status.st_size);
        void* data = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, file.get(), 0);
        // A failed mapping is no error: control falls through to read(). A mapping that succeeds
        // outlives the descriptor, which closes on return.
        if (data != MAP_FAILED) {
            InputFile input;
            input.data_ = static_cast<std::uint8_t*>(data);
            input.size_ = size;
            input.mapped_ = true;
            input.identity_ = identity;
            return input;
        }
    }
    auto input = read(file.get());
    // read() sees only a descriptor and leaves the identity unknown, so it is filled in here.
    if (auto* read = std::get_if<InputFile>(&input)) read->identity_ = identity;
    return input;
}

bool InputFile::isFile(const std::string& path) const {
    struct stat status;
    if (!identity_.known || ::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
    return Identity{true, static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)} ==
           identity_;
}

std::variant<InputFile, InputFile::Error> InputFile::read(int descriptor) {
    InputFile input;
    std::size_t capacity = 0;
    for (;;) {
        // Growing before each read keeps the room above zero, so a count of 0 can only mean the
        // end. A pipe of 100000 bytes fills 65536, then ends inside a buffer of 131072.
        if (input.size_ == capacity) {
            const std::size_t wanted = capacity == 0 ? kUnsizedStart : capacity * 2;
            void* data = std::realloc(input.data_, wanted);
            // The old block still belongs to `input` after a failed realloc, and its destructor
            // frees it.
            if (data == nullptr) throw std::bad_alloc();
            input.data_ = static_cast<std::uint8_t*>(data);
            capacity = wanted;
        }
        const ssize_t count = ::read(descriptor, input.data_ + input.size_, capacity - input.size_);
        if (count == 0) break;
        if (count < 0) {
            // A signal interrupted the read before any byte came, so it is tried again.
            if (errno == EINTR) continue;
            return Error::Read;  // a directory, an I/O error
        }
        input.size_ += static_cast<std::size_t>(count);
    }
    return input;
}

}  // namespace mmlify
