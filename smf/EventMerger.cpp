#include "smf/EventMerger.h"

namespace mmlify {

EventMerger::EventMerger(std::span<const std::uint8_t> image, const std::vector<TrackSpan>& tracks,
                         std::uint64_t division, std::uint64_t targetResolution) {
    heads_.reserve(tracks.size());
    for (const TrackSpan& span : tracks) {
        heads_.push_back({TrackDecoder(image, span, division, targetResolution), {}, span.end});
    }
    for (std::uint32_t track = 0; track < heads_.size(); ++track) {
        if (advance(heads_[track])) heap_.push_back(keyOf(track, heads_[track].event.time));
    }
    // Sifting each parent down, from the last, makes the heap.
    for (std::size_t at = heap_.size() / 2; at-- > 0;) siftDown(at);
}

}  // namespace mmlify
