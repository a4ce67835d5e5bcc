#include "smf/SMFIO.h"

#include "smf/TrackMerge.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

namespace mmlify {
namespace {

// Data bytes that follow a channel status byte, by its high four bits (0x8 to 0xE).
constexpr std::array<std::uint8_t, 16> kDataLength = {0, 0, 0, 0, 0, 0, 0, 0,
                                                      2, 2, 2, 2, 1, 1, 2, 0};

constexpr std::uint8_t kMetaEvent = 0xFF;
constexpr std::uint8_t kMetaTempo = 0x51;
constexpr std::uint64_t kLargestTime = 0xFFFFFFFFu;
constexpr std::uint32_t kMicrosecondsPerMinute = 60000000;

ParseResult rejected(ReadError error) {
    ParseResult result;
    result.error = error;
    return result;
}

}  // namespace

ParseResult SMFIO::parse(std::span<const std::uint8_t> image, std::int32_t targetResolution) {
    targetResolution_ = static_cast<std::uint64_t>(targetResolution);
    ByteCursor cursor(image);

    if (!cursor.startsWith("MThd")) return rejected(ReadError::HeaderIllegal);
    cursor.skip(4);
    const auto headerLength = cursor.bigEndian(4);
    if (!headerLength || *headerLength != 6 || image.size() < 14) {
        return rejected(ReadError::HeaderLengthIllegal);
    }
    cursor.skip(2);  // the format is not looked at: all three are read alike
    const std::uint32_t trackCount = *cursor.bigEndian(2);
    division_ = *cursor.bigEndian(2) & 0x7FFF;
    if (division_ == 0) return rejected(ReadError::DivisionIllegal);

    song_ = Song{};
    song_.resolution = static_cast<std::int32_t>(division_);
    // Most events take three or four bytes of the image; the array grows in place beyond.
    song_.events.reserve(image.size() / 4 + 16);

    std::vector<std::size_t> runStarts;
    for (std::uint32_t track = 0; track < trackCount; ++track) {
        if (cursor.remaining() < 8 || !cursor.startsWith("MTrk")) {
            return rejected(ReadError::TrackIllegal);
        }
        cursor.skip(4);
        const std::uint32_t length = *cursor.bigEndian(4);
        // Many files carry a wrong length in their last chunk: read what there is.
        const std::uint64_t end = std::min<std::uint64_t>(cursor.position() + length, image.size());
        runStarts.push_back(song_.events.size());
        if (auto error = parseTrack(cursor, end)) return rejected(*error);
    }

    EventArray spare = mergeTracks(song_.events, std::move(runStarts));
    Event endMarker;
    endMarker.time = song_.events.empty() ? 0 : song_.events.back().time;
    endMarker.channel = SystemKind::kEndMarker;
    endMarker.status = Status::kSystem;
    endMarker.data1 = 0xFF;
    endMarker.data2 = 0xFF;
    song_.events.push_back(endMarker);
    song_.resolution = targetResolution;
    return {std::move(song_), ReadError::HeaderIllegal, std::move(spare)};
}

std::optional<ReadError> SMFIO::parseTrack(ByteCursor& cursor, std::uint64_t end) {
    // Working on copies lets the compiler keep the position and the tick in registers.
    ByteCursor local = cursor;
    TrackState track;
    std::optional<ReadError> error;
    while (local.position() < end) {
        const auto delta = local.variableLength();
        if (!delta) {
            error = ReadError::TrackTruncated;
            break;
        }
        track.tick += *delta;
        error = parseEvent(local, track);
        if (error) break;
    }
    cursor = local;
    return error;
}

inline std::optional<ReadError> SMFIO::parseEvent(ByteCursor& cursor, TrackState& track) {
    if (track.tick != track.convertedTick) {
        const std::uint64_t time =
            division_ == targetResolution_ ? track.tick : track.tick * targetResolution_ / division_;
        if (time > kLargestTime) return ReadError::TrackTooLong;
        track.convertedTick = track.tick;
        track.convertedTime = static_cast<std::uint32_t>(time);
    }
    Event event;
    event.time = track.convertedTime;

    const auto first = cursor.next();
    if (!first) return ReadError::TrackTruncated;

    if (*first == kMetaEvent) {
        const auto type = cursor.next();
        const auto length = cursor.variableLength();
        if (!type || !length) return ReadError::TrackTruncated;
        const std::uint64_t dataEnd = cursor.position() + *length;
        // A tempo shorter than three bytes, or of zero microseconds, says nothing usable.
        if (*type == kMetaTempo && *length >= 3) {
            const auto microseconds = cursor.bigEndian(3);
            if (!microseconds) return ReadError::TrackTruncated;
            if (*microseconds != 0) {
                const std::uint32_t bpm = kMicrosecondsPerMinute / *microseconds;
                event.channel = SystemKind::kTempo;
                event.status = Status::kSystem;
                event.data1 = static_cast<std::uint8_t>(bpm);
                event.data2 = static_cast<std::uint8_t>(bpm >> 8);
                song_.events.push_back(event);
            }
        }
        cursor.seek(dataEnd);
        return std::nullopt;
    }
    if (*first >= 0xF0) {  // system exclusive and the other system messages: skipped whole
        const auto length = cursor.variableLength();
        if (!length) return ReadError::TrackTruncated;
        cursor.skip(*length);
        return std::nullopt;
    }

    std::uint8_t data1;
    if (*first >= 0x80) {
        track.runningStatus = *first;
        const auto byte = cursor.next();
        if (!byte) return ReadError::TrackTruncated;
        data1 = *byte;
    } else {
        if (track.runningStatus == 0) return ReadError::RunningStatusIllegal;
        data1 = *first;
    }
    const std::uint8_t status = track.runningStatus;
    std::uint8_t data2 = 0;
    if (kDataLength[status >> 4] == 2) {
        const auto byte = cursor.next();
        if (!byte) return ReadError::TrackTruncated;
        data2 = *byte;
    }

    event.channel = status & 0x0F;
    event.status = status & 0xF0;
    if (event.status == Status::kNoteOn && data2 == 0) event.status = Status::kNoteOff;
    if (event.status == Status::kPitchBend) {
        const auto bend = static_cast<std::uint16_t>(data2 * 128 + data1 - 8192);
        event.data1 = static_cast<std::uint8_t>(bend);
        event.data2 = static_cast<std::uint8_t>(bend >> 8);
    } else {
        event.data1 = data1;
        event.data2 = data2;
    }
    song_.events.push_back(event);
    return std::nullopt;
}

}  // namespace mmlify
