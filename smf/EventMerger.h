// The events of all tracks of a checked file in one time order, decoded as they are asked
// for: equal times in track order, and within a track in file order. That is the order of a
// stable sort by time of the tracks' events laid one after another, without the array.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "smf/Event.h"
#include "smf/TrackDecoder.h"

namespace mmlify {

class EventMerger {
public:
    // `tracks` must have been checked (SMFIO::scan): decoding them cannot fail.
    EventMerger(std::span<const std::uint8_t> image, const std::vector<TrackSpan>& tracks, std::uint64_t division,
                std::uint64_t targetResolution);

    // The next event in time order; false after the last.
    bool next(Event& event) {
        if (heap_.empty()) return false;
        const std::uint32_t track = heap_.front();
        Head& head = heads_[track];
        event = head.event;
        advance(track);
        return true;
    }

private:
    struct Head {
        TrackDecoder decoder;
        Event event;  // the track's next event, the one waiting to be merged
    };

    // Moves the track at the top of the heap on to its next event and restores the heap.
    void advance(std::uint32_t track);
    bool before(std::uint32_t a, std::uint32_t b) const {
        const std::uint32_t timeA = heads_[a].event.time, timeB = heads_[b].event.time;
        return timeA < timeB || (timeA == timeB && a < b);
    }
    void siftDown(std::size_t at);

    std::vector<Head> heads_;
    std::vector<std::uint32_t> heap_;  // tracks with an event waiting, earliest first
};

}  // namespace mmlify
