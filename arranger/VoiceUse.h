// How one MIDI channel's notes fared in the voice allocation: how many were cut short for
// want of a voice, and how many voices would have cut none, with the hold pedal as the file
// plays it and with the pedal ignored.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

namespace mmlify {

struct VoiceUse {
    std::uint64_t notes = 0;    // note-ons given a part
    std::uint64_t cut = 0;      // sounding notes ended to make room for a new note
    // Of those, the notes that a channel keeping its highest or lowest pitches gave no voice
    // when they were struck: the MML holds nothing of their start.
    std::uint64_t unvoiced = 0;
    std::uint64_t needs = 0;    // the most notes sounding at once had no note been cut
    std::uint64_t needsWithoutPedal = 0;  // the same had every note ended at its note-off
    bool steered = false;       // the file sets the channel's voice count itself

    // The notes that would sound with unlimited voices. The hold pedal keeps released
    // notes sounding there too, until it comes up.
    void noteOn(std::uint8_t number) {
        ++notes;
        ++unreleased_[number];
        needs = std::max(needs, ++sounding_);
        ++unpedalled_[number];
        needsWithoutPedal = std::max(needsWithoutPedal, ++soundingWithoutPedal_);
    }
    void noteOff(std::uint8_t number, bool pedalDown) {
        // Counted without a branch: the pedal goes up and down with no pattern.
        const std::uint64_t ended = unreleased_[number];
        const std::uint64_t held = pedalDown ? ended : 0;
        released_ += held;
        sounding_ -= ended - held;
        unreleased_[number] = 0;
        soundingWithoutPedal_ -= unpedalled_[number];
        unpedalled_[number] = 0;
    }
    void pedalUp() {
        sounding_ -= released_;
        released_ = 0;
    }

private:
    std::array<std::uint64_t, 256> unreleased_{};  // by note number: a data byte, bit 7 included
    std::uint64_t released_ = 0;
    std::uint64_t sounding_ = 0;
    // The same notes as if the pedal were never down.
    std::array<std::uint64_t, 256> unpedalled_{};
    std::uint64_t soundingWithoutPedal_ = 0;
};

}  // namespace mmlify
