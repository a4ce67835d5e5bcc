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
const kShortestLoop = 0.05; // seconds: a shorter stretch plays once, not over and over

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
function makeVoices(context, destination, result, lanes) {
  const master = context.createGain();
  master.gain.value = kLevel / Math.max(1, Math.sqrt(lanes.length));
  master.connect(destination);
  const noise = context.createBuffer(1, Math.ceil(kDrumSeconds * context.sampleRate), context.sampleRate);
  const samples = noise.getChannelData(0);
  for (let i = 0; i < samples.length; i++) samples[i] = (Math.random() * 2 - 1) * (1 - i / samples.length);
  return lanes.map((lane) => {
    if (records.laneChannel(result, lane) + 1 === kDrumChannel) return { drums: true, master, noise };
    const oscillator = context.createOscillator();
    oscillator.type = 'square';
    const gate = context.createGain();
    gate.gain.value = 0;
    oscillator.connect(gate).connect(master);
    return { oscillator, gate };
  });
}

// What plays, in order of time, from a point of the song, over and over between the loop's
// ends when there is a loop: each note of the audible lanes with its time from the moment
// playing began. A note that reaches past the loop's end stops there. The playing and the
// offline render share it, and the tests read it.
export class Schedule {
  #result;
  #seconds;
  #lanes;
  #next; // per lane, its next note
  #loop; // {from, to} in seconds, or null
  #cycleFrom; // where in the song the stretch being played began, in seconds
  #cycleEnd;
  #cycleAt; // and when, from the moment playing began
  #firstLength;
  #from; // where playing began in the song, in seconds

  // `lanes` are the lanes to play; `loop` is {from, to} in ticks, or null. Playing begins at
  // `fromTick`, or at the loop's start when that lies outside the loop.
  constructor(result, seconds, lanes, fromTick, loop) {
    this.#result = result;
    this.#seconds = seconds;
    this.#lanes = lanes;
    const stretch = loop && { from: seconds(loop.from), to: seconds(loop.to) };
    this.#loop = stretch && stretch.to - stretch.from >= kShortestLoop ? stretch : null;
    let from = seconds(fromTick);
    if (this.#loop && (from < this.#loop.from || from >= this.#loop.to)) {
      from = this.#loop.from;
      fromTick = loop.from;
    }
    this.fromTick = fromTick;
    this.#from = from;
    this.#cycleFrom = from;
    this.#cycleEnd = this.#loop ? this.#loop.to : Infinity;
    this.#cycleAt = 0;
    this.#firstLength = this.#cycleEnd - from;
    this.#next = lanes.map((lane) => firstAfter(result, lane, fromTick));
  }

