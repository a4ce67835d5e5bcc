// The input file on Windows: a regular file is mapped with CreateFileMapping, anything else
// (a pipe, a console) is read to its end. Names are UTF-8.
#include "driver/InputFile.h"
#include "driver/Streams.h"
#include "pipeline/CommandLine.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <new>
#include <utility>

#include <windows.h>

namespace mmlify {
namespace {

// The first buffer size in read(); each later one is twice the last: 65536, 131072, 262144.
constexpr std::size_t kUnsizedStart = 65536;

// Owns a handle until the end of its scope. Both failure values are tested because CreateFileW
// fails with INVALID_HANDLE_VALUE and CreateFileMappingW with null.
class Handle {
public:
    Handle(HANDLE handle, bool owned) : handle_(handle), owned_(owned) {}
    ~Handle() {
        if (owned_ && handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr) CloseHandle(handle_);
    }
    HANDLE get() const { return handle_; }

private:
    HANDLE handle_;
    bool owned_;
};

// Which file a handle reads, when it is a file on a disk.
bool identify(HANDLE handle, bool& known, std::uint64_t& device, std::uint64_t& file) {
    BY_HANDLE_FILE_INFORMATION information;
    if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &information) ||
        (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        // Assigns and returns false at once; `device` and `file` keep what the caller had in them.
        return known = false;
    }
    device = information.dwVolumeSerialNumber;
    // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
    // High 1 and low 5 give 4294967301.
    file = (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow;
    return known = true;
}

}  // namespace

// The view and the malloc block need different calls, so mapped_ must match where data_ came from.
InputFile::~InputFile() {
    if (mapped_) UnmapViewOfFile(data_);
    else std::free(data_);
}

std::variant<InputFile, InputFile::Error> InputFile::open(const std::string& operand) {
    if (operand == kStandardStream) {
        const HANDLE standardInput = GetStdHandle(STD_INPUT_HANDLE);
        Identity identity;
        // Standard input is read and never mapped, but its identity is still taken, so that an
        // output naming the redirected file is noticed.
        identify(standardInput, identity.known, identity.device, identity.file);
        auto input = read(standardInput);
        if (auto* read = std::get_if<InputFile>(&input)) read->identity_ = identity;
        return input;
    }
    const std::wstring name = wideName(operand);
    // A folder opens on Linux and fails to read: the same message here.
    const DWORD attributes = GetFileAttributesW(name.c_str());
    // This must come before CreateFileW, which refuses a folder without FILE_FLAG_BACKUP_SEMANTICS
    // and would turn the result into Error::Open.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return Error::Read;
    const Handle file(CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr),
                      true);
    if (file.get() == INVALID_HANDLE_VALUE) return Error::Open;
    Identity identity;
    identify(file.get(), identity.known, identity.device, identity.file);
    LARGE_INTEGER size;
    // An empty file can't be mapped, so size 0 goes to read(), which finds the end at once.
    if (GetFileType(file.get()) == FILE_TYPE_DISK && GetFileSizeEx(file.get(), &size) && size.QuadPart > 0) {
        const Handle mapping(CreateFileMappingW(file.get(), nullptr, PAGE_READONLY, 0, 0, nullptr), true);
        if (mapping.get() != nullptr) {
            // The view keeps the mapping alive after both handles close on return. If either
            // mapping step fails, read() takes over.
            if (void* view = MapViewOfFile(mapping.get(), FILE_MAP_READ, 0, 0, 0)) {
                InputFile input;
                input.data_ = static_cast<std::uint8_t*>(view);
                input.size_ = static_cast<std::size_t>(size.QuadPart);
                input.mapped_ = true;
                input.identity_ = identity;
                return input;
            }
        }
    }
    auto input = read(file.get());
    if (auto* read = std::get_if<InputFile>(&input)) read->identity_ = identity;
    return input;
}

// Compares volume and file index, not spelling. FILE_FLAG_BACKUP_SEMANTICS lets a folder open too,
// and identify() then turns it down.
bool InputFile::isFile(const std::string& path) const {
    if (!identity_.known) return false;
    // Opened for no access at all, so that even a file open elsewhere can be looked at.
    const Handle file(CreateFileW(wideName(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr),
                      true);
    if (file.get() == INVALID_HANDLE_VALUE) return false;
    Identity identity;
    return identify(file.get(), identity.known, identity.device, identity.file) && identity == identity_;
}

std::variant<InputFile, InputFile::Error> InputFile::read(void* handle) {
    InputFile input;
    std::size_t capacity = 0;
    for (;;) {
        if (input.size_ == capacity) {
            const std::size_t wanted = capacity == 0 ? kUnsizedStart : capacity * 2;
            void* data = std::realloc(input.data_, wanted);
            if (data == nullptr) throw std::bad_alloc();
            input.data_ = static_cast<std::uint8_t*>(data);
            capacity = wanted;
        }
        // ReadFile counts in a 32-bit DWORD, so one call asks for at most 2^30 bytes. Without the
        // limit, a room of exactly 2^32 bytes would become 0 in the cast, and the count of 0 would
        // pass for the end.
        const DWORD room = static_cast<DWORD>(std::min<std::size_t>(capacity - input.size_, 1u << 30));
        DWORD count = 0;
        if (!ReadFile(static_cast<HANDLE>(handle), input.data_ + input.size_, room, &count, nullptr)) {
            if (GetLastError() == ERROR_BROKEN_PIPE) break;  // the writing end closed: the end
            return Error::Read;
        }
        // Success with no bytes is the end of a file; the room is never 0 here, because the buffer
        // grows first.
        if (count == 0) break;
        input.size_ += count;
    }
    return input;
}

}  // namespace mmlify
