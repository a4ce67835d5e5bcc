// The song's events in the order the parts receive them: the tracks merged by time as they
// are decoded, quantized when the settings ask for it, and the end marker after the last.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <optional>
#include <queue>
#include <span>
#include <vector>

#include "pipeline/GridUnit.h"
#include "pipeline/NoteStarts.h"
#include "settings/Settings.h"
#include "smf/EventMerger.h"
#include "smf/SMFIO.h"

namespace mmlify {

// The nearest multiple of `unit` (a remainder of half the unit or more goes up, unless that
// would pass the largest time), so that the order of the events stays.
std::uint32_t quantizeTime(std::uint32_t time, std::uint32_t unit);

class EventStream {
public:
    // The events of the tracks that `layout` names. When `untilDamaged`, the stream ends as
    // soon as a track is found damaged, without its end marker. `starts`, when given, counts
    // every note start the stream decodes, at its time in the file; `tracks` sees the tracks
    // as they are decoded (see EventMerger).
    EventStream(std::span<const std::uint8_t> image, const SongLayout& layout, const Settings& settings,
                bool untilDamaged, NoteStarts* starts = nullptr, TrackObserver* tracks = nullptr)
        : merger_(image, layout.tracks, layout.division, kResolution, tracks),
          noteStarts_(starts),
          quantizeUnit_(settings.quantize ? static_cast<std::uint32_t>(settings.quantizeUnit) : 0),
          unit_(quantizeUnit_ != 0 ? quantizeUnit_ : 1),
          untilDamaged_(untilDamaged),
          grid_(settings.quantize && settings.grid) {}

    // The next event; false after the end marker.
    bool next(Event& event) {
        if (grid_) [[unlikely]] return nextOnGrid(event);
        return nextQuantized(event);
    }

    // Once the stream has ended: whether every track decoded cleanly to its end (see
    // EventMerger::wellFormed).
    bool wellFormed() const { return merger_.wellFormed(); }

private:
    // The next event, its time moved to the grid under -q.
    bool nextQuantized(Event& event) {
        if (untilDamaged_ && !merger_.wellFormed()) return false;
        if (merger_.next(event)) {
            lastTime_ = event.time;
            if (noteStarts_ != nullptr) noteStarts_->add(event);
        } else if (!ended_) {
            // The merge gives the events in time order: the last one's is the latest.
            event = endMarkerAt(lastTime_);
            ended_ = true;
        } else {
            return false;
        }
        if (quantizeUnit_ != 0) event.time = unit_.nearest(event.time);
        return true;
    }

    // Under --grid: the quantized events, a note-off that would end its note at or before
    // the note's start moved to one unit after it. Such note-offs wait until their time, in
    // the order a stable sort of all the events by their new times would give.
    bool nextOnGrid(Event& event);
    // Under --grid: notes the start of a note-on, and moves a note-off that ends its note at
    // or before its start into the note-offs that wait (true); puts the end marker after them.
    bool holdBack(Event& next);

    EventMerger merger_;
    NoteStarts* noteStarts_;      // with --report
    std::uint32_t quantizeUnit_;  // 0 when the times stay
    GridUnit unit_;               // the same, to round by
    bool untilDamaged_;
    std::uint32_t lastTime_ = 0;
    bool ended_ = false;

    // --grid's state: the quantized start of each key's latest note-on (channel x 256 +
    // note number), the note-offs moved later, and the next event that has not passed them.
    struct Delayed {
        Event event;
        std::uint64_t order;
        bool operator>(const Delayed& other) const {
            return event.time != other.event.time ? event.time > other.event.time : order > other.order;
        }
    };
    bool grid_;
    std::vector<std::uint32_t> starts_;
    std::bitset<16 * 256> started_;
    std::priority_queue<Delayed, std::vector<Delayed>, std::greater<Delayed>> delayed_;
    std::optional<Event> waiting_;
    bool drained_ = false;
    std::uint64_t order_ = 0;
    std::uint32_t latestDelayed_ = 0;
};

}  // namespace mmlify
