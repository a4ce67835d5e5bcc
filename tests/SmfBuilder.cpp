/*
 * Assembles MIDI file images from the bottom up. Track's event methods append a delta time and an
 * event to the track's bytes, in the order they are called, and return the track so that calls
 * chain. smf then puts a header chunk in front and wraps each track in a chunk of its own. Values
 * are cut to the width of their field without a range check, and an end-of-track event is present
 * only where the caller added it.
 */
#include "SmfBuilder.h"

#include <cstdio>
#include <stdexcept>

namespace mmlify::test {
namespace {

// A plain loop: gcc 12 sees a false out-of-bounds copy in vector::insert here.
void appendBytes(Bytes& bytes, const Bytes& more) {
    bytes.reserve(bytes.size() + more.size());
    for (std::uint8_t byte : more) bytes.push_back(byte);
}

}  // namespace

// Two digits make a byte even when blanks or a comment stand between them, since high keeps the
// first one until the next arrives. Every other character is skipped, not just blanks: "0x90"
// yields 0x09 and leaves a lone 0, which throws at the end.
Bytes hexBytes(std::string_view text) {
    Bytes bytes;
    int high = -1;
    bool comment = false;
    for (char c : text) {
        // The newline must clear the flag before the flag is tested, or a comment would swallow
        // the rest of the text.
        if (c == '\n') comment = false;
        if (comment) continue;
        if (c == '#') {
            comment = true;
            continue;
        }
        int digit;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        else continue;
        if (high < 0) {
            high = digit;
        } else {
            bytes.push_back(static_cast<std::uint8_t>(high * 16 + digit));
            high = -1;
        }
    }
    if (high >= 0) throw std::invalid_argument("odd number of hex digits");
    return bytes;
}

// Seven bits go in each byte, highest group first, with the top bit set on all but the last: 480
// gives 83 60. Zero still takes one byte. The limit of five groups covers 32 bits and keeps the
// shift at 28 or less, below the width of the type.
Bytes variableLength(std::uint32_t value) {
    int groups = 1;
    while (groups < 5 && (value >> (7 * groups)) != 0) ++groups;
    Bytes bytes;
    for (int group = groups - 1; group >= 0; --group) {
        const auto bits = static_cast<std::uint8_t>((value >> (7 * group)) & 0x7F);
        bytes.push_back(group > 0 ? static_cast<std::uint8_t>(0x80 | bits) : bits);
    }
    return bytes;
}

Bytes headerChunk(std::uint16_t format, std::uint16_t tracks, std::uint16_t division) {
    return Bytes{'M', 'T', 'h', 'd', 0, 0, 0, 6,
                 static_cast<std::uint8_t>(format >> 8), static_cast<std::uint8_t>(format),
                 static_cast<std::uint8_t>(tracks >> 8), static_cast<std::uint8_t>(tracks),
                 static_cast<std::uint8_t>(division >> 8), static_cast<std::uint8_t>(division)};
}

Bytes trackChunk(const Bytes& data) { return trackChunk(data, static_cast<std::uint32_t>(data.size())); }

// The declared length is written as given, so it may differ from the number of bytes that follow.
Bytes trackChunk(const Bytes& data, std::uint32_t declaredLength) {
    Bytes bytes{'M', 'T', 'r', 'k',
                static_cast<std::uint8_t>(declaredLength >> 24), static_cast<std::uint8_t>(declaredLength >> 16),
                static_cast<std::uint8_t>(declaredLength >> 8), static_cast<std::uint8_t>(declaredLength)};
    appendBytes(bytes, data);
    return bytes;
}

Track& Track::message(std::uint32_t delta, std::initializer_list<int> bytes) {
    const Bytes time = variableLength(delta);
    appendBytes(bytes_, time);
    for (int byte : bytes) bytes_.push_back(static_cast<std::uint8_t>(byte));
    return *this;
}

// Channels count from 0 to 15. A larger one reaches the upper half of the status byte: 32 would
// turn 0x90 into 0xB0, a control change.
Track& Track::noteOn(std::uint32_t delta, int channel, int note, int velocity) {
    return message(delta, {0x90 | channel, note, velocity});
}
Track& Track::noteOff(std::uint32_t delta, int channel, int note, int velocity) {
    return message(delta, {0x80 | channel, note, velocity});
}
Track& Track::control(std::uint32_t delta, int channel, int controller, int value) {
    return message(delta, {0xB0 | channel, controller, value});
}
Track& Track::program(std::uint32_t delta, int channel, int program) {
    return message(delta, {0xC0 | channel, program});
}
Track& Track::pitchBend(std::uint32_t delta, int channel, int value) {
    // Shifts the bend to 0..16383, sent low seven bits first: no bend is 8192, which gives 00 40.
    const int raw = value + 8192;
    return message(delta, {0xE0 | channel, raw & 0x7F, (raw >> 7) & 0x7F});
}
// Three bytes, highest first: 500000 gives 07 A1 20. Bits above the 24th are dropped.
Track& Track::tempo(std::uint32_t delta, std::uint32_t microseconds) {
    return meta(delta, 0x51, Bytes{static_cast<std::uint8_t>(microseconds >> 16),
                                   static_cast<std::uint8_t>(microseconds >> 8),
                                   static_cast<std::uint8_t>(microseconds)});
}
Track& Track::meta(std::uint32_t delta, int type, const Bytes& data) {
    message(delta, {0xFF, type});
    const Bytes length = variableLength(static_cast<std::uint32_t>(data.size()));
    appendBytes(bytes_, length);
    appendBytes(bytes_, data);
    return *this;
}
// The length counts just the given data, so a closing F7 is there only if the caller includes it.
Track& Track::sysex(std::uint32_t delta, const Bytes& data) {
    message(delta, {0xF0});
    const Bytes length = variableLength(static_cast<std::uint32_t>(data.size()));
    appendBytes(bytes_, length);
    appendBytes(bytes_, data);
    return *this;
}
Track& Track::raw(std::uint32_t delta, std::initializer_list<int> bytes) { return message(delta, bytes); }
Track& Track::endOfTrack(std::uint32_t delta) { return meta(delta, 0x2F, {}); }

Bytes smf(const std::vector<Track>& tracks, std::uint16_t division, std::uint16_t format) {
    Bytes bytes = headerChunk(format, static_cast<std::uint16_t>(tracks.size()), division);
    // Moving the image into operator+ spares a copy of all earlier tracks at each step.
    for (const Track& track : tracks) bytes = std::move(bytes) + trackChunk(track.bytes());
    return bytes;
}

// The folder must exist already. The first failure ends the work, and files written before it
// stay.
bool writeFiles(const std::string& folder, const std::vector<std::pair<std::string, Bytes>>& files) {
    for (const auto& [name, bytes] : files) {
        const std::string path = folder + "/" + name;
        std::FILE* file = std::fopen(path.c_str(), "wb");
        if (file == nullptr) return false;
        const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
        // fclose comes first in the condition so that the file is closed even after a short write;
        // it also reports errors that surface only when the buffer is flushed.
        if (std::fclose(file) != 0 || !written) return false;
    }
    return true;
}

Bytes operator+(Bytes left, const Bytes& right) {
    appendBytes(left, right);
    return left;
}

}  // namespace mmlify::test
