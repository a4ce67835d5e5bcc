// Writes the fuzzer's seed corpus: small files that together use every kind of event.
// Each seed starts with the fuzzer's two switch bytes. Usage: make_fuzz_seeds DIR
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "SmfBuilder.h"

using namespace mmlify::test;

namespace {

// Puts in front the two bytes the fuzzer takes off before it reads the rest as a MIDI file. In
// `switches`, 0x40 turns hold off and 0x80 turns quantizing on, which is when `quantize` gives the
// unit; otherwise its low two bits choose the rule for a full channel. Its top bit sets both
// thresholds to zero, whatever the seed's size.
Bytes withSwitches(std::uint8_t switches, std::uint8_t quantize, const Bytes& file) {
    return Bytes{switches, quantize} + file;
}

// Large enough (past 64 KB) that the fuzzer's thresholds route it before checking it:
// a voice per channel written, a jump of hours in every voice, and then a track that runs
// past the latest time the converter can hold.
Bytes lateDamage() {
    Track voices;
    for (int channel = 0; channel < 4; ++channel) voices.control(0, channel, 55, 8);
    for (int i = 0; i < 3; ++i) voices.control(1, 0, 56, 0);
    // The deltas add up to 3 + 65,536 = 65,539, and at division 1 each tick is a quarter note:
    // some nine hours at 120 beats a minute.
    voices.control(1 << 16, 0, 56, 0);
    Track late;
    // The text alone, 66,000 bytes, passes the 65,536 from which the fuzzer routes first. The note
    // starts at 65,540, one tick after the last marker, so the damage comes later than every event
    // of the other track. 0x0FFFFFFF is the largest delta a MIDI file can hold.
    late.meta(0, 1, Bytes(66000, 'x')).noteOn((1 << 16) + 4, 5, 60, 100).noteOff(0x0FFFFFFF, 5, 60);
    return smf({voices, late}, 1);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    // `running_status` leaves out status bytes, even after a meta event, and ends its notes with
    // velocity 0. `controllers` strikes four notes on three voices. `hold` starts a third note
    // while the pedal keeps two released ones on both voices. `voices_lowered` drops from four
    // voices to one with four notes sounding. A second byte of 15 makes the quantize unit 1920 /
    // 16 = 120. Division 0xE728 is -25 and 40: 25 frames of 40 ticks, 1000 ticks a second.
    const std::vector<std::pair<std::string, Bytes>> seeds = {
        {"melody", withSwitches(0x00, 0, smf({Track().tempo(0, 500000).program(0, 0, 5).noteOn(0, 0, 60, 100)
                                                   .noteOff(480, 0, 60).noteOn(0, 0, 74, 80).noteOff(240, 0, 74)}))},
        {"running_status", withSwitches(0x01, 0, smf({Track().raw(0, {0x90, 60, 100}).raw(120, {62, 90})
                                                           .meta(0, 0x01, {'x'}).raw(120, {60, 0}).raw(0, {62, 0})}))},
        {"controllers", withSwitches(0x1F, 0, smf({Track().control(0, 1, 55, 3).control(0, 1, 7, 100)
                                                        .control(0, 1, 11, 90).control(0, 1, 10, 0)
                                                        .control(0, 1, 101, 0).control(0, 1, 100, 0)
                                                        .control(0, 1, 6, 2).pitchBend(0, 1, 4000)
                                                        .noteOn(0, 1, 60, 100).noteOn(0, 1, 64, 100)
                                                        .noteOn(0, 1, 67, 100).noteOn(0, 1, 72, 100)
                                                        .control(480, 1, 56, 0).noteOff(480, 1, 60)}))},
        {"hold", withSwitches(0x00, 0, smf({Track().control(0, 2, 55, 2).control(0, 2, 64, 127)
                                                 .noteOn(0, 2, 60, 100).noteOn(0, 2, 64, 100).noteOff(100, 2, 60)
                                                 .noteOff(0, 2, 64).noteOn(100, 2, 67, 100).control(100, 2, 64, 0)
                                                 .noteOff(100, 2, 67)}))},
        {"voices_lowered", withSwitches(0x00, 0, smf({Track().control(0, 0, 55, 4).noteOn(0, 0, 1, 1)
                                                           .noteOn(0, 0, 2, 1).noteOn(0, 0, 3, 1).noteOn(0, 0, 4, 1)
                                                           .control(10, 0, 55, 1).noteOn(10, 0, 5, 1)
                                                           .control(10, 0, 55, 4).noteOn(10, 0, 6, 1)
                                                           .program(0, 0, 9)}))},
        {"quantized_division_96", withSwitches(0x80, 15, smf({Track().noteOn(7, 3, 60, 100).noteOff(13, 3, 60)
                                                                   .noteOn(29, 3, 61, 100).noteOff(50, 3, 61)},
                                                                  96))},
        {"sysex_pressure", withSwitches(0x28, 3, smf({Track().sysex(0, {1, 2, 3}).raw(0, {0xA0, 60, 10})
                                                           .raw(0, {0xD0, 10}).raw(0, {0xC0, 7})
                                                           .raw(0, {0xE0, 0, 0x40}).noteOn(0, 0, 60, 1),
                                                       Track().tempo(0, 400000).noteOn(100, 9, 36, 127)
                                                           .noteOff(100, 9, 36)}))},
        {"time_code_division", withSwitches(0x40, 0, smf({Track().noteOn(0, 0, 60, 100).noteOff(25, 0, 60)},
                                                         0xE728))},
        {"late_damage", withSwitches(0x00, 0, lateDamage())},
    };
    // The exit status tells a failed write (1) from a wrong call (2).
    return writeFiles(argv[1], seeds) ? 0 : 1;
}
