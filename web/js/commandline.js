// The page's options as the command line's words, and the command line that writes the same
// MML, shown under the switches.
import { kMostVoices } from './constants.js';
import { $, state } from './page.js';
import { channelReports } from './records.js';

// The options in the order the command line shows them.
export function options() {
  const words = [...document.querySelectorAll('[data-switch]')]
    .filter((box) => box.checked)
    .flatMap((box) => box.dataset.switch.split(' '));
  if (state.quantize) words.push('-q', String(state.quantize));
  if (state.grid) words.push('--grid', String(state.grid));
  if (state.fit) words.push('--fit', String(state.fit));
  // A kept channel is named with its voices, which is how Fit is told never to leave it out.
  const voices = new Map(state.voices);
  for (const channel of state.kept) if (!voices.has(channel) && !state.leftOut.has(channel)) voices.set(channel, keptVoices(channel));
  if (voices.size) {
    const pairs = [...voices].sort((a, b) => a[0] - b[0]).map(([channel, count]) => `${channel}=${count}`);
    words.push('--voices', pairs.join(','));
  }
  const omitted = new Set([...state.omit, ...state.leftOut]);
  if (omitted.size) words.push('--omit', [...omitted].sort((a, b) => a - b).join(','));
  if (state.keep.size) {
    const pairs = [...state.keep].sort((a, b) => a[0] - b[0]).map(([channel, rule]) => `${channel}=${rule}`);
    words.push('--keep', pairs.join(','));
  }
  return words;
}

// The voices a kept channel is named with: those shown for it now (as the musician or Fit
// set them), else one.
export function keptVoices(channel) {
  const chosen = state.fit ? state.result?.chosen?.[channel - 1] : 0;
  if (chosen) return chosen;
  const report = state.result ? channelReports(state.result.channels).find((r) => r.channel === channel) : undefined;
  return Math.max(1, Math.min(report?.parts ?? 1, kMostVoices));
}

function shellWord(word) {
  return /^[A-Za-z0-9_.,/=+:@%-]+$/.test(word) ? word : `'${word.replaceAll("'", "'\\''")}'`;
}

// The MML file's name beside the MIDI file's.
export function outputName(name) {
  return `${name.replace(/\.(midi?|smf)$/i, '')}.mml`;
}

export function showCommandLine() {
  $('command-line').textContent = ['mmlify', ...options(), state.name, outputName(state.name)].map(shellWord).join(' ');
}
