/*
 * Decodes one track with every read checked, for the events that the inline next() does not take
 * itself. nextChecked() adds up delta times and calls decodeEvent() until an event yields
 * something, the span ends or an error occurs. Both paths share the tick count, the running status
 * and the cursor, so decoding may switch between them from event to event.
 */
#include "smf/TrackDecoder.h"

#include <array>

namespace mmlify {
namespace {

constexpr std::uint8_t kMetaEvent = 0xFF;
constexpr std::uint8_t kMetaTempo = 0x51;
constexpr std::uint32_t kMicrosecondsPerMinute = 60000000;

}  // namespace

TrackDecoder::TrackDecoder(std::span<const std::uint8_t> image, TrackSpan span, std::uint64_t division,
                           std::uint64_t targetResolution)
    : cursor_(image),
      end_(span.end),
      division_(division),
      targetResolution_(targetResolution) {
    MMLIFY_EXPECT(division != 0 && targetResolution != 0);
    cursor_.seek(span.begin);
}

TrackDecoder::Step TrackDecoder::nextChecked(Event& event, ReadError& error) {
    // Working on a copy lets the compiler keep the position in a register.
    ByteCursor cursor = cursor_;
    bool failed = false;
    Step step = Step::End;
    // Tested only between events: one that begins before the end is read whole, even past it.
    while (cursor.position() < end_) {
        const auto delta = cursor.variableLength();
        if (!delta) {
            error = ReadError::TrackTruncated;
            failed = true;
            break;
        }
        // Skipped events add their delta too. The total is converted, not each delta, so rounding
        // does not build up: from division 1000 to 480, tick 3 becomes 3 * 480 / 1000 = 1.
        tick_ += *delta;
        const bool yielded = decodeEvent(cursor, event, error, failed);
        if (failed) break;
        if (yielded) {
            step = Step::Event;
            break;
        }
    }
    cursor_ = cursor;
    return failed ? Step::Error : step;
}

inline bool TrackDecoder::decodeEvent(ByteCursor& cursor, Event& event, ReadError& error, bool& failed) {
    // False is also returned for an event that yields nothing, so the caller must look at `failed`
    // first.
    const auto fail = [&](ReadError reason) {
        error = reason;
        failed = true;
        return false;
    };
    // Every event's time is converted first, also of events that yield nothing.
    if (!convertTime()) return fail(ReadError::TrackTooLong);
    event.time = convertedTime_;

    const auto first = cursor.next();
    if (!first) return fail(ReadError::TrackTruncated);

    if (*first == kMetaEvent) {
        const auto type = cursor.next();
        const auto length = cursor.variableLength();
        if (!type || !length) return fail(ReadError::TrackTruncated);
        // Taken before any data is read, so the seek below lands after the data whether none or
        // three bytes of it were consumed.
        const std::uint64_t dataEnd = cursor.position() + *length;
        if (metaObserver_ != nullptr) metaObserver_->meta(convertedTime_, *type, cursor.ahead(*length));
        bool yielded = false;
        // A tempo shorter than three bytes, or of zero microseconds, says nothing usable.
        if (*type == kMetaTempo && *length >= 3) {
            const auto microseconds = cursor.bigEndian(3);
            if (!microseconds) return fail(ReadError::TrackTruncated);
            if (*microseconds != 0) {
                // Whole beats per minute, rounded down: 500000 gives 120 and 700000 gives 85.
                const std::uint32_t bpm = kMicrosecondsPerMinute / *microseconds;
                event.channel = SystemKind::kTempo;
                event.status = Status::kSystem;
                event.data1 = static_cast<std::uint8_t>(bpm);
                event.data2 = static_cast<std::uint8_t>(bpm >> 8);
                yielded = true;
            }
        }
        cursor.seek(dataEnd);
        return yielded;
    }
    if (*first >= 0xF0) {  // system exclusive and the other system messages: skipped whole
        const auto length = cursor.variableLength();
        if (!length) return fail(ReadError::TrackTruncated);
        cursor.skip(*length);
        return false;
    }

    std::uint8_t data1;
    if (*first >= 0x80) {
        runningStatus_ = *first;
        const auto byte = cursor.next();
        if (!byte) return fail(ReadError::TrackTruncated);
        data1 = *byte;
    } else {
        // Zero means that no channel status has come yet in this track; meta and system events
        // leave the running status alone.
        if (runningStatus_ == 0) return fail(ReadError::RunningStatusIllegal);
        data1 = *first;
    }
    std::uint8_t data2 = 0;
    // 0xC5 gives index 12 and one data byte; 0x93 gives index 9 and two.
    if (kDataLength[runningStatus_ >> 4] == 2) {
        const auto byte = cursor.next();
        if (!byte) return fail(ReadError::TrackTruncated);
        data2 = *byte;
    }
    makeChannelEvent(event, data1, data2);
    return true;
}

}  // namespace mmlify
