// Writes a generated benchmark file. Usage: make_midi KIND MEGABYTES OUT, where KIND is
// "realistic", "format0" (the same in one track), "many-tracks" (the same in 1200 short
// tracks) or one of the attacking kinds of hostileKinds().
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "bench/SongGenerator.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s KIND MEGABYTES OUT\nKIND: realistic, format0, many-tracks", argv[0]);
        for (const std::string_view kind : mmlify::bench::hostileKinds()) {
            std::fprintf(stderr, ", %.*s", static_cast<int>(kind.size()), kind.data());
        }
        std::fputs("\n", stderr);
        return 2;
    }
    const std::string kind = argv[1];
    const auto bytes = static_cast<std::size_t>(std::atof(argv[2]) * 1048576.0);
    const mmlify::bench::Bytes image =
        kind == "realistic"     ? mmlify::bench::realisticSong(bytes)
        : kind == "format0"     ? mmlify::bench::singleTrackSong(bytes)
        : kind == "many-tracks" ? mmlify::bench::manyTracksSong(bytes, 1200)
                                : mmlify::bench::hostileSong(kind, bytes);
    std::FILE* file = std::fopen(argv[3], "wb");
    if (file == nullptr || std::fwrite(image.data(), 1, image.size(), file) != image.size() || std::fclose(file) != 0) {
        std::perror(argv[3]);
        return 1;
    }
    return 0;
}
