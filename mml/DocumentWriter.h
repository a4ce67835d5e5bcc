// The MML document around the parts of a routed arranger: the header line, and every part
// with more than two events under its headings.
#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include "arranger/Arranger.h"
#include "mml/TextBuffer.h"
#include "settings/Settings.h"

namespace mmlify {

// Whether a part is written: one with no more than its end and one other event says
// nothing worth writing, nor one of a channel left out, unless it carries the song's
// tempo changes.
bool isWritten(const Part& part);

// What the document's layout hands on, in the document's order: `text` the header and each
// channel's heading, `heading` each written part's own heading ("// ch:1 pt:2"), and `part`
// the part right after it.
struct DocumentLayout {
    std::function<void(std::string_view)> text;
    std::function<void(std::string_view)> heading;
    std::function<void(const Part&)> part;
};

// Lays out the document around the parts of a routed arranger.
void layOutDocument(const Arranger& arranger, const Settings& settings, const DocumentLayout& layout);

// The document of an arranger whose parts were spelled while they were routed (their sinks
// are PartText), as pieces to be written one after another, without copying the parts. It
// moves without its pieces changing.
class DocumentPieces {
public:
    DocumentPieces(const Arranger& arranger, const Settings& settings);
    // Valid as long as the arranger lives.
    const std::vector<std::string_view>& pieces() const { return pieces_; }

private:
    TextBuffer headings_;
    std::vector<std::string_view> pieces_;
};

}  // namespace mmlify
