/*
 * Draws MIDI files and conversion settings from a generator the caller owns, so a test with a
 * fixed seed gets the same run of cases again under one standard library. Both functions advance
 * that generator, so a draw added, removed or moved changes every later case of a test that shares
 * it. Channels, pitches and gaps mostly come from narrow ranges, so that random events meet on the
 * same notes.
 */
#include "RandomSongs.h"

namespace mmlify::test {

Bytes randomFile(std::mt19937& random, int events) {
    const auto below = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    // Mostly a few tracks; now and then dozens, in numbers that fill no power of two.
    const int trackCount = below(8) == 0 ? 6 + below(40) : 1 + below(5);
    std::vector<Track> tracks(trackCount);
    const int controllers[] = {6, 7, 10, 11, 55, 56, 64, 100, 101, 1};
    for (Track& track : tracks) {
        // Whole division: 200 events over 45 tracks give 4 each, 180 in all.
        for (int i = 0; i < events / trackCount; ++i) {
            const std::uint32_t delta = below(3) == 0 ? 0 : static_cast<std::uint32_t>(below(below(8) == 0 ? 5000 : 200));
            const int channel = below(below(4) == 0 ? 16 : 3);
            const int note = 55 + below(12);
            // Draws 7 to 11 start a note and 12 to 19 end one, so offs outnumber ons eight to five
            // and some end nothing.
            switch (below(20)) {
            case 0: track.control(delta, channel, controllers[below(10)], below(4) == 0 ? 0 : below(128)); break;
            case 1: track.program(delta, channel, below(128)); break;
            case 2: track.pitchBend(delta, channel, below(16384) - 8192); break;
            case 3: track.tempo(delta, 300000 + static_cast<std::uint32_t>(below(400000))); break;
            case 4: track.raw(delta, {0xA0 | channel, note, 10}); break;
            case 5: track.meta(delta, 1, {'x'}); break;
            case 6: track.sysex(delta, {0x7E, 0x7F, 0xF7}); break;
            case 7: case 8: case 9: case 10: case 11: track.noteOn(delta, channel, note, 1 + below(127)); break;
            default: track.noteOff(delta, channel, note); break;
            }
        }
    }
    const std::uint16_t divisions[] = {480, 96, 384, 1000, 7};
    return smf(tracks, divisions[below(5)]);
}

Settings randomSettings(std::mt19937& random) {
    const auto coin = [&] { return std::uniform_int_distribution<int>(0, 1)(random) == 1; };
    Settings settings;
    settings.velocity = coin();
    settings.expression = coin();
    settings.levelChange = coin();
    settings.pitchBend = coin();
    settings.panpot = coin();
    settings.reverseOctave = coin();
    settings.hold = coin();
    if (coin()) {
        settings.quantize = true;
        // The unit runs from 1920 down to 10 (1920 / 192) and is never 0; a divisor of 7 gives
        // 274.
        settings.quantizeUnit = 1920 / std::uniform_int_distribution<int>(1, 192)(random);
    }
    if (coin()) settings.startVoices[0] = static_cast<std::int16_t>(std::uniform_int_distribution<int>(0, 4)(random));
    if (coin()) {
        for (KeepRule& rule : settings.keep) rule = static_cast<KeepRule>(std::uniform_int_distribution<int>(0, 2)(random));
    }
    return settings;
}

}  // namespace mmlify::test
