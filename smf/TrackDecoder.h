// Decodes the events of one track chunk in file order, with running status, at the target
// resolution: the one decoder of the reader, used to check a file and to read it.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "smf/ByteCursor.h"
#include "smf/Event.h"
#include "smf/ReadError.h"

namespace mmlify {

// Where one track chunk's events lie in the image: from `begin` to its declared end,
// `end`, or to the end of the image when the declared length runs past it.
struct TrackSpan {
    std::uint64_t begin = 0;
    std::uint64_t end = 0;
    friend bool operator==(const TrackSpan&, const TrackSpan&) = default;
};

// Sees the meta events that a decoder passes over (text, time signatures, ...), for a reader
// that wants more of the file than the conversion does.
class MetaObserver {
public:
    virtual ~MetaObserver() = default;
    // A meta event of `type` at `time` (at the target resolution); `data` is cut short where
    // the image ends.
    virtual void meta(std::uint32_t time, std::uint8_t type, std::span<const std::uint8_t> data) = 0;
};

class TrackDecoder {
public:
    enum class Step { Event, End, Error };

    // `division` is the file's ticks per quarter note (not 0), `targetResolution` the
    // converter's.
    TrackDecoder(std::span<const std::uint8_t> image, TrackSpan span, std::uint64_t division,
                 std::uint64_t targetResolution);

    // Decodes up to the next event that the track yields (meta events other than tempo and
    // system events yield none) into `event`. End at the track's end; Error with `error`
    // set for a malformed track, after which the decoder must not be used again.
    Step next(Event& event, ReadError& error) {
        // Most events are a short delta time and a channel message, far from the image's
        // end: those are decoded here without checking each byte; every other one, and
        // every one near the end, by the checked walk.
        // The window is every byte the fast path may read (kFastBytes, counted below), so it
        // never reads past the image; past the track's declared end it does not start.
        const std::uint64_t position = cursor_.position();
        const std::uint8_t* bytes = position < end_ ? cursor_.window(kFastBytes) : nullptr;
        if (bytes != nullptr) {
            std::uint32_t delta = bytes[0];
            unsigned used = 1;
            if (delta >= 0x80) {
                delta &= 0x7F;
                for (;;) {
                    const std::uint8_t byte = bytes[used++];
                    delta = (delta << 7) | (byte & 0x7F);
                    if (byte < 0x80) break;
                    if (used == kFastDeltaBytes) return nextChecked(event, error);
                }
            }
            const std::uint8_t first = bytes[used];
            // A channel message, with its status byte or running status: told without a
            // branch on which, since files mix both without a pattern.
            const unsigned statusOrRunning = static_cast<unsigned>(first >= 0x80) | (runningStatus_ != 0);
            if (static_cast<unsigned>(first < 0xF0) & statusOrRunning) {
                tick_ += delta;
                if (!convertTime()) {
                    error = ReadError::TrackTooLong;
                    return Step::Error;
                }
                const bool statusByte = first >= 0x80;
                runningStatus_ = statusByte ? first : runningStatus_;
                used += statusByte;
                const std::uint8_t data1 = bytes[used++];
                const std::uint8_t data2 = kDataLength[runningStatus_ >> 4] == 2 ? bytes[used++] : 0;
                MMLIFY_EXPECT(used <= kFastBytes);
                cursor_.seek(position + used);
                makeChannelEvent(event, data1, data2);
                return Step::Event;
            }
        }
        return nextChecked(event, error);
    }

    // The same as next, every byte checked: the walk that next falls back on, and the
    // reference for its fast path.
    Step nextChecked(Event& event, ReadError& error);

    // From now on `observer` sees every meta event decoded.
    void observeMeta(MetaObserver* observer) { metaObserver_ = observer; }

    // Where decoding stopped: after the track's end, the next chunk is looked for here.
    std::uint64_t position() const { return cursor_.position(); }

private:
    // Data bytes that follow a channel status byte, by its high four bits (0x8 to 0xE).
    static constexpr std::array<std::uint8_t, 16> kDataLength = {0, 0, 0, 0, 0, 0, 0, 0,
                                                                 2, 2, 2, 2, 1, 1, 2, 0};
    // The fast path reads a delta time of up to four bytes (a longer one goes to the checked
    // walk), then a status byte and up to two data bytes: never more than these.
    static constexpr unsigned kFastDeltaBytes = 4;
    static constexpr std::uint64_t kFastBytes = kFastDeltaBytes + 3;

    // One event after its delta time: true when it yields `event`.
    bool decodeEvent(ByteCursor& cursor, Event& event, ReadError& error, bool& failed);
    // The time of `tick_` at the target resolution; false when it does not fit in 32 bits.
    // At the target's own division that is the tick itself, taken every time: whether the
    // delta was zero follows no pattern. Otherwise the division is skipped for equal ticks.
    bool convertTime() {
        if (division_ != targetResolution_) {
            if (tick_ == convertedTick_) return true;
            convertedTick_ = tick_;
            const std::uint64_t time = tick_ * targetResolution_ / division_;
            convertedTime_ = static_cast<std::uint32_t>(time);
            return time <= 0xFFFFFFFFu;
        }
        convertedTime_ = static_cast<std::uint32_t>(tick_);
        return tick_ <= 0xFFFFFFFFu;
    }
    // The event of a channel message with the running status.
    void makeChannelEvent(Event& event, std::uint8_t data1, std::uint8_t data2) const {
        event.time = convertedTime_;
        event.channel = runningStatus_ & 0x0F;
        // A note-on of velocity 0 is a note-off (0x90 becomes 0x80), chosen without a branch.
        const std::uint8_t status = runningStatus_ & 0xF0;
        const unsigned silent = static_cast<unsigned>(status == Status::kNoteOn) & static_cast<unsigned>(data2 == 0);
        event.status = static_cast<std::uint8_t>(status - (silent << 4));
        if (event.status == Status::kPitchBend) {
            const auto bend = static_cast<std::uint16_t>(data2 * 128 + data1 - 8192);
            event.data1 = static_cast<std::uint8_t>(bend);
            event.data2 = static_cast<std::uint8_t>(bend >> 8);
        } else {
            event.data1 = data1;
            event.data2 = data2;
        }
    }

    MetaObserver* metaObserver_ = nullptr;

    ByteCursor cursor_;
    std::uint64_t end_;
    std::uint64_t division_;
    std::uint64_t targetResolution_;
    std::uint64_t tick_ = 0;  // in the file's ticks; wide enough that it never wraps
    std::uint8_t runningStatus_ = 0;
    std::uint64_t convertedTick_ = 0;  // the tick of `convertedTime_`, to skip equal ones
    std::uint32_t convertedTime_ = 0;
};

}  // namespace mmlify
