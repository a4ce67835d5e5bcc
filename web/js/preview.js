// Plays the written parts with one square-wave voice each, following the tempo changes, so
// that the musician hears what the voice allocation did. Pitches and times only: velocity,
// level and pan are left out.
import { frequency, tempoMap } from './notes.js';
import { laneCount, laneFirstNote, laneNoteCount, noteEnd, notePitch, noteStart } from './records.js';

const kLevel = 0.3;
const kLookAhead = 2; // seconds of notes scheduled ahead while playing
const kInterval = 500; // milliseconds between two rounds of scheduling

// The notes of every lane as sounding stretches in seconds, in time order per lane.
function voices(map) {
  const seconds = tempoMap(map);
  const lanes = [];
  for (let lane = 0; lane < laneCount(map); lane++) {
    const first = laneFirstNote(map, lane);
    const count = laneNoteCount(map, lane);
    const notes = [];
    for (let i = first; i < first + count; i++) {
      const pitch = notePitch(map, i);
      const start = seconds(noteStart(map, i));
      const end = seconds(noteEnd(map, i));
      if (pitch < 128 && end > start) notes.push({ start, end, frequency: frequency(pitch) });
    }
    lanes.push(notes);
  }
  return lanes;
}

// One oscillator and one gate per lane, feeding `destination`.
function makeVoices(context, destination, count) {
  const master = context.createGain();
  master.gain.value = kLevel / Math.max(1, Math.sqrt(count));
  master.connect(destination);
  return Array.from({ length: count }, () => {
    const oscillator = context.createOscillator();
    oscillator.type = 'square';
    const gate = context.createGain();
    gate.gain.value = 0;
    oscillator.connect(gate).connect(master);
    return { oscillator, gate };
  });
}

// Schedules each lane's notes from its cursor on that start before `to` seconds into the
// song, which begins at `at`, and moves the cursors past them.
function schedule(lanes, made, cursors, to, at) {
  lanes.forEach((notes, lane) => {
    const { oscillator, gate } = made[lane];
    for (; cursors[lane] < notes.length && notes[cursors[lane]].start < to; cursors[lane]++) {
      const note = notes[cursors[lane]];
      oscillator.frequency.setValueAtTime(note.frequency, at + note.start);
      gate.gain.setValueAtTime(1, at + note.start);
      gate.gain.setValueAtTime(0, at + note.end);
    }
  });
}

function length(lanes) {
  return lanes.reduce((longest, notes) => Math.max(longest, notes.length ? notes[notes.length - 1].end : 0), 0);
}

// Renders the whole preview offline, for tests and for a look at the waveform.
export async function renderPreview(map, sampleRate = 22050) {
  const lanes = voices(map);
  const frames = Math.max(1, Math.ceil((length(lanes) + 0.1) * sampleRate));
  const context = new OfflineAudioContext(1, frames, sampleRate);
  const made = makeVoices(context, context.destination, lanes.length);
  schedule(lanes, made, lanes.map(() => 0), Infinity, 0);
  for (const { oscillator } of made) oscillator.start(0);
  return context.startRendering();
}

// Live playback, scheduling a little ahead at a time so that huge songs start at once.
export class Player {
  #context = null;
  #timer = 0;
  onEnd = () => {};

  get playing() {
    return this.#context !== null;
  }

  play(map) {
    this.stop();
    const lanes = voices(map);
    const context = new AudioContext();
    const made = makeVoices(context, context.destination, lanes.length);
    const at = context.currentTime + 0.1;
    const end = length(lanes);
    const cursors = lanes.map(() => 0);
    const round = () => {
      schedule(lanes, made, cursors, context.currentTime - at + kLookAhead, at);
      if (context.currentTime - at > end) {
        this.stop();
        this.onEnd();
      }
    };
    for (const { oscillator } of made) oscillator.start(at);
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
