// What --tidy leaves of a part's commands before the part writer spells them: a command that
// repeats the value in force in the part (tempo, program, level, pan, detune) is dropped, and
// so is one that another of its kind overrides at the same tick. The notes, their times and
// the value of every command in force after every tick stay the same.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "mml/PartWriter.h"
#include "smf/Event.h"

namespace mmlify {

class TidyCommands {
public:
    // Takes the part's events in order and hands those that stay to `writer`, each tick's
    // once the tick is over (an event of a later time, or the part's end, has come).
    void append(const Event& event, PartWriter& writer) {
        if (!tick_.empty() && event.time != tick_.front().time) flush(writer);
        tick_.push_back(event);
        if (event.status == Status::kPartEnd) flush(writer);
    }

private:
    enum Kind : int { kTempo, kProgram, kLevel, kPan, kDetune, kKinds, kNoKind = kKinds };

    static Kind kindOf(const Event& event);
    static std::int32_t valueOf(const Event& event, Kind kind);
    void flush(PartWriter& writer);

    std::vector<Event> tick_;  // the events of the tick not yet over
    // The value in force of each kind, and whether any is.
    std::array<std::int32_t, kKinds> inForce_{};
    std::array<bool, kKinds> known_{};
};

}  // namespace mmlify
