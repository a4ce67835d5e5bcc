// Writes the bundled example files. Usage: make_examples DIR
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "SmfBuilder.h"

using namespace mmlify::test;

namespace {

constexpr std::uint32_t kQuarter = 480;

// "Twinkle, twinkle": a melody on channel 1 with a tempo and a program.
Bytes melody() {
    Track conductor;
    conductor.tempo(0, 500000).endOfTrack();
    Track tune;
    tune.program(0, 0, 73);
    const int notes[] = {60, 60, 67, 67, 69, 69, 67, 65, 65, 64, 64, 62, 62, 60};
    const int lengths[] = {1, 1, 1, 1, 1, 1, 2, 1, 1, 1, 1, 1, 1, 2};
    // Each note is detached from the next by a sixteenth rest.
    for (int i = 0; i < 14; ++i) {
        tune.noteOn(i == 0 ? 0 : kQuarter / 4, 0, notes[i], 96).noteOff(lengths[i] * kQuarter - kQuarter / 4, 0, notes[i]);
    }
    tune.endOfTrack();
    return smf({conductor, tune});
}

// Three-note chords on channel 2, spread over three voices by controller 55.
Bytes chords() {
    Track track;
    track.tempo(0, 600000).control(0, 1, 55, 3).program(0, 1, 0);
    const int progression[][3] = {{60, 64, 67}, {57, 60, 64}, {53, 57, 60}, {55, 59, 62}};
    for (const auto& chord : progression) {
        for (int note : chord) track.noteOn(0, 1, note, 80);
        track.noteOff(2 * kQuarter, 1, chord[0]).noteOff(0, 1, chord[1]).noteOff(0, 1, chord[2]);
    }
    track.endOfTrack();
    return smf({track});
}

// The same kind of chords on channel 1 as a sequencer exports them, without controller 55:
// one voice cuts two notes of every chord until --voices gives the channel three.
Bytes piano() {
    Track track;
    track.tempo(0, 500000).program(0, 0, 0);
    const int progression[][3] = {{60, 64, 67}, {62, 65, 69}, {59, 62, 67}, {60, 64, 67}};
    for (const auto& chord : progression) {
        for (int note : chord) track.noteOn(0, 0, note, 90);
        track.noteOff(kQuarter, 0, chord[0]).noteOff(0, 0, chord[1]).noteOff(0, 0, chord[2]);
    }
    track.endOfTrack();
    return smf({track});
}

// Broken chords under the hold pedal: each released note keeps its voice until the pedal
// comes up.
Bytes hold() {
    Track track;
    track.tempo(0, 500000).control(0, 0, 55, 4).control(0, 0, 64, 127);
    const int arpeggio[] = {48, 55, 60, 64};
    for (int note : arpeggio) track.noteOn(0, 0, note, 90).noteOff(kQuarter / 2, 0, note);
    track.control(0, 0, 64, 0).control(kQuarter, 0, 64, 127);
    const int second[] = {45, 52, 57, 60};
    for (int note : second) track.noteOn(0, 0, note, 70).noteOff(kQuarter / 2, 0, note);
    track.control(kQuarter, 0, 64, 0).endOfTrack();
    return smf({track});
}

// A loop marker, a tempo change and volume, pan and pitch bend for the switches -l -p -b.
Bytes tempoLoop() {
    Track conductor;
    conductor.tempo(0, 500000).tempo(4 * kQuarter, 400000).endOfTrack();
    Track lead;
    lead.program(0, 0, 80).control(0, 0, 7, 100).control(0, 0, 10, 32).noteOn(0, 0, 69, 110)
        .control(2 * kQuarter, 0, 56, 0).pitchBend(kQuarter, 0, 2048).noteOff(kQuarter, 0, 69)
        .pitchBend(0, 0, 0).noteOn(0, 0, 72, 100).control(0, 0, 7, 80).noteOff(4 * kQuarter, 0, 72).endOfTrack();
    Track bass;
    bass.program(0, 1, 33).noteOn(0, 1, 45, 100).noteOff(4 * kQuarter, 1, 45).noteOn(0, 1, 41, 100)
        .noteOff(4 * kQuarter, 1, 41).endOfTrack();
    return smf({conductor, lead, bass}, 96 * 5);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    const std::vector<std::pair<std::string, Bytes>> files = {
        {"melody.mid", melody()}, {"chords.mid", chords()}, {"hold.mid", hold()}, {"tempo_loop.mid", tempoLoop()},
        {"piano.mid", piano()}};
    return writeFiles(argv[1], files) ? 0 : 1;
}
