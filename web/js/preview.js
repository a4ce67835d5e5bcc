// Plays the written parts so that the musician hears what the voice allocation did: one
// square-wave voice for each part, noise bursts for the drums of channel 10, following the
// tempo changes. Pitches and times only: velocity, level and pan are left out. Notes are
// scheduled a little ahead at a time straight from the map's records, so that even a huge
// song starts at once and the page never waits for it.
import { kDrumChannel } from './instruments.js';
import { frequency, tempoMap } from './notes.js';
import * as records from './records.js';
import { partitionPoint } from './search.js';

const kLevel = 0.3;
const kLookAhead = 1.5; // seconds of notes scheduled ahead while playing
const kInterval = 250; // milliseconds between two rounds of scheduling
const kDrumSeconds = 0.06;

// The index of the lane's first note that ends after `tick`, so that playing from the middle
// of a note sounds the rest of it. The notes of a lane are in time order and one at a time:
// only notes before the first that starts at `tick` or later can still sound then.
function firstAfter(result, lane, tick) {
  const first = records.laneFirstNote(result, lane);
  let low = partitionPoint(first, first + records.laneNoteCount(result, lane), (note) => records.noteStart(result, note) < tick);
  while (low > first && records.noteEnd(result, low - 1) > tick) low--;
  return low;
}

// A sound for every audible lane, feeding `destination`: an oscillator with a gate for a
// pitched part, a shared noise buffer for the drums.
function makeVoices(context, destination, result, audible) {
  const lanes = [];
  for (let lane = 0; lane < records.laneCount(result); lane++) {
    if (audible(records.laneChannel(result, lane) + 1)) lanes.push(lane);
  }
  const master = context.createGain();
  master.gain.value = kLevel / Math.max(1, Math.sqrt(lanes.length));
  master.connect(destination);
  const noise = context.createBuffer(1, Math.ceil(kDrumSeconds * context.sampleRate), context.sampleRate);
  const samples = noise.getChannelData(0);
  for (let i = 0; i < samples.length; i++) samples[i] = (Math.random() * 2 - 1) * (1 - i / samples.length);
  return lanes.map((lane) => {
    if (records.laneChannel(result, lane) + 1 === kDrumChannel) return { lane, drums: true, master, noise };
    const oscillator = context.createOscillator();
    oscillator.type = 'square';
    const gate = context.createGain();
    gate.gain.value = 0;
    oscillator.connect(gate).connect(master);
    return { lane, oscillator, gate };
  });
}

// Schedules every voice's notes that start before `to` seconds into the song (the song's
// second 0 falls at `at` on the context's clock, `from` is where playing began), moving each
// voice's cursor past them.
function schedule(context, result, seconds, voices, to, at, from) {
  for (const voice of voices) {
    const end = records.laneFirstNote(result, voice.lane) + records.laneNoteCount(result, voice.lane);
    for (; voice.next < end; voice.next++) {
      const note = voice.next;
      const start = seconds(records.noteStart(result, note));
      if (start >= to) break;
      const stop = seconds(records.noteEnd(result, note));
      const pitch = records.notePitch(result, note);
      if (stop <= start || stop <= from) continue;
      const begin = at + Math.max(start, from);
      if (voice.drums) {
        const source = context.createBufferSource();
        source.buffer = voice.noise;
        source.connect(voice.master);
        source.start(begin);
      } else if (pitch < 128) {
        voice.oscillator.frequency.setValueAtTime(frequency(pitch), begin);
        voice.gate.gain.setValueAtTime(1, begin);
        voice.gate.gain.setValueAtTime(0, at + stop);
      }
    }
  }
}

function songSeconds(result, seconds) {
  let last = 0;
  for (let lane = 0; lane < records.laneCount(result); lane++) {
    const count = records.laneNoteCount(result, lane);
    if (count) last = Math.max(last, records.noteEnd(result, records.laneFirstNote(result, lane) + count - 1));
  }
  return seconds(last);
}

// Renders the preview offline from `fromTick`, for tests and for a look at the waveform.
export async function renderPreview(result, sampleRate = 22050, { fromTick = 0, audible = () => true } = {}) {
  const seconds = tempoMap(result);
  const from = seconds(fromTick);
  const frames = Math.max(1, Math.ceil((songSeconds(result, seconds) - from + 0.1) * sampleRate));
  const context = new OfflineAudioContext(1, frames, sampleRate);
  const voices = makeVoices(context, context.destination, result, audible);
  for (const voice of voices) voice.next = firstAfter(result, voice.lane, fromTick);
  schedule(context, result, seconds, voices, Infinity, -from, from);
  for (const voice of voices) voice.oscillator?.start(0);
  return context.startRendering();
}

// Live playback from a point of the song, which it reports as it goes.
export class Player {
  #context = null;
  #timer = 0;
  #seconds = null;
  #at = 0; // where the song's second 0 falls on the context's clock
  #end = 0;
  onEnd = () => {};

  get playing() {
    return this.#context !== null;
  }

  // The tick being played now, or null when nothing plays.
  get tick() {
    if (!this.#context) return null;
    return this.#seconds.tick(Math.max(0, this.#context.currentTime - this.#at));
  }

  // Seconds into the song now.
  get elapsed() {
    return this.#context ? Math.max(0, this.#context.currentTime - this.#at) : 0;
  }

  // Plays `result` from `fromTick`, the channels for which `audible(channel)` holds.
  play(result, fromTick = 0, audible = () => true) {
    this.stop();
    const seconds = tempoMap(result);
    const context = new AudioContext();
    const voices = makeVoices(context, context.destination, result, audible);
    const from = seconds(fromTick);
    for (const voice of voices) voice.next = firstAfter(result, voice.lane, fromTick);
    const at = context.currentTime + 0.1 - from;
    this.#seconds = seconds;
    this.#at = at;
    this.#end = songSeconds(result, seconds);
    const round = () => {
      schedule(context, result, seconds, voices, context.currentTime - at + kLookAhead, at, from);
      if (context.currentTime - at > this.#end) {
        this.stop();
        this.onEnd();
      }
    };
    for (const voice of voices) voice.oscillator?.start(at + from);
    context.resume(); // some browsers start a context suspended until asked
    this.#context = context;
    round();
    this.#timer = setInterval(round, kInterval);
  }

  stop() {
    clearInterval(this.#timer);
    this.#context?.close();
    this.#context = null;
  }
}
