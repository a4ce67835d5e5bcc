// The events of all tracks in one time order, decoded as they are asked for: equal times in
// track order, and within a track in file order. That is the order of a stable sort by time
// of the tracks' events laid one after another, without the array.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "smf/Event.h"
#include "smf/TrackDecoder.h"
#include "smf/TrackObserver.h"

namespace mmlify {

class EventMerger {
public:
    // Tracks checked by SMFIO::scan decode without fail. Others may not: a track ends at its
    // first malformed event, and `wellFormed` says so afterwards. `observer`, when given, sees
    // the events TrackObserver names and every meta event decoded.
    EventMerger(std::span<const std::uint8_t> image, const std::vector<TrackSpan>& tracks, std::uint64_t division,
                std::uint64_t targetResolution, TrackObserver* observer = nullptr);
    // The decoders' meta observers point into a buffer of its own, which a move keeps.
    EventMerger(const EventMerger&) = delete;
    EventMerger& operator=(const EventMerger&) = delete;
    EventMerger(EventMerger&&) = default;
    EventMerger& operator=(EventMerger&&) = default;

    // The next event in time order; false after the last.
    bool next(Event& event) {
        if (winner_ == kNoEvent) return false;
        const auto track = static_cast<std::uint32_t>(winner_);
        Head& head = heads_[track];
        event = head.event;
        if (observer_ != nullptr) [[unlikely]] observe(track, event);
        const bool more = advance(head);
        // The rest of this track's events of the same time come next, whatever the other
        // tracks hold, so a large tree is played again only when the track's time changes. A
        // small one is played again after every event: that costs less than a wrong guess
        // at whether the time stayed, which follows no pattern.
        if (more && leaves_ > kAlwaysReplayed && head.event.time == event.time) return true;
        replay(track, more ? keyOf(track, head.event.time) : kNoEvent);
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

    // Hands the observer a track's first channel message and its program changes.
    void observe(std::uint32_t track, const Event& event) {
        const std::uint8_t kind = event.status & 0xF0;
        if (kind == Status::kSystem || (kind != Status::kProgramChange && observed_[track] != 0)) return;
        observed_[track] = 1;
        observer_->event(track, event);
    }

    // Earlier times first, and on equal times the earlier track: one integer comparison.
    static std::uint64_t keyOf(std::uint32_t track, std::uint32_t time) {
        return (std::uint64_t{time} << 32) | track;
    }
    // Trees of up to this many leaves are played again after every event.
    static constexpr std::size_t kAlwaysReplayed = 32;
    // The key of a track with no event left: after every other.
    static constexpr std::uint64_t kNoEvent = UINT64_MAX;

    // Decodes the track's next event; false at its end or its first malformed event.
    bool advance(Head& head) {
        ReadError error;
        const TrackDecoder::Step step = head.decoder.next(head.event, error);
        if (step == TrackDecoder::Step::Event) return true;
        if (step == TrackDecoder::Step::Error || head.decoder.position() != head.end) wellFormed_ = false;
        return false;
    }

    // The winning track's key has become `key`: its matches are played again from its leaf
    // up. Every level is one comparison whose outcome only selects values, so the cost is
    // the same whichever track wins.
    void replay(std::uint32_t track, std::uint64_t key) {
        for (std::size_t node = (leaves_ + track) >> 1; node != 0; node >>= 1) {
            const std::uint64_t loser = losers_[node];
            const bool keeps = key < loser;
            losers_[node] = keeps ? loser : key;
            key = keeps ? key : loser;
        }
        winner_ = key;
    }

    TrackObserver* observer_;
    std::vector<MetaOfTrack> metas_;  // one a track, when observed
    std::vector<std::uint8_t> observed_;  // whether a track's first channel message was observed
    std::vector<Head> heads_;
    // A tournament over the tracks' keys: leaves_ leaves (a power of two), and at each inner
    // node (1 to leaves_ - 1) the key that lost the match played there.
    std::size_t leaves_ = 1;
    std::vector<std::uint64_t> losers_;
    std::uint64_t winner_ = kNoEvent;
    bool wellFormed_ = true;
};

}  // namespace mmlify
