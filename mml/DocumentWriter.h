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
// nothing worth writing.
bool isWritten(const Part& part);

// The document's layout around the parts of a routed arranger: `text` receives the header
// and the headings, `part` each written part in its place.
void layOutDocument(const Arranger& arranger, const Settings& settings,
                    const std::function<void(std::string_view)>& text, const std::function<void(const Part&)>& part);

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
