// The page's glue: a file and the switches go to the converter; its result goes to the MML
// view, the channels' cards, the fit chart, the timing line, the voice map and its table.
import { showAbout } from './aboutmml.js';
import { showChannels } from './channels.js';
import { showCommandLine, options, outputName } from './commandline.js';
import { kReason, kStatus, kTicksPerQuarter } from './constants.js';
import { showFitChart } from './fitchart.js';
import { showMapText } from './maptable.js';
import './opening.js';
import { $, accept, actions, converter, count, mmlView, pedalSwitch, refuse, sizeText, state, voiceMap } from './page.js';
import { audible, forgetSong, player, showElapsed, stopPlaying } from './playback.js';
import { renderPreview, schedule } from './preview.js';
import { channelReports, documentLines, emptyResult, laneCount, laneDropped, noteCount } from './records.js';
import { busy, finish, idle } from './status.js';
import { showTiming } from './timing.js';
import { leaveEditing } from './editor.js';
import { warmUpDrawing } from './voicemap.js';

const decoder = new TextDecoder();

// What is wrong with a file the reader rejects, in a musician's words, under the command
// line's own message.
const kReaderHelp = {
  [kReason.headerIllegal]:
    'This is not a Standard MIDI File: it does not begin with the MThd header that every .mid file starts with.',
  [kReason.headerLengthIllegal]: 'The MIDI header at the start of the file is damaged or cut short.',
  [kReason.divisionIllegal]: 'The file gives no valid timing (ticks per quarter note) in its header.',
  [kReason.trackIllegal]: 'A track is missing or damaged: where the header promises another track, something else stands.',
  [kReason.trackTruncated]: 'The file is cut short: it ends in the middle of a track.',
  [kReason.runningStatusIllegal]: 'A track is damaged: it holds bytes that are not MIDI events.',
  [kReason.trackTooLong]: 'A track runs on for longer than mmlify can count (days of music); the file is most likely damaged.',
};

// No MML in view: the error, if any, with what it means.
function clearResult(error, reason = kReason.none) {
  state.result = null;
  state.text = '';
  stopPlaying();
  mmlView.show('');
  $('error').hidden = !error;
  $('error').textContent = error ?? '';
  const help = state.file?.size === 0 && kReaderHelp[reason] ? 'The file is empty.' : kReaderHelp[reason];
  $('error-help').textContent = help ?? '';
  $('error-help').hidden = !help;
  for (const id of ['copy', 'download', 'download-midi', 'edit', 'play', 'zoom', 'whole-song', 'hear-parts', 'hear-file']) $(id).disabled = true;
  $('channels').replaceChildren();
  $('fix').hidden = true;
  $('chip').hidden = !state.file || Boolean(error);
  $('timing').hidden = true;
  $('about-mml').hidden = true;
  $('map-text').querySelector('tbody').replaceChildren();
  voiceMap.show(emptyResult());
}

// Focus stays on the control used, though the cards and charts are drawn afresh: each such
// control carries a data-focus key, and where it is gone after the conversion, its
// data-focus-next names where focus goes instead. A field changed by leaving it (Tab) has
// lost focus when its conversion begins, and the control that focus went to is the one to
// keep: it is known once the converter answers, before anything is drawn afresh.
let focusOnAnswer = [];
function focusKeys() {
  const focused = document.activeElement;
  return focused?.dataset?.focus ? [focused.dataset.focus, focused.dataset.focusNext] : [];
}
function restoreFocus(keys) {
  // Still on a control in view: nothing to do (a hidden one keeps focus in some browsers).
  const focused = document.activeElement;
  if (focused && focused !== document.body && focused.isConnected && focused.getClientRects().length > 0) return;
  for (const key of keys) {
    const element = key && document.querySelector(`[data-focus="${CSS.escape(key)}"]`);
    if (!element || element.getClientRects().length === 0) continue; // a hidden control takes no focus
    element.focus();
    if (document.activeElement === element) return;
  }
}

async function convert() {
  // A new conversion replaces the edited MML: only when the musician agrees.
  if (state.converted && !leaveEditing()) return;
  const focus = focusKeys();
  focusOnAnswer = [];
  await converted();
  restoreFocus(focusOnAnswer.length ? focusOnAnswer : focus);
}

