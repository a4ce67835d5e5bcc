// The stable sort of a song's events by time, done as a merge of its tracks.
#pragma once

#include <cstddef>
#include <vector>

#include "smf/EventArray.h"

namespace mmlify {

// `events` holds the tracks one after another, track i starting at runStarts[i], each in
// time order. Sorts them by time, equal times in track order, and leaves room for one more
// event. Returns the array the merge no longer needs (empty when nothing was merged).
EventArray mergeTracks(EventArray& events, std::vector<std::size_t> runStarts);

}  // namespace mmlify
