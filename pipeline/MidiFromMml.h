// A Standard MIDI File that plays what an MML document says: format 1, 480 ticks a quarter
// note; the first track the tempo changes and loop markers, then a track for each part.
#pragma once

#include <cstdint>
#include <string_view>
#include <variant>
#include <vector>

#include "mml/MmlDocument.h"
#include "mml/MmlReader.h"

namespace mmlify {

using MidiBytes = std::vector<std::uint8_t>;

// The file of a read document. Track 1 holds each tempo change ("t" as floor(60,000,000 /
// t) microseconds a quarter note) and each loop marker (controller 56 on channel 1) once,
// the last tempo at a tick winning. Then one track per part, in the document's order, named
// "ch:N pt:M", on MIDI channel N: a bend range of 12 semitones (registered parameter 0/0) at
// its start, notes of velocity "v" x 8 (at least 1, at most 127) or 100 where no "v" was
// written, "@" a program change, "@v" controller 7, "@p" controller 10 at the value plus 64,
// "k" a pitch bend (bendOfDetune); values past 127 are written as 127. A note above 127, which
// no MIDI file holds, or more parts than a file's tracks, is an error.
std::variant<MidiBytes, MmlError> midiFromMml(const MmlDocument& document);

// The text read, then its file: the reader's error, or midiFromMml's.
std::variant<MidiBytes, MmlError> midiFromMml(std::string_view text);

// The pitch bend, within -8192 to 8191, whose detune value at a bend range of 12 semitones is
// `detune` and that lies nearest detune x 10.6; where no bend has that value, the nearest
// to it within the range.
std::int32_t bendOfDetune(std::int32_t detune);

}  // namespace mmlify