async function converted() {
  stopPlaying();
  showCommandLine();
  document.body.dataset.busy = '1';
  const file = state.file ?? new Uint8Array(0);
  if (state.file) busy(`Converting ${state.name} (${sizeText(file.size)})…`);
  const started = performance.now();
  // Without a file the options are still checked, as the command line checks them first.
  // --report adds nothing to the document: the page asks for it only to have the grid found.
  const report = state.suggestGrid ? ['--report'] : [];
  const asked = { chartGrids: state.chartGrids };
  state.suggestGrid = state.chartGrids = false;
  const words = ['mmlify', ...options(), ...report, state.name];
  const result = await converter.convert(file, words, asked);
  if (result === null) return; // a newer conversion took its place
  focusOnAnswer = focusKeys();
  state.messages ??= result.messages;
  const seconds = (performance.now() - started) / 1000;
  if (result.failure) {
    idle(result.unreadable ? `${state.name} can't be read.` : `${state.name}: not converted.`);
    clearResult(result.failure);
    return finish('error');
  }
  const text = decoder.decode(result.text);
  if (result.reason === kReason.fitTooSmall) {
    // Too few parts for the song: the command line's message beside the field, and the last
    // conversion (if any) stays in view, with its command line.
    refuse($('fit-parts'), $('fit-message'), text);
    state.fit = state.fitted;
    showCommandLine();
    idle(`${state.name}: not fitted.`);
    if (!state.result) clearResult();
    return finish('options');
  }
  if (result.status === kStatus.badOption) {
    // The page gives the converter only values it takes: this is the command line's check.
    const field = result.reason === kReason.grid ? 'grid' : 'quantize';
    refuse($(field), $(`${field}-message`), text);
    idle(state.file ? `${state.name}: not converted.` : 'Open a file to begin.');
    return finish('options');
  }
  if (!state.file) {
    idle('Open a file to begin.');
    return finish('options');
  }
  if (result.status === kStatus.rejected) {
    idle(`${state.name}: not a MIDI file mmlify can read.`);
    clearResult(text, result.reason);
    return finish('rejected');
  }
  state.fitted = state.fit;
  // The number of parts a song was fitted to is the one the field goes back to.
  if (state.fitted) $('fit-parts').defaultValue = String(state.fitted);
  state.words = words;
  showResult(result, text);
  if (laneCount(result) === 0) {
    const left = leftOut(result);
    idle(`${state.name} (${sizeText(file.size)}) converted: ` + (left.length
      ? `every channel with notes is left out (${channelList(left)}), so the MML holds no part.`
      : 'it has no notes to write, so the MML holds no part.'));
    return finish('done');
  }
  idle(`${state.name} (${sizeText(file.size)}) converted in ${seconds.toFixed(2)} s: ` +
       `${count(laneCount(result), 'part')} written, ${notesWritten(result)}: ${notesKept(result)}.`);
  finish('done');
}

// Of the song's notes, those the parts keep whole, counted as Fit and its chart count them: a
// note is lost when it is cut short, dropped or given no voice, or when its channel is left
// out. The channels left out are named here too, so that the status says all a fit did.
function notesKept(result) {
  let notes = 0;
  let lost = 0;
  for (const report of channelReports(result.channels)) {
    notes += report.notes;
    lost += report.omitted ? report.notes : report.cut;
  }
  if (notes === 0) return 'the song has no notes';
  const kept = lost === 0 ? 'every note of the song kept whole' : `${notes - lost} of the song's ${notes} notes kept whole`;
  const left = leftOut(result);
  return left.length === 0 ? kept : `${kept}; left out: ${channelList(left)}`;
}

// The channels with notes that the MML leaves out, by number.
function leftOut(result) {
  return channelReports(result.channels).filter((report) => report.omitted).map((report) => report.channel);
}

// Channels by number, as a musician says them: "channel 2", "channels 2, 3 and 5".
function channelList(channels) {
  return channels.length === 1 ? `channel ${channels[0]}`
    : `channels ${channels.slice(0, -1).join(', ')} and ${channels[channels.length - 1]}`;
}

// The notes the parts write: those dropped for want of a voice (cut the moment they began)
// are not in the MML.
function notesWritten(result) {
  let dropped = 0;
  for (let lane = 0; lane < laneCount(result); lane++) dropped += laneDropped(result, lane);
  const written = count(noteCount(result) - dropped, 'note');
  return dropped === 0 ? written : `${written} (${dropped} more dropped for want of a voice)`;
}

