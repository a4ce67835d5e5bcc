/*
 * Picks one of two sets of definitions at compile time, so callers need no platform test of their
 * own.
 */
#include "driver/Streams.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace mmlify {

#if defined(_WIN32)

std::wstring wideName(const std::string& name) {
    // The first call only measures. The length is passed explicitly, so no terminator is counted:
    // "é.mid", 6 bytes of UTF-8, gives 5 wide characters.
    const int size = MultiByteToWideChar(CP_UTF8, 0, name.data(), static_cast<int>(name.size()), nullptr, 0);
    std::wstring result(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, name.data(), static_cast<int>(name.size()), result.data(), size);
    return result;
}

void useBinaryStreams() {
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

std::FILE* openOutput(const std::string& name) { return _wfopen(wideName(name).c_str(), L"wb"); }

bool errorIsTerminal() { return _isatty(_fileno(stderr)) != 0; }

#else

// POSIX streams don't tell text from binary, so nothing needs switching.
void useBinaryStreams() {}

std::FILE* openOutput(const std::string& name) { return std::fopen(name.c_str(), "wb"); }

bool errorIsTerminal() { return ::isatty(STDERR_FILENO) != 0; }

#endif

}  // namespace mmlify
