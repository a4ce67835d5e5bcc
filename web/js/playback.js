// Playback: play and pause at the playhead, which a click on the ruler moves; a drag along
// the ruler (or [ and ] at the playhead) chooses a stretch to loop; mute and solo on each
// channel's heading of the map choose the channels heard. What plays is either the chip's
// parts, as the MML writes them, or the file itself, every note as a MIDI player plays it,
// with the same sounds; switching keeps the place. Any new conversion stops it and puts the
// playhead back.
import { kTicksPerQuarter } from './constants.js';
import { barBeat, meterMap } from './meter.js';
import { tempoMap } from './notes.js';
import { $, fileConverter, state, voiceMap } from './page.js';
import { Player } from './preview.js';
import { laneChannel, laneCount, laneFirstNote, laneNoteCount, noteEnd, notePitch, noteStart, songEnd } from './records.js';
import { partitionPoint } from './search.js';

export const player = new Player();

export function audible(channel) {
  return !state.muted.has(channel) && (state.solo.size === 0 || state.solo.has(channel));
}

function clock(seconds) {
  const whole = Math.floor(seconds);
  return `${Math.floor(whole / 60)}:${String(whole % 60).padStart(2, '0')}`;
}

// What plays: the conversion's parts, or the file's own notes once they are known.
function playing() {
  return state.hear === 'file' && state.fileNotes ? state.fileNotes : state.result;
}

// The time into the song, and its whole length (to the end of its last note).
export function showElapsed() {
  if (!state.result) {
    $('elapsed').textContent = '';
    return;
  }
  const seconds = tempoMap(playing());
  const into = player.playing ? player.elapsed : seconds(state.playhead);
  $('elapsed').textContent = `${clock(into)} / ${clock(seconds(songEnd(playing())))}`;
}

let following = 0;
function follow() {
  cancelAnimationFrame(following);
  const step = () => {
    if (!player.playing) return;
    state.playhead = player.tick;
    voiceMap.playhead(state.playhead, true);
    showElapsed();
    following = requestAnimationFrame(step);
  };
  following = requestAnimationFrame(step);
}

function startPlaying() {
  if (!state.result) return;
  player.play(playing(), state.playhead, audible, state.loop);
  $('play').textContent = 'Pause';
  $('play').setAttribute('aria-pressed', 'true');
  follow();
}

function pausePlaying() {
  if (player.playing) state.playhead = player.tick;
  player.stop();
  cancelAnimationFrame(following);
  $('play').textContent = 'Play';
  $('play').setAttribute('aria-pressed', 'false');
  voiceMap.playhead(state.playhead);
  showElapsed();
}

export function stopPlaying() {
  pausePlaying();
  state.playhead = 0;
  voiceMap.playhead(null);
  showElapsed();
}

// A new song, or a new conversion of it: the file's notes are found again (under the new
// options), and the loop and the choice of what plays go with the song.
export function forgetSong({ keepLoop = false } = {}) {
  state.fileNotes = null;
  state.fileNotesFor = null;
  if (!keepLoop) setLoop(null);
  hear(keepLoop ? state.hear : 'parts', { restart: false });
}

// Muting or soloing while playing goes on from the same place with the new channels.
export function setAudible() {
  voiceMap.refresh();
  if (player.playing) {
    state.playhead = player.tick;
    startPlaying();
  }
}

// The file's own notes, under the options of the conversion in view, found once.
function findFileNotes() {
  if (state.fileNotesFor === state.result) return state.fileNotesPending;
  const result = state.result;
  state.fileNotesFor = result;
  state.fileNotesPending = fileConverter.fileNotes(state.file ?? new Uint8Array(0), state.words ?? ['mmlify', 'song.mid']).then((notes) => {
    if (state.result !== result || !notes || notes.failure || notes.status !== 0) return null;
    state.fileNotes = notes;
    voiceMap.refresh();
    return notes;
  });
  return state.fileNotesPending;
}

// Hears the chip's parts or the file, keeping the place.
async function hear(what, { restart = true } = {}) {
  state.hear = what;
  $('hear-parts').setAttribute('aria-pressed', String(what === 'parts'));
  $('hear-file').setAttribute('aria-pressed', String(what === 'file'));
  if (what === 'file' && !state.fileNotes && state.result) {
    $('hear-file').setAttribute('aria-busy', 'true');
    await findFileNotes();
    $('hear-file').removeAttribute('aria-busy');
  }
  $('hear-note').textContent = what === 'file' && state.fileNotes ? 'every note of the file; the map shows the chip\'s parts' : '';
  showElapsed();
  if (restart && player.playing) {
    state.playhead = player.tick;
    startPlaying();
  }
}

