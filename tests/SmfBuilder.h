// Builds Standard MIDI File images from readable pieces, so that a test states its input
// in a few lines.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mmlify::test {

using Bytes = std::vector<std::uint8_t>;

// Bytes from annotated hex: pairs of hex digits, blanks anywhere, "#" to the end of a line
// is a comment.
Bytes hexBytes(std::string_view text);

// A variable-length quantity.
Bytes variableLength(std::uint32_t value);

// The 14-byte header chunk.
Bytes headerChunk(std::uint16_t format, std::uint16_t tracks, std::uint16_t division);

// A track chunk around `data`; its length field is the data's size unless one is given.
Bytes trackChunk(const Bytes& data);
Bytes trackChunk(const Bytes& data, std::uint32_t declaredLength);

// The events of one track, each with its delta time.
class Track {
public:
    Track& noteOn(std::uint32_t delta, int channel, int note, int velocity);
    Track& noteOff(std::uint32_t delta, int channel, int note, int velocity = 64);
    Track& control(std::uint32_t delta, int channel, int controller, int value);
    Track& program(std::uint32_t delta, int channel, int program);
    // `value` is the bend from -8192 to 8191; it is sent as two 7-bit data bytes.
    Track& pitchBend(std::uint32_t delta, int channel, int value);
    Track& tempo(std::uint32_t delta, std::uint32_t microsecondsPerQuarter);
    Track& meta(std::uint32_t delta, int type, const Bytes& data);
    Track& sysex(std::uint32_t delta, const Bytes& data);
    // A delta time and the raw bytes that follow it (a status byte, or running status).
    Track& raw(std::uint32_t delta, std::initializer_list<int> bytes);
    Track& endOfTrack(std::uint32_t delta = 0);

    const Bytes& bytes() const { return bytes_; }

private:
    Track& message(std::uint32_t delta, std::initializer_list<int> bytes);
    Bytes bytes_;
};

// A whole file: a header for the given tracks, then their chunks with true lengths.
Bytes smf(const std::vector<Track>& tracks, std::uint16_t division = 480, std::uint16_t format = 1);

// Concatenation, for the odd file that the helpers above do not describe.
Bytes operator+(Bytes left, const Bytes& right);

// Writes each named image into the folder; false when a file can't be written.
bool writeFiles(const std::string& folder, const std::vector<std::pair<std::string, Bytes>>& files);

}  // namespace mmlify::test
