#include "smf/TrackMerge.h"

#include <algorithm>
#include <utility>

namespace mmlify {

// Every track is already in time order, so merging neighbouring tracks pairwise, the
// earlier one first on equal times, is a stable sort by time of the whole array.
EventArray mergeTracks(EventArray& events, std::vector<std::size_t> runStarts) {
    runStarts.erase(std::unique(runStarts.begin(), runStarts.end()), runStarts.end());
    if (!runStarts.empty() && runStarts.back() == events.size()) runStarts.pop_back();
    if (runStarts.size() <= 1) return {};
    runStarts.push_back(events.size());

    const auto byTime = [](const Event& a, const Event& b) { return a.time < b.time; };
    EventArray buffer;
    buffer.reserve(events.size() + 1);  // room for the end marker
    buffer.setSizeWithinCapacity(events.size());
    while (runStarts.size() > 2) {
        std::vector<std::size_t> merged;
        std::size_t i = 0;
        for (; i + 2 < runStarts.size(); i += 2) {
            merged.push_back(runStarts[i]);
            std::merge(events.begin() + runStarts[i], events.begin() + runStarts[i + 1],
                       events.begin() + runStarts[i + 1], events.begin() + runStarts[i + 2],
                       buffer.begin() + runStarts[i], byTime);
        }
        if (i + 1 < runStarts.size()) {
            merged.push_back(runStarts[i]);
            std::copy(events.begin() + runStarts[i], events.begin() + runStarts[i + 1],
                      buffer.begin() + runStarts[i]);
        }
        merged.push_back(events.size());
        events.swap(buffer);
        runStarts = std::move(merged);
    }
    return buffer;
}

}  // namespace mmlify