// The stretch played over and over, in ticks, or none.
function setLoop(loop) {
  state.loop = loop && loop.to > loop.from ? loop : null;
  state.loopSong = state.song;
  voiceMap.loop = state.loop;
  const meters = meterMap(state.result ?? { meters: new Uint32Array(0) });
  $('loop-clear').hidden = !state.loop;
  $('loop-text').textContent = state.loop
    ? `Looping from ${barBeat(meters, state.loop.from)} to ${barBeat(meters, state.loop.to)}.`
    : '';
  if (!state.loop) {
    $('loop-text').replaceChildren('Loop: drag along the bar numbers, or press ', kbd('['), ' and ', kbd(']'),
      ' on the map to start and end it at the playhead.');
  }
  if (player.playing) {
    state.playhead = player.tick;
    startPlaying();
  }
}

function kbd(text) {
  const key = document.createElement('kbd');
  key.textContent = text;
  return key;
}

function movePlayhead(tick) {
  state.playhead = Math.max(0, Math.round(tick));
  voiceMap.playhead(state.playhead, true);
  if (player.playing) startPlaying();
  else showElapsed();
  // Said where the keys moved it, for those who do not see the map.
  $('map-said').textContent = `Playhead at ${barBeat(meterMap(state.result), state.playhead)}.`;
}

// Where a dropped note ended in the song: the file's note of the same key that began then.
function songEndOf(channel, pitch, start) {
  const notes = state.fileNotes;
  if (!notes) return undefined;
  for (let lane = 0; lane < laneCount(notes); lane++) {
    if (laneChannel(notes, lane) !== channel) continue;
    const first = laneFirstNote(notes, lane);
    const end = first + laneNoteCount(notes, lane);
    for (let note = partitionPoint(first, end, (i) => noteStart(notes, i) < start); note < end && noteStart(notes, note) === start; note++) {
      if (notePitch(notes, note) === pitch) return noteEnd(notes, note);
    }
  }
  return start;
}

$('play').addEventListener('click', () => (player.playing ? pausePlaying() : startPlaying()));
$('hear-parts').addEventListener('click', () => hear('parts'));
$('hear-file').addEventListener('click', () => hear('file'));
$('loop-clear').addEventListener('click', () => {
  setLoop(null);
  $('map').focus();
});
player.onEnd = () => stopPlaying();
voiceMap.onRulerClick = (tick) => {
  state.playhead = tick;
  voiceMap.playhead(tick);
  if (player.playing) startPlaying();
  else showElapsed();
};
voiceMap.onLoop = (from, to) => setLoop({ from, to });
voiceMap.isAudible = audible;
voiceMap.isMuted = (channel) => state.muted.has(channel);
voiceMap.isSoloed = (channel) => state.solo.has(channel);
voiceMap.onToggle = (kind, channel) => {
  const set = kind === 'mute' ? state.muted : state.solo;
  if (set.has(channel)) set.delete(channel);
  else set.add(channel);
  setAudible();
};
voiceMap.songEnd = songEndOf;
voiceMap.whenSongNotes = (then) => {
  if (state.result) findFileNotes().then((notes) => notes && then());
};

// The map's keys: the playhead by beats and bars, playing, and the loop's ends.
$('map').addEventListener('keydown', (event) => {
  if (!state.result || event.target !== $('map') || event.altKey || event.ctrlKey || event.metaKey) return;
  const bar = 4 * kTicksPerQuarter;
  const step = event.shiftKey ? bar : kTicksPerQuarter;
  const here = player.playing ? player.tick : state.playhead;
  switch (event.key) {
  case 'ArrowRight': movePlayhead(here + step); break;
  case 'ArrowLeft': movePlayhead(here - step); break;
  case 'Home': movePlayhead(0); break;
  case 'End': movePlayhead(voiceMap.ticks); break;
  case ' ': if (player.playing) pausePlaying(); else startPlaying(); break;
  case '[': setLoop({ from: Math.round(here), to: Math.max(state.loop?.to ?? 0, Math.round(here) + bar) }); break;
  case ']': setLoop({ from: Math.min(state.loop?.from ?? 0, Math.round(here)), to: Math.round(here) }); break;
  case 'Backspace': case 'Delete': setLoop(null); break;
  default: return;
  }
  event.preventDefault();
});
