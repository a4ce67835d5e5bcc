// A part that discards its events, for routings that only count: how many events each part
// got (Part::size), which parts are written, which notes were cut.
#pragma once

#include <memory>

#include "arranger/Arranger.h"
#include "arranger/PartSink.h"
#include "settings/Settings.h"

namespace mmlify {

class DiscardingPart : public PartSink {
public:
    void append(const Event&) override {}
};

// An arranger whose parts discard their events.
inline std::unique_ptr<Arranger> countingArranger(const Settings& settings) {
    return std::make_unique<Arranger>(settings, [](int, int) { return std::make_unique<DiscardingPart>(); });
}

}  // namespace mmlify
