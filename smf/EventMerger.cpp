#include "smf/EventMerger.h"

namespace mmlify {

EventMerger::EventMerger(std::span<const std::uint8_t> image, const std::vector<TrackSpan>& tracks,
                         std::uint64_t division, std::uint64_t targetResolution) {
    heads_.reserve(tracks.size());
    for (const TrackSpan& span : tracks) heads_.push_back({TrackDecoder(image, span, division, targetResolution), {}});
    ReadError ignored;
    for (std::uint32_t track = 0; track < heads_.size(); ++track) {
        if (heads_[track].decoder.next(heads_[track].event, ignored) == TrackDecoder::Step::Event) {
            heap_.push_back(track);
        }
    }
    // Tracks enter in order, so sifting each down from the last parent builds the heap.
    for (std::size_t at = heap_.size() / 2; at-- > 0;) siftDown(at);
}

void EventMerger::advance(std::uint32_t track) {
    ReadError ignored;
    if (heads_[track].decoder.next(heads_[track].event, ignored) != TrackDecoder::Step::Event) {
        heap_.front() = heap_.back();
        heap_.pop_back();
        if (heap_.empty()) return;
    }
    // The track's new event is no earlier than its last, so it can only move down.
    siftDown(0);
}

void EventMerger::siftDown(std::size_t at) {
    const std::size_t size = heap_.size();
    const std::uint32_t moving = heap_[at];
    for (;;) {
        std::size_t child = 2 * at + 1;
        if (child >= size) break;
        if (child + 1 < size && before(heap_[child + 1], heap_[child])) ++child;
        if (!before(heap_[child], moving)) break;
        heap_[at] = heap_[child];
        at = child;
    }
    heap_[at] = moving;
}

}  // namespace mmlify
