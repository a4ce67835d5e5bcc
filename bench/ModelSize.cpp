// Prints what the data model of a conversion must hold at its largest moment: the image,
// 8 bytes an event of the song, 8 bytes an event placed in a part, and the document text.
// Usage: model_size [options as for mmlify] input.mid
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "arranger/Arranger.h"
#include "driver/CommandLine.h"
#include "mml/DocumentWriter.h"
#include "smf/SMFIO.h"

int main(int argc, char** argv) {
    using namespace mmlify;
    const CommandLine line = parseCommandLine(argc, argv);
    if (line.outcome != CommandLine::Outcome::Convert) return 2;
    std::ifstream input(line.operands[0], std::ios::binary);
    const std::vector<std::uint8_t> image((std::istreambuf_iterator<char>(input)), std::istreambuf_iterator<char>());
    ParseResult result = SMFIO().parse(image, 480);
    if (!result.song) return 1;
    const std::size_t songEvents = result.song->events.size();
    Arranger arranger(line.settings);
    arranger.attach(*result.song);
    TextBuffer document;
    writeDocument(arranger, document, line.settings);
    std::size_t partEvents = 0;
    for (const Channel& channel : arranger.channels) {
        for (const Part& part : channel.parts) partEvents += part.events.size();
    }
    const std::size_t model = image.size() + 8 * songEvents + 8 * partEvents + document.size() + 1;
    std::printf("image %zu song_events %zu part_events %zu document %zu model_bytes %zu\n", image.size(),
                songEvents, partEvents, document.size() + 1, model);
    return 0;
}
