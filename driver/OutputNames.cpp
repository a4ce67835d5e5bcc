/*
 * Derives an output path from an input's name by text alone, without looking at the disk, and
 * words two refusals. The messages carry no line end, since Said::fail adds it.
 */
#include "driver/OutputNames.h"

#include <algorithm>
#include <array>
#include <span>
#include <cctype>
#include <string_view>

namespace mmlify {
namespace {

// Only `text` is lowered, so `end` must be given in lower case.
bool endsWithIgnoringCase(std::string_view text, std::string_view end) {
    if (text.size() < end.size()) return false;
    return std::equal(end.begin(), end.end(), text.end() - static_cast<std::ptrdiff_t>(end.size()),
                      [](char wanted, char given) { return std::tolower(static_cast<unsigned char>(given)) == wanted; });
}

}  // namespace

std::string outputPath(const std::string& folder, const std::string& input, bool toMidi) {
#if defined(_WIN32)
    // The colon counts too, so that "C:song.mid" gives "song.mid" and no drive letter gets into
    // the new path.
    const std::size_t slash = input.find_last_of("/\\:");
#else
    const std::size_t slash = input.rfind('/');
#endif
    std::string name = input.substr(slash == std::string::npos ? 0 : slash + 1);
    const std::array<std::string_view, 3> midiExtensions = {".midi", ".mid", ".smf"};
    const std::array<std::string_view, 1> mmlExtensions = {".mml"};
    for (const std::string_view extension : toMidi ? std::span<const std::string_view>(mmlExtensions)
                                                   : std::span<const std::string_view>(midiExtensions)) {
        // A name that is nothing but an extension is kept: ".mid" becomes ".mid.mml". One
        // extension at most goes, so "a.mid.mid" becomes "a.mid.mml".
        if (name.size() > extension.size() && endsWithIgnoringCase(name, extension)) {
            name.resize(name.size() - extension.size());
            break;
        }
    }
    // An empty folder gets no slash, which would otherwise make the path start at the root.
    const bool separated = folder.empty() || folder.back() == '/'
#if defined(_WIN32)
                           || folder.back() == '\\'
#endif
        ;
    return folder + (separated ? "" : "/") + name + (toMidi ? ".mid" : ".mml");
}

std::string sameFileMessage(const std::string& output) {
    return "error: " + output + " is the input file; it is left as it was";
}

std::string writtenAlreadyMessage(const std::string& output, const std::string& earlier) {
    return "error: " + output + " is written for " + earlier + " already";
}

}  // namespace mmlify
