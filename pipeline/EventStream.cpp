#include "pipeline/EventStream.h"

#include <algorithm>

namespace mmlify {

std::uint32_t quantizeTime(std::uint32_t time, std::uint32_t unit) { return GridUnit(unit).nearest(time); }

bool EventStream::holdBack(Event& next) {
    const std::uint8_t kind = next.status & 0xF0;
    if (kind == Status::kNoteOn || kind == Status::kNoteOff) {
        if (starts_.empty()) starts_.resize(16 * 256);
        const std::size_t key = static_cast<std::size_t>(next.channel & 0x0F) * 256 + next.data1;
        if (kind == Status::kNoteOn) {
            starts_[key] = next.time;
            started_.set(key);
        } else if (started_.test(key)) {
            started_.reset(key);
            // A note of no length on the grid ends one unit after its start instead.
            if (next.time <= starts_[key] && starts_[key] <= UINT32_MAX - quantizeUnit_) {
                next.time = starts_[key] + quantizeUnit_;
                latestDelayed_ = std::max(latestDelayed_, next.time);
                delayed_.push({next, order_++});
                return true;
            }
        }
    } else if (next.status == Status::kSystem && (next.channel & 0x0F) == SystemKind::kEndMarker) {
        next.time = std::max(next.time, latestDelayed_);  // the end comes after every note
    }
    return false;
}

bool EventStream::nextOnGrid(Event& event) {
    // While no note-off waits to be moved later, the next event goes straight out, unless it
    // is such a note-off itself.
    if (delayed_.empty() && !waiting_) {
        if (drained_ || !nextQuantized(event)) {
            drained_ = true;
            return false;
        }
        if (!holdBack(event)) {
            ++order_;
            return true;
        }
    }
    while (!waiting_ && !drained_) {
        Event next;
        if (!nextQuantized(next)) {
            drained_ = true;
            break;
        }
        if (holdBack(next)) continue;
        waiting_ = next;
        ++order_;
    }
    if (!delayed_.empty() && (!waiting_ || delayed_.top().event.time <= waiting_->time)) {
        event = delayed_.top().event;
        delayed_.pop();
        return true;
    }
    if (!waiting_) return false;
    event = *waiting_;
    waiting_.reset();
    return true;
}

}  // namespace mmlify
