// The switches of a run, set from the command line and read-only afterwards.
#pragma once

#include <array>
#include <cstdint>

namespace mmlify {

// --keep: which notes a channel keeps when it holds more than it has voices.
enum class KeepRule : std::uint8_t {
    Newest,  // a new note takes the place of the one that began first
    Top,     // the highest held pitches sound, keys held down before notes held by the pedal
    Bottom,  // the lowest, likewise
};

struct Settings {
    bool velocity = false;       // -v: velocity commands are written
    bool expression = false;     // -e: expression feeds the level
    bool levelChange = false;    // -l: channel volume feeds the level
    bool pitchBend = false;      // -b: pitch bends become detune commands
    bool panpot = false;         // -p: pan reaches the parts
    bool reverseOctave = false;  // -o: the octave shift symbols trade places, no "#REV;" line
    bool hold = true;            // cleared by -h: the hold pedal is ignored
    bool quantize = false;       // -q n: event times move to multiples of quantizeUnit
    std::int32_t quantizeUnit = 1920;
    // --grid n: quantize as -q n does, but a note whose end would move onto or before its
    // start ends one unit after it.
    bool grid = false;
    // --voices: the voice count each MIDI channel starts with (0 counts as 1), or
    // kFileVoices where the file's own start (one voice) stands.
    static constexpr std::int16_t kFileVoices = -1;
    std::array<std::int16_t, 16> startVoices = allFileVoices();
    // --tempo first: the tempo changes go to the first part the document writes instead of
    // channel 1's voices, so that they never take a part of their own. That part (channel
    // and part, from 0) is found by routing the song once before; until then (-1) the tempo
    // changes go nowhere.
    bool tempoFirst = false;
    // --omit: the MIDI channels (bit c for channel c, from 0) whose parts are not written;
    // channel 1's first part still carries the tempo changes, alone.
    std::uint16_t omitted = 0;
    // --tidy: commands that repeat the value in force, or that another of their kind
    // overrides at the same tick, are not written; a "v" only where its number changes;
    // lengths may use the triplet values.
    bool tidy = false;
    // --keep: each MIDI channel's rule.
    std::array<KeepRule, 16> keep{};
    std::int16_t tempoChannel = -1;
    std::int16_t tempoPart = -1;

private:
    static constexpr std::array<std::int16_t, 16> allFileVoices() {
        std::array<std::int16_t, 16> voices{};
        voices.fill(kFileVoices);
        return voices;
    }
};

}  // namespace mmlify