  // The second of the song that sounds `time` seconds after playing began.
  songSeconds(time) {
    if (!this.#loop || time < this.#firstLength) return this.#from + time;
    const length = this.#loop.to - this.#loop.from;
    return this.#loop.from + ((time - this.#firstLength) % length);
  }

  // How long it plays before it ends: for ever with a loop.
  get length() {
    return this.#loop ? Infinity : Math.max(0, songSeconds(this.#result, this.#seconds) - this.#from);
  }

  // Calls `play(index, begin, end, pitch)` for every note that begins before `to` seconds
  // after playing began and was not given before; `index` is the lane's place in `lanes`.
  until(to, play) {
    const result = this.#result;
    const seconds = this.#seconds;
    for (;;) {
      const windowEnd = Math.min(this.#cycleFrom + (to - this.#cycleAt), this.#cycleEnd);
      for (let index = 0; index < this.#lanes.length; index++) {
        const lane = this.#lanes[index];
        const end = records.laneFirstNote(result, lane) + records.laneNoteCount(result, lane);
        for (; this.#next[index] < end; this.#next[index]++) {
          const note = this.#next[index];
          const start = seconds(records.noteStart(result, note));
          if (start >= windowEnd) break;
          const stop = Math.min(seconds(records.noteEnd(result, note)), this.#cycleEnd);
          if (stop <= start || stop <= this.#cycleFrom) continue;
          const begin = Math.max(start, this.#cycleFrom);
          play(index, this.#cycleAt + begin - this.#cycleFrom, this.#cycleAt + stop - this.#cycleFrom, records.notePitch(result, note));
        }
      }
      if (!this.#loop || this.#cycleFrom + (to - this.#cycleAt) < this.#cycleEnd) return;
      // On past the loop's end: the stretch again from its start.
      this.#cycleAt += this.#cycleEnd - this.#cycleFrom;
      this.#cycleFrom = this.#loop.from;
      const fromTick = this.#seconds.tick(this.#loop.from);
      this.#next = this.#lanes.map((lane) => firstAfter(result, lane, fromTick));
    }
  }
}

// Sounds the notes a schedule gives, on the voices made for its lanes; playing began at `at`
// on the context's clock.
function sound(context, voices, schedule, to, at) {
  schedule.until(to, (index, begin, end, pitch) => {
    const voice = voices[index];
    if (voice.drums) {
      const source = context.createBufferSource();
      source.buffer = voice.noise;
      source.connect(voice.master);
      source.start(at + begin);
    } else if (pitch < 128) {
      voice.oscillator.frequency.setValueAtTime(frequency(pitch), at + begin);
      voice.gate.gain.setValueAtTime(1, at + begin);
      voice.gate.gain.setValueAtTime(0, at + end);
    }
  });
}

// The second at which the song's last note ends.
function songSeconds(result, seconds) {
  let last = 0;
  for (let lane = 0; lane < records.laneCount(result); lane++) {
    const count = records.laneNoteCount(result, lane);
    if (count) last = Math.max(last, records.noteEnd(result, records.laneFirstNote(result, lane) + count - 1));
  }
  return seconds(last);
}

// The lanes whose channel is heard.
function audibleLanes(result, audible) {
  const lanes = [];
  for (let lane = 0; lane < records.laneCount(result); lane++) {
    if (audible(records.laneChannel(result, lane) + 1)) lanes.push(lane);
  }
  return lanes;
}

// What playing `result` from `fromTick` sounds, for the tests: `audible(channel)` chooses the
// channels, `loop` ({from, to} in ticks) repeats a stretch.
export function schedule(result, { fromTick = 0, audible = () => true, loop = null } = {}) {
  return new Schedule(result, tempoMap(result), audibleLanes(result, audible), fromTick, loop);
}

// Renders the preview offline from `fromTick` (for `seconds`, or to the song's end; ten
// seconds of a loop), for
// tests and for a look at the waveform.
export async function renderPreview(result, sampleRate = 22050, { fromTick = 0, audible = () => true, loop = null, seconds: length } = {}) {
  const plan = schedule(result, { fromTick, audible, loop });
  const span = Math.min(length ?? Infinity, plan.length);
  const frames = Math.max(1, Math.ceil(((Number.isFinite(span) ? span : 10) + 0.1) * sampleRate));
  const context = new OfflineAudioContext(1, frames, sampleRate);
  const voices = makeVoices(context, context.destination, result, audibleLanes(result, audible));
  sound(context, voices, plan, frames / sampleRate, 0);
  for (const voice of voices) voice.oscillator?.start(0);
  return context.startRendering();
}

// Live playback from a point of the song, which it reports as it goes.
export class Player {
  #context = null;
  #timer = 0;
  #seconds = null;
  #plan = null;
  #at = 0; // when playing began on the context's clock
  onEnd = () => {};

  get playing() {
    return this.#context !== null;
  }

  // The tick being played now, or null when nothing plays.
  get tick() {
    if (!this.#context) return null;
    return this.#seconds.tick(this.#plan.songSeconds(this.#playTime()));
  }

  // Seconds into the song now.
  get elapsed() {
    return this.#context ? this.#plan.songSeconds(this.#playTime()) : 0;
  }

  #playTime() {
    return Math.max(0, this.#context.currentTime - this.#at);
  }

  // Plays `result` from `fromTick`, the channels for which `audible(channel)` holds, over and
  // over between the ticks of `loop` ({from, to}) when given.
  play(result, fromTick = 0, audible = () => true, loop = null) {
    this.stop();
    const seconds = tempoMap(result);
    const lanes = audibleLanes(result, audible);
    const plan = new Schedule(result, seconds, lanes, fromTick, loop);
    const context = new AudioContext();
    const voices = makeVoices(context, context.destination, result, lanes);
    const at = context.currentTime + 0.1;
    this.#seconds = seconds;
    this.#plan = plan;
    this.#at = at;
    const round = () => {
      sound(context, voices, plan, context.currentTime - at + kLookAhead, at);
      if (context.currentTime - at > plan.length) {
        this.stop();
        this.onEnd();
      }
    };
    for (const voice of voices) voice.oscillator?.start(at);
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
