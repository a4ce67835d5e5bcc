// The record in which every subsystem passes musical events: a time at 480 ticks per
// quarter note and the four bytes that say what happens then.
#pragma once

#include <cstdint>
#include <type_traits>

namespace mmlify {

// Ticks per quarter note of every time inside the converter.
inline constexpr std::uint32_t kResolution = 480;
// A whole note; also the elapsed time after which the part writer starts a new line.
inline constexpr std::uint32_t kWholeNote = 4 * kResolution;

// Values of `Event::status`: the high four bits of a MIDI status byte, or a kind of our own.
namespace Status {
inline constexpr std::uint8_t kNoteOff = 0x80;
inline constexpr std::uint8_t kNoteOn = 0x90;
inline constexpr std::uint8_t kKeyPressure = 0xA0;
inline constexpr std::uint8_t kControlChange = 0xB0;
inline constexpr std::uint8_t kProgramChange = 0xC0;
inline constexpr std::uint8_t kChannelPressure = 0xD0;
inline constexpr std::uint8_t kPitchBend = 0xE0;  // also the detune event in a part
inline constexpr std::uint8_t kSystem = 0xF0;      // tempo event or end marker, told apart by `channel`
inline constexpr std::uint8_t kPartTempo = 0xF1;   // tempo in a part
inline constexpr std::uint8_t kPartEnd = 0xFF;     // end in a part
}  // namespace Status

// Values of `Event::channel` for the two song-wide kinds whose status is `Status::kSystem`.
namespace SystemKind {
inline constexpr std::uint8_t kTempo = 1;
inline constexpr std::uint8_t kEndMarker = 15;
}  // namespace SystemKind

// Controller numbers that the arranger acts on (`data1` of a control change).
namespace Controller {
inline constexpr std::uint8_t kDataEntry = 6;
inline constexpr std::uint8_t kVolume = 7;  // also marks a level event in a part
inline constexpr std::uint8_t kPan = 10;
inline constexpr std::uint8_t kExpression = 11;
inline constexpr std::uint8_t kVoiceCount = 55;
inline constexpr std::uint8_t kLoopMarker = 56;
inline constexpr std::uint8_t kHoldPedal = 64;
inline constexpr std::uint8_t kRegisteredParameterLsb = 100;
inline constexpr std::uint8_t kRegisteredParameterMsb = 101;
}  // namespace Controller

// One event. A 16-bit value is stored little-endian across `data1` and `data2`.
struct Event {
    std::uint32_t time = 0;
    std::uint8_t channel = 0;
    std::uint8_t status = 0;
    std::uint8_t data1 = 0;
    std::uint8_t data2 = 0;

    friend bool operator==(const Event&, const Event&) = default;
};

static_assert(sizeof(Event) == 8 && std::is_trivially_copyable_v<Event>);

// The 16-bit value held in `data1` (low byte) and `data2` (high byte).
inline constexpr std::uint16_t wordOf(const Event& event) {
    return static_cast<std::uint16_t>(event.data1 | (event.data2 << 8));
}

}  // namespace mmlify
