/*
 * Filters a part one tick at a time: events gather in tick_, and flush() passes the survivors to
 * the writer in their original order. What is in force carries over from tick to tick, so a part
 * needs its own instance and its events in time order.
 */
#include "mml/TidyCommands.h"

namespace mmlify {

TidyCommands::Kind TidyCommands::kindOf(const Event& event) {
    if (event.status == Status::kPartTempo) return kTempo;
    switch (event.status & 0xF0) {
    case Status::kProgramChange: return kProgram;
    case Status::kPitchBend: return kDetune;
    case Status::kControlChange:
        if (event.data1 == Controller::kVolume) return kLevel;
        if (event.data1 == Controller::kPan) return kPan;
        // Loop markers and other controllers have no kind, so flush() passes them on untouched.
        return kNoKind;
    default: return kNoKind;
    }
}

std::int32_t TidyCommands::valueOf(const Event& event, Kind kind) {
    switch (kind) {
    case kTempo:
    case kDetune: return wordOf(event);
    case kProgram: return event.data1;
    default: return event.data2;
    }
}

void TidyCommands::flush(PartWriter& writer) {
    // The last command of each kind at this tick is the one that stays, unless it only says
    // again what is in force.
    std::array<std::size_t, kKinds> last;
    last.fill(tick_.size());
    for (std::size_t i = 0; i < tick_.size(); ++i) {
        const Kind kind = kindOf(tick_[i]);
        if (kind != kNoKind) last[kind] = i;
    }
    for (std::size_t i = 0; i < tick_.size(); ++i) {
        const Kind kind = kindOf(tick_[i]);
        if (kind != kNoKind) {
            // With level 100 in force, 90 then 100 at one tick writes neither: 90 is overridden
            // and 100 repeats.
            if (last[kind] != i) continue;
            const std::int32_t value = valueOf(tick_[i], kind);
            // Without known_, a first value of 0 would match the initial inForce_ and be lost.
            if (known_[kind] && inForce_[kind] == value) continue;
            known_[kind] = true;
            inForce_[kind] = value;
        }
        writer.write(tick_[i]);
    }
    tick_.clear();
}

}  // namespace mmlify
