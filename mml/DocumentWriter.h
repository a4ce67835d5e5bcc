// Produces the whole MML document of a run: quantize, route, then every part with more
// than two events under its headings.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "arranger/Arranger.h"
#include "driver/Settings.h"
#include "mml/TextBuffer.h"
#include "smf/Song.h"

namespace mmlify {

// Moves every event time to the nearest multiple of `unit` (a remainder of half the unit
// or more goes up, unless that would pass the largest time); the order stays.
void quantize(Song& song, std::int32_t unit);
std::uint32_t quantizeTime(std::uint32_t time, std::uint32_t unit);

// Whether a part is written: one with no more than its end and one other event says
// nothing worth writing.
bool isWritten(const Part& part);

// Quantizes the attached song when asked, routes all of its events, and appends the
// document to `output`; the parts must keep their events.
void writeDocument(Arranger& arranger, TextBuffer& output, const Settings& settings);

// The document's layout around the parts of a routed arranger: `text` receives the header
// and the headings, `part` each written part in its place.
void layOutDocument(const Arranger& arranger, const Settings& settings,
                    const std::function<void(std::string_view)>& text, const std::function<void(const Part&)>& part);

// The document of an arranger whose parts were spelled while they were routed (their sinks
// are PartText), as pieces to be written one after another, without copying the parts.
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
