// Spells one part, a monophonic voice, as a block of MML.
#pragma once

#include "arranger/Channel.h"
#include "driver/Settings.h"
#include "mml/TextBuffer.h"

namespace mmlify {

// Notes and rests with their lengths, the commands of the part's events, "&" where a
// command interrupts a written note, and a line end after every whole note of time.
void writePart(TextBuffer& output, const Part& part, const Settings& settings);

}  // namespace mmlify
