// The events of all tracks in one time order, decoded as they are asked for: equal times in
// track order, and within a track in file order. That is the order of a stable sort by time
// of the tracks' events laid one after another, without the array.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "smf/Event.h"
#include "smf/TrackDecoder.h"

namespace mmlify {

class EventMerger {
public:
    // Tracks checked by SMFIO::scan decode without fail. Others may not: a track ends at its
    // first malformed event, and `wellFormed` says so afterwards.
    EventMerger(std::span<const std::uint8_t> image, const std::vector<TrackSpan>& tracks, std::uint64_t division,
                std::uint64_t targetResolution);

    // The next event in time order; false after the last.
    bool next(Event& event) {
        if (heap_.empty()) return false;
        const auto track = static_cast<std::uint32_t>(heap_.front());
        Head& head = heads_[track];
        event = head.event;
        if (!advance(head)) {
            heap_.front() = heap_.back();
            heap_.pop_back();
            if (!heap_.empty()) siftDown(0);
        } else if (head.event.time != event.time) {
            // The rest of this track's events of the same time come next, whatever the
            // other tracks hold, so the heap changes only when the track's time does.
            heap_.front() = keyOf(track, head.event.time);
            siftDown(0);
        }
        return true;
    }

    // Once every event has been taken: whether each track decoded without an error and
    // ended exactly where its span ends. Then SMFIO::scan accepts the file and finds these
    // very spans, when they are those that the chunk headers declare.
    bool wellFormed() const { return wellFormed_; }

private:
    struct Head {
        TrackDecoder decoder;
        Event event;  // the track's next event, the one waiting to be merged
        std::uint64_t end;
    };

    // Decodes the track's next event; false at its end or its first malformed event.
    bool advance(Head& head) {
        ReadError error;
        const TrackDecoder::Step step = head.decoder.next(head.event, error);
        if (step == TrackDecoder::Step::Event) return true;
        if (step == TrackDecoder::Step::Error || head.decoder.position() != head.end) wellFormed_ = false;
        return false;
    }

    // Earlier times first, and on equal times the earlier track: one integer comparison.
    static std::uint64_t keyOf(std::uint32_t track, std::uint32_t time) {
        return (std::uint64_t{time} << 32) | track;
    }
    void siftDown(std::size_t at) {
        const std::size_t size = heap_.size();
        const std::uint64_t moving = heap_[at];
        for (;;) {
            std::size_t child = 2 * at + 1;
            if (child >= size) break;
            if (child + 1 < size && heap_[child + 1] < heap_[child]) ++child;
            if (moving < heap_[child]) break;
            heap_[at] = heap_[child];
            at = child;
        }
        heap_[at] = moving;
    }

    std::vector<Head> heads_;
    std::vector<std::uint64_t> heap_;  // the keys of the tracks with an event waiting
    bool wellFormed_ = true;
};

}  // namespace mmlify
