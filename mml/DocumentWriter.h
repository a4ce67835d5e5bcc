// Produces the whole MML document of a run: quantize, route, then every part with more
// than two events under its headings.
#pragma once

#include "arranger/Arranger.h"
#include "driver/Settings.h"
#include "mml/TextBuffer.h"
#include "smf/Song.h"

namespace mmlify {

// Moves every event time to the nearest multiple of `unit` (a remainder of half the unit
// or more goes up, unless that would pass the largest time); the order stays.
void quantize(Song& song, std::int32_t unit);

// Whether a part is written: one with no more than its end and one other event says
// nothing worth writing.
bool isWritten(const Part& part);

// Quantizes the attached song when asked, routes all of its events, and appends the
// document to `output`.
void writeDocument(Arranger& arranger, TextBuffer& output, const Settings& settings);

}  // namespace mmlify
