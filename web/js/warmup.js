// The converter made fast before the first file: a browser first runs a WebAssembly
// module's functions as quickly compiled code, and compiles them well only once they have
// run for a while, and a loop already running goes on in the first code to its end; without
// this the first song of ten megabytes took about a quarter longer. So the worker converts a
// small made-up song of a few channels once, before any file comes.
import { convert, instantiate } from './engine.js';

// A writer of one Standard MIDI File track: delta times, messages with
// running status, and its end.
class Track {
  bytes = [];
  #running = 0;

  #delta(ticks) {
    const groups = [ticks & 0x7f];
    for (let rest = ticks >>> 7; rest > 0; rest >>>= 7) groups.unshift((rest & 0x7f) | 0x80);
    this.bytes.push(...groups);
  }

  message(delta, status, ...data) {
    this.#delta(delta);
    if (status !== this.#running) this.bytes.push(status);
    this.#running = status;
    this.bytes.push(...data);
  }

  meta(delta, type, data) {
    this.#delta(delta);
    this.bytes.push(0xff, type, data.length, ...data);
    this.#running = 0;
  }
}

const kChannels = 8;
const kChordsPerChannel = 2400;

// Chords and runs on several channels, with program, controller, pitch bend and tempo
// changes: every kind of event the converter routes, with notes cut for want of voices.
export function warmUpSong() {
  let seed = 0x2545f491;
  const random = (n) => {
    seed ^= seed << 13;
    seed ^= seed >>> 17;
    seed ^= seed << 5;
    return (seed >>> 0) % n;
  };
  const tracks = [];
  const conductor = new Track();
  conductor.meta(0, 0x58, [4, 2, 24, 8]);
  for (let i = 0; i < 8; i++) conductor.meta(i === 0 ? 0 : 1920, 0x51, [0x07, 0xa1 - i, 0x20]);
  conductor.meta(0, 0x2f, []);
  tracks.push(conductor);
  for (let channel = 0; channel < kChannels; channel++) {
    const track = new Track();
    track.meta(0, 0x03, [0x57, 0x61, 0x72, 0x6d]);
    track.message(0, 0xc0 | channel, random(128));
    track.message(0, 0xb0 | channel, 7, 100);
    for (let chord = 0; chord < kChordsPerChannel; chord++) {
      const notes = Array.from({ length: 1 + random(4) }, () => 36 + random(48));
      for (const note of notes) track.message(0, 0x90 | channel, note, 40 + random(80));
      if (random(8) === 0) track.message(random(30), 0xe0 | channel, random(128), 64);
      if (random(16) === 0) track.message(0, 0xb0 | channel, 10, random(128));
      const length = 60 * (1 + random(8));
      notes.forEach((note, i) => track.message(i === 0 ? length : 0, 0x80 | channel, note, 0));
    }
    track.meta(0, 0x2f, []);
    tracks.push(track);
  }
  const chunk = (type, bytes) => [...type].map((c) => c.charCodeAt(0)).concat(
    [24, 16, 8, 0].map((shift) => (bytes.length >>> shift) & 0xff), bytes);
  return new Uint8Array([
    ...chunk('MThd', [0, 1, 0, tracks.length, 1, 0xe0]),
    ...tracks.flatMap((track) => chunk('MTrk', track.bytes)),
  ]);
}

// Converts the made-up song on an instance of its own (the module's compiled code is shared
// by all its instances), with the page's usual switches and without.
export async function warmUp(module) {
  const exports = await instantiate(module);
  const song = warmUpSong();
  for (const words of [['mmlify', 'warm.mid'], ['mmlify', '-v', '-e', '-l', '-b', '-p', 'warm.mid']]) convert(exports, song, words);
}
