// Playback: play and pause at the playhead, which a click on the ruler moves; the muted and
// soloed channels are left out. Any new conversion stops it and puts the playhead back.
import { tempoMap } from './notes.js';
import { $, state, voiceMap } from './page.js';
import { Player } from './preview.js';
import { noteCount, noteEnd } from './records.js';

export const player = new Player();

export function audible(channel) {
  return !state.muted.has(channel) && (state.solo.size === 0 || state.solo.has(channel));
}

function clock(seconds) {
  const whole = Math.floor(seconds);
  return `${Math.floor(whole / 60)}:${String(whole % 60).padStart(2, '0')}`;
}

// The time into the song, and its whole length (to the end of its last note).
export function showElapsed() {
  if (!state.result) {
    $('elapsed').textContent = '';
    return;
  }
  const seconds = tempoMap(state.result);
  const into = player.playing ? player.elapsed : seconds(state.playhead);
  $('elapsed').textContent = `${clock(into)} / ${clock(seconds(songEnd(state.result)))}`;
}

// The tick where the song's last note ends, found once for each conversion.
const ends = new WeakMap();
function songEnd(result) {
  if (!ends.has(result)) {
    let last = 0;
    for (let note = 0; note < noteCount(result); note++) last = Math.max(last, noteEnd(result, note));
    ends.set(result, last);
  }
  return ends.get(result);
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
  player.play(state.result, state.playhead, audible);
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

// Muting or soloing while playing goes on from the same place with the new channels.
export function setAudible() {
  if (player.playing) {
    state.playhead = player.tick;
    startPlaying();
  }
}

$('play').addEventListener('click', () => (player.playing ? pausePlaying() : startPlaying()));
player.onEnd = () => stopPlaying();
voiceMap.onRulerClick = (tick) => {
  state.playhead = tick;
  voiceMap.playhead(tick);
  if (player.playing) startPlaying();
  else showElapsed();
};
