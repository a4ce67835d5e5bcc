// Random songs and switches for the tests that check a rule on many generated files: the
// model test of the pipeline and the round trip through the MML reader.
#pragma once

#include <random>

#include "SmfBuilder.h"
#include "settings/Settings.h"

namespace mmlify::test {

// A random file of about `events` events: tracks of notes (chords, repeats), every
// controller the arranger knows, programs, bends, tempos, pressure, meta and system events,
// odd divisions.
Bytes randomFile(std::mt19937& random, int events);

// Random switches: each of -v -e -l -b -p -o -h at even odds, -q with a random unit, and
// --voices on channel 1 now and then, and now and then a --keep rule for each channel.
Settings randomSettings(std::mt19937& random);

}  // namespace mmlify::test
