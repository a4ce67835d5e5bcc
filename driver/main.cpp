// mmlify: converts a Standard MIDI File to MML text.
#include "driver/Run.h"

#if defined(_WIN32)
#include <string>
#include <vector>

#include <windows.h>

// cmd hands "*.mid" on as it is: the C runtime expands the wildcards of the arguments, as a
// POSIX shell does, so that `mmlify.exe --outdir mml *.mid` converts every song.
extern "C" {
int _dowildcard = -1;
}

// Windows hands the arguments over as UTF-16; the run takes them as UTF-8, so that file
// names in any script open.
int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> words;
    for (int i = 0; i < argc; ++i) {
        const int size = WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, nullptr, 0, nullptr, nullptr);
        std::string word(static_cast<std::size_t>(size > 0 ? size - 1 : 0), '\0');
        if (size > 1) WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, word.data(), size, nullptr, nullptr);
        words.push_back(std::move(word));
    }
    std::vector<char*> pointers;
    for (std::string& word : words) pointers.push_back(word.data());
    pointers.push_back(nullptr);
    return mmlify::run(argc, pointers.data());
}
#else
int main(int argc, char** argv) { return mmlify::run(argc, argv); }
#endif
