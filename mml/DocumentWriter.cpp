/*
 * Walks the channels and their parts in order and hands the header line, the headings and the
 * parts worth writing to three callbacks. The piece list is built on that walk in two passes: the
 * first notes where each text lies, the second turns the places into views. Part texts are viewed
 * where their sinks hold them, so a sink must not change afterwards.
 */
#include "mml/DocumentWriter.h"

#include "mml/PartText.h"
#include "settings/Contract.h"

#include <cstdint>
#include <utility>

namespace mmlify {
namespace {

// The end event counts too: a part of size 2 is dropped, one of size 3 is written.
constexpr std::size_t kFewestWrittenEvents = 3;

}  // namespace

bool isWritten(const Part& part) {
    return part.carriesTempo || (!part.omitted && part.size >= kFewestWrittenEvents);
}

void layOutDocument(const Arranger& arranger, const Settings& settings, const DocumentLayout& layout) {
    if (!settings.reverseOctave) layout.text("#REV;\n");
    // One buffer serves every heading, so a callback must copy the text it is given if it keeps
    // it.
    TextBuffer heading;
    for (std::size_t channel = 0; channel < arranger.channels.size(); ++channel) {
        bool headingWritten = false;
        const std::vector<Part>& parts = arranger.channels[channel].parts;
        for (std::size_t index = 0; index < parts.size(); ++index) {
            // Skipped parts still count in `index`: with the second of three left out, the
            // headings read pt:1 and pt:3.
            if (!isWritten(parts[index])) continue;
            if (!headingWritten) {
                heading.clear();
                heading.append("//=== Channel ");
                heading.appendUnsigned(channel + 1);
                heading.append(" =====================\n");
                layout.text(heading.view());
                headingWritten = true;
            }
            heading.clear();
            heading.append("// ch:");
            heading.appendUnsigned(channel + 1);
            heading.append(" pt:");
            heading.appendUnsigned(index + 1);
            heading.append('\n');
            layout.heading(heading.view());
            layout.part(parts[index]);
        }
    }
}

DocumentPieces::DocumentPieces(const Arranger& arranger, const Settings& settings) {
    // The headings are gathered first, so that their buffer no longer moves when the
    // pieces point into it; a part's place is marked by its text, a heading's by its offset.
    struct Place {
        std::size_t offset, size;
        const PartText* part;
    };
    std::vector<Place> places;
    const auto text = [&](std::string_view text) {
        places.push_back({headings_.size(), text.size(), nullptr});
        headings_.append(text);
    };
    layOutDocument(arranger, settings,
                   {text, text, [&](const Part& part) {
                        // The static_cast below does not check the sink's type itself.
                        MMLIFY_EXPECT(dynamic_cast<const PartText*>(part.sink.get()) != nullptr);
                        places.push_back({0, 0, static_cast<const PartText*>(part.sink.get())});
                    }});
    pieces_.reserve(places.size());
    for (const Place& place : places) {
        pieces_.push_back(place.part ? place.part->view() : headings_.view().substr(place.offset, place.size));
    }
}

}  // namespace mmlify
