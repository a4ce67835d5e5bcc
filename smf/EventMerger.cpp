/*
 * Builds the merge's starting state: one decoder per track, advanced to its first event if it has
 * one, and a tournament tree over the tracks' keys. The whole tree is played only here; next()
 * then takes the winner and replays just that track's path through losers_.
 */
#include "smf/EventMerger.h"

#include <algorithm>

namespace mmlify {

EventMerger::EventMerger(std::span<const std::uint8_t> image, const std::vector<TrackSpan>& tracks,
                         std::uint64_t division, std::uint64_t targetResolution, TrackObserver* observer)
    : observer_(observer) {
    heads_.reserve(tracks.size());
    if (observer_ != nullptr) {
        observer_->begin();
        metas_.reserve(tracks.size());  // never moved: the decoders keep their addresses
        observed_.assign(tracks.size(), 0);
    }
    for (const TrackSpan& span : tracks) {
        heads_.push_back({TrackDecoder(image, span, division, targetResolution), {}, span.end});
        if (observer_ == nullptr) continue;
        metas_.emplace_back(observer_, static_cast<std::uint32_t>(heads_.size() - 1));
        // Attached before the first advance() below, which may already decode meta events at the
        // track's start.
        heads_.back().decoder.observeMeta(&metas_.back());
    }
    while (leaves_ < heads_.size()) leaves_ *= 2;
    // Every match played once, from the leaves up: the winner of each goes on, the loser stays.
    std::vector<std::uint64_t> winners(2 * leaves_, kNoEvent);
    // With three tracks leaves_ is 4, so leaf 7 has no track and stays kNoEvent.
    for (std::uint32_t track = 0; track < heads_.size(); ++track) {
        if (advance(heads_[track])) winners[leaves_ + track] = keyOf(track, heads_[track].event.time);
    }
    losers_.assign(leaves_, kNoEvent);
    for (std::size_t node = leaves_ - 1; node != 0; --node) {
        winners[node] = std::min(winners[2 * node], winners[2 * node + 1]);
        losers_[node] = std::max(winners[2 * node], winners[2 * node + 1]);
    }
    winner_ = winners[1];
}

}  // namespace mmlify