function showResult(result, text) {
  state.result = result;
  forgetSong({ keepLoop: state.loopSong === state.song });
  state.text = text;
  $('error').hidden = $('error-help').hidden = true;
  $('chip').hidden = false;
  mmlView.show(text, documentLines(result, text));
  showAbout(text);
  $('copy').disabled = $('download').disabled = $('edit').disabled = $('download-midi').disabled = false;
  $('play').disabled = $('zoom').disabled = $('whole-song').disabled = laneCount(result) === 0;
  $('hear-parts').disabled = $('hear-file').disabled = laneCount(result) === 0;
  showChannels(result);
  showTiming(result);
  showFitChart(result);
  showMap(result);
  zoomToSong();
  voiceMap.home();
  showElapsed();
}

function showMap(result) {
  showMapText(result);
  voiceMap.show(result);
}

actions.convert = convert;
actions.clearResult = clearResult;
actions.showMap = showMap;
actions.mayReplaceEdit = () => !state.converted || leaveEditing();

// The zoom slider runs from 0.02 to 400 pixels a quarter note on a log scale, so that the
// longest songs fit in view and single notes can be told apart.
const kSlowest = 0.02;
const kRange = 400 / kSlowest;
function pixelsPerTick(value) {
  return (kSlowest * kRange ** (value / 100)) / kTicksPerQuarter;
}
function zoomValue(perTick) {
  return (100 * Math.log((perTick * kTicksPerQuarter) / kSlowest)) / Math.log(kRange);
}
function zoomToSong() {
  const value = Math.max(0, Math.min(100, zoomValue(voiceMap.zoomForSong())));
  $('zoom').value = String(value);
  voiceMap.zoom(pixelsPerTick(value));
}

for (const box of document.querySelectorAll('[data-switch]')) {
  box.addEventListener('change', () => {
    if (!actions.mayReplaceEdit()) {
      box.checked = !box.checked; // the edit stays, and with it the switches it was made with
      return;
    }
    if (box === pedalSwitch()) state.pedalCarried = state.pedalIgnored = false;
    convert();
  });
}
$('zoom').addEventListener('input', () => voiceMap.zoom(pixelsPerTick(Number($('zoom').value))));
$('whole-song').addEventListener('click', () => {
  zoomToSong();
  voiceMap.home();
});
$('fix-all').addEventListener('click', () => actions.mayReplaceEdit() && state.fix?.());

$('copy').addEventListener('click', async () => {
  await navigator.clipboard.writeText(state.text);
  $('copy').textContent = 'Copied';
  setTimeout(() => ($('copy').textContent = 'Copy'), 1200);
});
$('download').addEventListener('click', () => {
  const link = document.createElement('a');
  link.href = URL.createObjectURL(new Blob([state.text], { type: 'text/plain' }));
  link.download = outputName(state.name);
  link.click();
  setTimeout(() => URL.revokeObjectURL(link.href), 1000);
});

// For the browser tests: the whole text of the MML view, the preview rendered offline,
// and what the map drew.
window.mmlifyPage = {
  get mml() {
    return mmlView.text;
  },
  renderPreview: (sampleRate, options) =>
    renderPreview(state.hear === 'file' && state.fileNotes ? state.fileNotes : state.result, sampleRate, { loop: state.loop, ...options, audible }),
  // The notes that playing from the playhead sounds in its first `seconds`, as [lane, begin,
  // end, pitch] rows: what the player schedules.
  schedule(seconds) {
    const notes = [];
    const source = state.hear === 'file' && state.fileNotes ? state.fileNotes : state.result;
    schedule(source, { fromTick: state.playhead, audible, loop: state.loop }).until(seconds, (lane, begin, end, pitch) =>
      notes.push([lane, begin, end, pitch]));
    return notes;
  },
  get loop() {
    return state.loop;
  },
  get lanes() {
    return voiceMap.lanes;
  },
  get headings() {
    return voiceMap.headings;
  },
  get marks() {
    return voiceMap.marks;
  },
  get playhead() {
    return player.playing ? player.tick : state.playhead;
  },
  get drawn() {
    return voiceMap.drawn;
  },
};

document.body.dataset.conversions = '0';
// Checks the options and readies the converter before the first file; then, while the page
// waits for one, the map's drawing is made fast.
convert().then(() => (window.requestIdleCallback ?? setTimeout)(warmUpDrawing));
