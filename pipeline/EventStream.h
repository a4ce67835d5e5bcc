// The song's events in the order the parts receive them: the tracks merged by time as they
// are decoded, quantized when the settings ask for it, and the end marker after the last.
#pragma once

#include <cstdint>
#include <span>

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
    // soon as a track is found damaged, without its end marker.
    EventStream(std::span<const std::uint8_t> image, const SongLayout& layout, const Settings& settings,
                bool untilDamaged)
        : merger_(image, layout.tracks, layout.division, kResolution),
          quantizeUnit_(settings.quantize ? static_cast<std::uint32_t>(settings.quantizeUnit) : 0),
          untilDamaged_(untilDamaged) {}

    // The next event; false after the end marker.
    bool next(Event& event) {
        if (untilDamaged_ && !merger_.wellFormed()) return false;
        if (merger_.next(event)) {
            lastTime_ = event.time;
        } else if (!ended_) {
            // The merge gives the events in time order: the last one's is the latest.
            event = endMarkerAt(lastTime_);
            ended_ = true;
        } else {
            return false;
        }
        if (quantizeUnit_ != 0) event.time = quantizeTime(event.time, quantizeUnit_);
        return true;
    }

    // Once the stream has ended: whether every track decoded cleanly to its end (see
    // EventMerger::wellFormed).
    bool wellFormed() const { return merger_.wellFormed(); }

private:
    EventMerger merger_;
    std::uint32_t quantizeUnit_;  // 0 when the times stay
    bool untilDamaged_;
    std::uint32_t lastTime_ = 0;
    bool ended_ = false;
};

}  // namespace mmlify
