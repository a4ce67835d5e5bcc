// Sees the tracks of a merge as it decodes them: the events that say which channel a track
// plays and with which program, with the track they came from, and each track's meta events,
// for a reader that wants more of the file than the conversion does (the page's song facts)
// without decoding it again.
#pragma once

#include <cstdint>
#include <span>

#include "smf/Event.h"
#include "smf/TrackDecoder.h"

namespace mmlify {

class TrackObserver {
public:
    virtual ~TrackObserver() = default;
    // A decoding begins: what was seen of an earlier one, given up, is forgotten.
    virtual void begin() = 0;
    // An event that the merge gives, from track `track` (from 0, in the file's order): the
    // first channel message of each track, and every program change; the merge passes the
    // rest by, since a call for each of millions of events would cost more than the facts.
    virtual void event(std::uint32_t track, const Event& event) = 0;
    // A meta event of track `track`, as TrackDecoder's MetaObserver sees it.
    virtual void meta(std::uint32_t track, std::uint32_t time, std::uint8_t type,
                      std::span<const std::uint8_t> data) = 0;
};

// Hands the meta events of one track's decoder to a TrackObserver, with the track's number.
struct MetaOfTrack : MetaObserver {
    MetaOfTrack(TrackObserver* to, std::uint32_t of) : observer(to), track(of) {}
    void meta(std::uint32_t time, std::uint8_t type, std::span<const std::uint8_t> data) override {
        observer->meta(track, time, type, data);
    }
    TrackObserver* observer;
    std::uint32_t track;
};

}  // namespace mmlify
