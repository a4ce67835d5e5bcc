/*
 * Checks the header chunk, then walks the track chunks to collect the span of each. scan() decodes
 * every event to find malformed tracks and to count, while declaredLayout() goes by the chunk
 * lengths and only hops from one chunk header to the next. Both start with readHeader(), and both
 * stop at the first bad chunk without returning a partial layout.
 */
#include "smf/SMFIO.h"

#include <algorithm>
#include <utility>

namespace mmlify {

std::variant<SMFIO::Header, ReadError> SMFIO::readHeader(ByteCursor& cursor, std::size_t imageSize) {
    if (!cursor.startsWith("MThd")) return ReadError::HeaderIllegal;
    cursor.skip(4);
    const auto headerLength = cursor.bigEndian(4);
    // Both callers start at offset 0, so 14 bytes cover the tag, the length and three two-byte
    // fields; the unchecked dereferences below rely on that.
    if (!headerLength || *headerLength != 6 || imageSize < 14) return ReadError::HeaderLengthIllegal;
    cursor.skip(2);  // the format is not looked at: all three are read alike
    const std::uint32_t trackCount = *cursor.bigEndian(2);
    // The top bit is dropped: 0x81E0 reads as 480, while 0x8000 becomes 0 and is rejected.
    const std::uint64_t division = *cursor.bigEndian(2) & 0x7FFF;
    if (division == 0) return ReadError::DivisionIllegal;
    return Header{trackCount, division};
}

std::variant<SongLayout, ReadError> SMFIO::scan(std::span<const std::uint8_t> image, std::int32_t targetResolution) {
    ByteCursor cursor(image);
    const auto header = readHeader(cursor, image.size());
    if (const ReadError* error = std::get_if<ReadError>(&header)) return *error;
    SongLayout layout;
    layout.division = std::get<Header>(header).division;

    const auto target = static_cast<std::uint64_t>(targetResolution);
    for (std::uint32_t track = 0; track < std::get<Header>(header).trackCount; ++track) {
        // Eight bytes hold the tag and the length, so bigEndian(4) below cannot come back empty.
        if (cursor.remaining() < 8 || !cursor.startsWith("MTrk")) return ReadError::TrackIllegal;
        cursor.skip(4);
        const std::uint32_t length = *cursor.bigEndian(4);
        // Many files carry a wrong length in their last chunk: read what there is.
        const TrackSpan span{cursor.position(), std::min<std::uint64_t>(cursor.position() + length, image.size())};
        TrackDecoder decoder(image, span, layout.division, target);
        Event event;
        ReadError error;
        for (;;) {
            const TrackDecoder::Step step = decoder.next(event, error);
            if (step == TrackDecoder::Step::Error) return error;
            if (step == TrackDecoder::Step::End) break;
            ++layout.eventCount;
        }
        // The clipped declared end is kept even when the last event ended elsewhere; EventMerger
        // compares the two for wellFormed().
        layout.tracks.push_back(span);
        // The next chunk begins where this track's last event ended.
        cursor.seek(decoder.position());
    }
    return layout;
}

std::optional<SongLayout> SMFIO::declaredLayout(std::span<const std::uint8_t> image) {
    ByteCursor cursor(image);
    const auto header = readHeader(cursor, image.size());
    if (!std::holds_alternative<Header>(header)) return std::nullopt;
    SongLayout layout;
    layout.division = std::get<Header>(header).division;
    for (std::uint32_t track = 0; track < std::get<Header>(header).trackCount; ++track) {
        if (cursor.remaining() < 8 || !cursor.startsWith("MTrk")) return std::nullopt;
        cursor.skip(4);
        const std::uint32_t length = *cursor.bigEndian(4);
        const TrackSpan span{cursor.position(), std::min<std::uint64_t>(cursor.position() + length, image.size())};
        layout.tracks.push_back(span);
        // A length past the image lands on its end, so a further declared track makes the result
        // empty.
        cursor.seek(span.end);
    }
    return layout;
}

Event endMarkerAt(std::uint32_t time) {
    Event marker;
    marker.time = time;
    marker.channel = SystemKind::kEndMarker;
    marker.status = Status::kSystem;
    marker.data1 = 0xFF;
    marker.data2 = 0xFF;
    return marker;
}

}  // namespace mmlify
