// Writes the bundled example files. Usage: make_examples DIR
#include <algorithm>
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

// A little band as a sequencer exports it, with none of the voices set: names and a time
// signature on the conductor track (four bars of 4/4, then four of 3/4); a piano whose hold
// pedal stays down through broken chords; block chords on a string channel; a bass; and drums
// on channel 10, a kick and a snare struck together.
Bytes band() {
    Track conductor;
    conductor.meta(0, 0x03, {'B', 'a', 'n', 'd'}).meta(0, 0x58, {4, 2, 24, 8}).tempo(0, 500000)
        .meta(16 * kQuarter, 0x58, {3, 2, 24, 8}).tempo(0, 600000).endOfTrack();
    const auto name = [](const std::string& text) { return Bytes(text.begin(), text.end()); };
    const int roots[] = {48, 45, 41, 43, 48, 45, 41, 43};
    Track piano;
    piano.meta(0, 0x03, name("Piano")).program(0, 0, 0).control(0, 0, 64, 127);
    for (int bar = 0; bar < 8; ++bar) {
        const int beats = bar < 4 ? 4 : 3;
        for (int beat = 0; beat < beats; ++beat) {
            const int note = roots[bar] + 12 + (beat % 3) * 4 + (beat == 3 ? 12 : 0);
            piano.noteOn(0, 0, note, 80).noteOff(kQuarter, 0, note);
        }
    }
    piano.control(0, 0, 64, 0).endOfTrack();
    Track strings;
    strings.meta(0, 0x03, name("Strings")).program(0, 1, 48);
    for (int bar = 0; bar < 8; ++bar) {
        const std::uint32_t length = (bar < 4 ? 4 : 3) * kQuarter;
        const int chord[] = {roots[bar] + 24, roots[bar] + 28, roots[bar] + 31};
        for (int note : chord) strings.noteOn(0, 1, note, 70);
        strings.noteOff(length, 1, chord[0]).noteOff(0, 1, chord[1]).noteOff(0, 1, chord[2]);
    }
    strings.endOfTrack();
    Track bass;
    bass.meta(0, 0x03, name("Bass")).program(0, 2, 33);
    for (int bar = 0; bar < 8; ++bar) {
        const std::uint32_t length = (bar < 4 ? 4 : 3) * kQuarter;
        bass.noteOn(0, 2, roots[bar] - 12, 100).noteOff(length - kQuarter / 4, 2, roots[bar] - 12);
        bass.noteOn(0, 2, roots[bar], 0);  // a silent note-on: a note-off for nothing
        bass.raw(kQuarter / 4, {0xB2, 1, 0});
    }
    bass.endOfTrack();
    Track drums;
    drums.meta(0, 0x03, name("Drums"));
    for (int beat = 0; beat < 16 + 12; ++beat) {
        drums.noteOn(0, 9, 36, 110);
        if (beat % 2 == 1) drums.noteOn(0, 9, 38, 100);
        drums.noteOff(kQuarter / 2, 9, 36);
        if (beat % 2 == 1) drums.noteOff(0, 9, 38);
        drums.control(kQuarter / 2, 9, 1, 0);
    }
    drums.endOfTrack();
    return smf({conductor, piano, strings, bass, drums});
}

// Four bars of a rag for one hand each, both on channel 1 as a piano roll exports them:
// eighth notes above, and below them a bass note on the first and third beats and a chord on
// the second and fourth. Every note lets go a little before the next begins.
Bytes ragtime(bool played = false) {
    constexpr std::uint32_t kEighth = kQuarter / 2, kEarly = 20;
    Track conductor;
    conductor.tempo(0, 600000).endOfTrack();
    struct Note {
        std::uint32_t start, length;
        int pitch, velocity;
    };
    std::vector<Note> notes;
    const int tune[] = {84, 83, 84, 88, 86, 84, 81, 79, 76, 79, 84, 79, 76, 79, 84, 86,
                        83, 81, 79, 83, 86, 83, 79, 74, 76, 79, 84, 88};
    for (std::uint32_t i = 0; i < 28; ++i) notes.push_back({i * kEighth, kEighth, tune[i], 100});
    notes.push_back({28 * kEighth, 2 * kQuarter, 84, 100});
    // Bass and chord for each half bar: C, C, G, G7, C, C, G, C.
    const int bass[] = {48, 43, 43, 50, 48, 43, 43, 48};
    const int chord[][3] = {{64, 67, 72}, {64, 67, 72}, {62, 67, 71}, {65, 71, 74},
                            {64, 67, 72}, {64, 67, 72}, {62, 67, 71}, {64, 67, 72}};
    for (std::uint32_t half = 0; half < 8; ++half) {
        notes.push_back({half * 2 * kQuarter, kQuarter, bass[half], 90});
        for (const int pitch : chord[half]) notes.push_back({half * 2 * kQuarter + kQuarter, kQuarter, pitch, 70});
    }
    struct Message {
        std::uint32_t time;
        bool on;
        int pitch, velocity;
    };
    std::vector<Message> messages;
    // Played by hand, each note comes up to 9 ticks early or late, and lasts a little less.
    std::uint32_t seed = 12345;
    const auto wobble = [&] {
        seed = seed * 1103515245 + 12345;
        return static_cast<std::int32_t>((seed >> 16) % 19) - 9;
    };
    for (const Note& note : notes) {
        const std::uint32_t start = played ? static_cast<std::uint32_t>(static_cast<std::int32_t>(note.start + kEighth) + wobble()) : note.start;
        const std::uint32_t length = note.length - kEarly - (played ? static_cast<std::uint32_t>(wobble() + 9) : 0);
        messages.push_back({start, true, note.pitch, note.velocity});
        messages.push_back({start + length, false, note.pitch, 0});
    }
    std::stable_sort(messages.begin(), messages.end(), [](const Message& a, const Message& b) { return a.time < b.time; });
    Track piano;
    piano.program(0, 0, 0);
    std::uint32_t now = 0;
    for (const Message& message : messages) {
        if (message.on) {
            piano.noteOn(message.time - now, 0, message.pitch, message.velocity);
        } else {
            piano.noteOff(message.time - now, 0, message.pitch);
        }
        now = message.time;
    }
    piano.endOfTrack();
    return smf({conductor, piano});
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    const std::vector<std::pair<std::string, Bytes>> files = {
        {"melody.mid", melody()}, {"chords.mid", chords()}, {"hold.mid", hold()}, {"tempo_loop.mid", tempoLoop()},
        {"piano.mid", piano()}, {"band.mid", band()}, {"ragtime.mid", ragtime()},
        {"played.mid", ragtime(true)}};
    return writeFiles(argv[1], files) ? 0 : 1;
}
