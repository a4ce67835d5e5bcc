// Where --outdir writes each input's MML, and what the run says when an output can't be
// the one it names.
#pragma once

#include <string>

namespace mmlify {

// The MML file for `input` in `folder`: its name without a final .mid, .midi or .smf (in
// any case), with .mml after it, as the page names its downloads. With `toMidi`, the MIDI
// file for an MML input: its name without a final .mml, with .mid after it.
std::string outputPath(const std::string& folder, const std::string& input, bool toMidi = false);

// An output that names the input file: writing it would lose the input.
std::string sameFileMessage(const std::string& output);
// A second input whose MML would go where an earlier one's went.
std::string writtenAlreadyMessage(const std::string& output, const std::string& earlier);
inline constexpr const char* kOutdirStandardInputMessage = "error: --outdir needs file names; - (standard input) has none";

}  // namespace mmlify
