// Deterministic large Standard MIDI Files for the benchmarks: a realistic mix of chords,
// overlapping notes, controllers, bends, programs and tempo changes, and attacking files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace mmlify::bench {

using Bytes = std::vector<std::uint8_t>;

// A format 1 file of 16 tracks (a conductor track and fifteen channels) of about
// `targetBytes` bytes, the same bytes for the same size.
Bytes realisticSong(std::size_t targetBytes);
// The same kind of song as a format 0 file: all sixteen channels in one track.
Bytes singleTrackSong(std::size_t targetBytes);
// The same kind of song cut into at least `trackCount` short tracks.
Bytes manyTracksSong(std::size_t targetBytes, std::size_t trackCount);

// Files built to attack one resource; `kind` is one of hostileKinds().
Bytes hostileSong(std::string_view kind, std::size_t targetBytes);
// The names of the attacking kinds.
std::vector<std::string_view> hostileKinds();

}  // namespace mmlify::bench
