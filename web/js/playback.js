// Playback: play and pause at the playhead, which a click on the ruler moves; the muted and
// soloed channels are left out. Any new conversion stops it and puts the playhead back.
import { tempoMap } from './notes.js';
import { $, state, voiceMap } from './page.js';
import { Player } from './preview.js';

export const player = new Player();

export function audible(channel) {
  return !state.muted.has(channel) && (state.solo.size === 0 || state.solo.has(channel));
}

function clock(seconds) {
  const whole = Math.floor(seconds);
  return `${Math.floor(whole / 60)}:${String(whole % 60).padStart(2, '0')}`;
}

function showElapsed() {
  const seconds = player.playing ? player.elapsed : state.result ? tempoMap(state.result)(state.playhead) : 0;
  $('elapsed').textContent = state.result ? clock(seconds) : '';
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
