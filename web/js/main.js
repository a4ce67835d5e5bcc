// The page's glue: a file and the switches go to the converter; its result goes to the MML
// view, the channels' voice controls, the voice map and the preview.
import { Converter } from './converter.js';
import { kLargestMemory } from './engine.js';
import { kMostFitParts, kMostVoices, kStatus, kTicksPerQuarter } from './constants.js';
import { noteName, tempoMap } from './notes.js';
import { MmlView } from './mmlview.js';
import { Player, renderPreview } from './preview.js';
import * as records from './records.js';
import { channelReports, emptyResult, laneCount, noteCount } from './records.js';
import { channelTitle } from './instruments.js';
import { VoiceMap } from './voicemap.js';


const $ = (id) => document.getElementById(id);
// ?memory=N limits the converter to N MB (to see how the page fares on a small machine).
const converter = new Converter(Number(new URLSearchParams(location.search).get('memory')) || kLargestMemory);
const player = new Player();
const voiceMap = new VoiceMap($('map'));
const mmlView = new MmlView($('mml'));
const decoder = new TextDecoder();

const state = {
  name: 'song.mid',
  bytes: null, // the open file's bytes
  voices: new Map(), // channel (1 to 16) → start voice count chosen on the page
  omit: new Set(), // channels (1 to 16) left out, once a fit that left them out was edited by hand
  leftOut: new Set(), // channels (1 to 16) the musician leaves out: never written
  kept: new Set(), // channels (1 to 16) the musician keeps: Fit never leaves them out
  keep: new Map(), // channel (1 to 16) → which notes a full channel keeps: 'top' or 'bottom'
  grid: 0, // the --grid taken from the suggestion, 0 for none
  suggestGrid: false, // the next conversion also finds the grid that suits the song (--report)
  pedalIgnored: false, // "give every channel the voices it needs" ticked -h
  pedalCarried: false, // and the song before this one had it ticked so: -h is still on
  result: null, // the last successful conversion
  text: '', // its document as text
  conversions: 0,
  fix: null, // gives every channel the voices it needs
  playhead: 0, // the tick that playing starts from
  fit: null, // the parts that --fit asks for, while the converter chooses the voices
  fitted: null, // the --fit of the conversion in view
  muted: new Set(), // channels (from 1) left out of playback
  solo: new Set(), // when any, the only channels played
  messages: null, // the command line's texts for memory running out and an unreadable file
};

function sizeText(size) {
  if (size < 1024) return count(size, 'byte');
  return size < 1 << 20 ? `${(size / 1024).toFixed(1)} KB` : `${(size / (1 << 20)).toFixed(1)} MB`;
}

// The options in the order the command line shows them.
function options() {
  const words = [...document.querySelectorAll('[data-switch]')]
    .filter((box) => box.checked)
    .flatMap((box) => box.dataset.switch.split(' '));
  const quantize = $('quantize').value;
  if (quantize.trim() !== '') words.push('-q', quantize.trim());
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
function keptVoices(channel) {
  const chosen = state.fit ? state.result?.chosen?.[channel - 1] : 0;
  if (chosen) return chosen;
  const report = state.result ? channelReports(state.result.channels).find((r) => r.channel === channel) : undefined;
  return Math.max(1, Math.min(report?.parts ?? 1, kMostVoices));
}

function shellWord(word) {
  return /^[A-Za-z0-9_.,/=+:@%-]+$/.test(word) ? word : `'${word.replaceAll("'", "'\\''")}'`;
}

function outputName(name) {
  return `${name.replace(/\.(midi?|smf)$/i, '')}.mml`;
}

function showCommandLine() {
  $('command-line').textContent = ['mmlify', ...options(), state.name, outputName(state.name)].map(shellWord).join(' ');
}

// The status line is announced once per change; the running time beside it is not.
let ticking = 0;
function busy(text) {
  const started = performance.now();
  document.querySelector('.spinner').hidden = false;
  clearInterval(ticking);
  $('status-text').textContent = text;
  const show = () => ($('status-time').textContent = `${((performance.now() - started) / 1000).toFixed(1)} s`);
  show();
  ticking = setInterval(show, 100);
}

function idle(text) {
  clearInterval(ticking);
  document.querySelector('.spinner').hidden = true;
  $('status-time').textContent = '';
  $('status-text').textContent = text;
}

// "1 part", "2 parts".
function count(number, one, many = `${one}s`) {
  return `${number} ${number === 1 ? one : many}`;
}

function finish(outcome) {
  state.conversions++;
  document.body.dataset.busy = '0';
  document.body.dataset.outcome = outcome;
  document.body.dataset.conversions = String(state.conversions);
}

// What is wrong with a file the reader rejects, in a musician's words, under the command
// line's own message.
const kReaderHelp = {
  'SMFIO: HeaderChunk Illegal, abort...':
    'This is not a Standard MIDI File: it does not begin with the MThd header that every .mid file starts with.',
  'SMFIO: HeaderChunk Length Illegal, abort...':
    'The MIDI header at the start of the file is damaged or cut short.',
  'SMFIO: HeaderChunk Division Illegal, abort...': 'The file gives no valid timing (ticks per quarter note) in its header.',
  'SMFIO: TrackChunk Illegal, abort...':
    'A track is missing or damaged: where the header promises another track, something else stands.',
  'SMFIO: TrackChunk Truncated, abort...': 'The file is cut short: it ends in the middle of a track.',
  'SMFIO: Running Status Illegal, abort...': 'A track is damaged: it holds bytes that are not MIDI events.',
  'SMFIO: TrackChunk Too Long, abort...':
    'A track runs on for longer than mmlify can count (days of music); the file is most likely damaged.',
};

function clearResult(error) {
  state.result = null;
  state.text = '';
  stopPlaying();
  mmlView.show('');
  $('error').hidden = !error;
  $('error').textContent = error ?? '';
  const help = state.bytes?.length === 0 && kReaderHelp[error] ? 'The file is empty.' : kReaderHelp[error];
  $('error-help').textContent = help ?? '';
  $('error-help').hidden = !help;
  for (const id of ['copy', 'download', 'play', 'zoom', 'whole-song']) $(id).disabled = true;
  $('channels').replaceChildren();
  $('fix').hidden = true;
  $('timing').hidden = true;
  $('map-text').querySelector('tbody').replaceChildren();
  voiceMap.show(emptyResult());
}

async function convert() {
  stopPlaying();
  showCommandLine();
  document.body.dataset.busy = '1';
  const bytes = state.bytes ?? new Uint8Array(0);
  if (state.bytes) busy(`Converting ${state.name} (${sizeText(bytes.length)})…`);
  const started = performance.now();
  // Without a file the options are still checked, as the command line checks them first.
  // --report adds nothing to the document: the page asks for it only to have the grid found.
  const report = state.suggestGrid ? ['--report'] : [];
  state.suggestGrid = false;
  const result = await converter.convert(bytes, ['mmlify', ...options(), ...report, state.name]);
  if (result === null) return; // a newer conversion took its place
  state.messages ??= result.messages;
  const seconds = (performance.now() - started) / 1000;
  $('quantize-message').textContent = '';
  if (result.failure) {
    idle(`${state.name}: not converted.`);
    clearResult(result.failure);
    return finish('error');
  }
  const text = decoder.decode(result.text);
  $('fit-message').textContent = '';
  if (result.status === kStatus.badOption && text.startsWith('error: --fit')) {
    // Too few parts for the song: the command line's message beside the field, and the last
    // conversion (if any) stays in view, with its command line.
    $('fit-message').textContent = text;
    state.fit = state.fitted;
    showCommandLine();
    idle(`${state.name}: not fitted.`);
    if (!state.result) clearResult();
    return finish('options');
  }
  if (result.status === kStatus.badOption) {
    // A bad -q value: the command line's message, beside the field; nothing is converted.
    $('quantize-message').textContent = text;
    state.fit = null;
    showCommandLine();
    idle(state.bytes ? `${state.name}: not converted.` : 'Open a file to begin.');
    clearResult();
    return finish('options');
  }
  if (!state.bytes) {
    idle('Open a file to begin.');
    return finish('options');
  }
  if (result.status === kStatus.rejected) {
    idle(`${state.name}: not a MIDI file mmlify can read.`);
    clearResult(text);
    return finish('rejected');
  }
  state.fitted = state.fit;
  showResult(result, text);
  if (laneCount(result) === 0) {
    idle(`${state.name} (${sizeText(bytes.length)}) converted: it has no notes to write, so the MML holds no part.`);
    return finish('done');
  }
  idle(`${state.name} (${sizeText(bytes.length)}) converted in ${seconds.toFixed(2)} s: ` +
       `${count(laneCount(result), 'part')} written, ${count(noteCount(result), 'note')}.`);
  finish('done');
}

function showResult(result, text) {
  state.result = result;
  state.text = text;
  $('error').hidden = $('error-help').hidden = true;
  mmlView.show(text);
  $('copy').disabled = $('download').disabled = false;
  $('play').disabled = $('zoom').disabled = $('whole-song').disabled = laneCount(result) === 0;
  showChannels(result.channels);
  showTiming(result.grid);
  showFitChart(result);
  showMapText(result);
  voiceMap.show(result);
  zoomToSong();
  voiceMap.home();
}

// A grid of n notes to a whole note, in a musician's words.
const kNoteValues = {
  1: 'whole notes', 2: 'half notes', 3: 'half-note triplets', 4: 'quarter notes', 6: 'quarter-note triplets',
  8: '8th notes', 12: '8th-note triplets', 16: '16th notes', 24: '16th-note triplets', 32: '32nd notes',
  48: '32nd-note triplets', 64: '64th notes', 96: '64th-note triplets',
};

// The shortest plain note value that a move of `ticks` stays within.
function moveText(ticks) {
  for (const [value, name] of [[128, 'a 128th'], [64, 'a 64th'], [32, 'a 32nd'], [16, 'a 16th'], [8, 'an 8th'], [4, 'a quarter']]) {
    if (ticks <= (kTicksPerQuarter * 4) / value) return name;
  }
  return `${ticks} ticks`;
}

// How clean the text's timing is, and, once asked, the grid that suits the song (as the
// grid line of --report says it), with a button that applies it.
function showTiming(grid) {
  const [shortNow, value, moved, largest, lost, shortLeft] = grid;
  $('timing').hidden = false;
  $('timing-text').textContent = state.grid
    ? `On a grid of ${kNoteValues[state.grid] ?? `1/${state.grid} notes`} (--grid ${state.grid}): ` +
      `${count(shortNow, 'length value')} shorter than a 32nd.`
    : `${count(shortNow, 'length value')} shorter than a 32nd note.`;
  $('suggest-grid').textContent = state.grid ? 'Back to the timing as played' : 'Suggest a grid';
  const advice = $('grid-advice');
  advice.replaceChildren();
  if (grid.length < 6) return;
  if (value === 0) {
    advice.textContent = ' No grid suits this song: it is played freely, and every grid would move its notes ' +
      'by more than a quarter of a step, or lose some.';
    return;
  }
  const words = moved === 0
    ? `Tidy the timing to ${kNoteValues[value]}: no note moves`
    : `Tidy the timing to ${kNoteValues[value]}: ${count(moved, 'note')} ${moved === 1 ? 'moves' : 'move'} by at most ${moveText(largest)}`;
  advice.append(` ${words}${lost ? `, ${count(lost, 'note')} lost` : ''}, ${count(shortLeft, 'short length value')} left. `);
  const apply = document.createElement('button');
  apply.className = 'button use';
  apply.id = 'apply-grid';
  apply.textContent = `Use --grid ${value}`;
  apply.addEventListener('click', () => {
    state.grid = value;
    convert();
  });
  advice.append(apply);
}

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
function setZoom(value) {
  $('zoom').value = String(value);
  voiceMap.zoom(pixelsPerTick(value));
}
function zoomToSong() {
  const value = Math.max(0, Math.min(100, zoomValue(voiceMap.zoomForSong())));
  $('zoom').value = String(value);
  voiceMap.zoom(pixelsPerTick(value));
}

// More voices than a sound chip gives one channel: a channel that needs more only because
// of the hold pedal is better served by ignoring the pedal (-h).
const kManyVoices = 8;

function pedalAsksTooMuch(report) {
  return report.needsWithoutPedal < report.needs && report.needs > kManyVoices;
}

function showChannels(channels) {
  const reports = channelReports(channels);
  const rows = reports.map((report) => channelRow(report, state.result?.names?.[report.channel - 1] ?? ''));
  $('channels').replaceChildren(...rows);

  // One click gives every channel what it needs; the total is what a sound chip must play.
  // Channels that set their own voice count (controller 55) keep it: the page can't change it.
  const written = reports.reduce((sum, report) => sum + report.parts, 0);
  const cutting = reports.filter((report) => report.cut > 0 && !report.steered);
  const ignorePedal = cutting.some(pedalAsksTooMuch);
  const voicesOf = (report) => Math.max(1, Math.min(ignorePedal ? report.needsWithoutPedal : report.needs, kMostVoices));
  const after = reports.reduce((sum, report) => sum + (report.steered ? report.parts : voicesOf(report)), 0);
  $('fix').hidden = reports.length === 0;
  $('fix-all').hidden = cutting.length === 0;
  const steeredCuts = reports.some((report) => report.cut > 0 && report.steered);
  const left = reports.filter((report) => report.omitted);
  const leftOut = left.length
    ? ` Left out: ${left.map((report) => `channel ${report.channel}`).join(', ')} ` +
      `(${count(left.reduce((sum, report) => sum + report.notes, 0), 'note')}).`
    : '';
  $('parts-total').textContent = (cutting.length
    ? `The song writes ${count(written, 'part')} now. ` +
      `${ignorePedal ? 'Ignoring the hold pedal and giving' : 'Giving'} every channel the voices it needs keeps ` +
      `every note in ${count(after, 'part')}: what a sound chip must play at once.`
    : `The song writes ${count(written, 'part')}; ` +
      (steeredCuts ? 'the channels that cut notes set their own voice counts (controller 55).' : 'no note is cut.')) +
    leftOut;
  if (state.pedalCarried && document.querySelector('[data-switch="-h"]').checked) {
    $('parts-total').textContent += ' The hold pedal is still ignored (-h), as it was ticked for the song before.';
  }
  if (ignorePedal) {
    $('parts-total').textContent += ' It ignores the hold pedal (-h) for that, which stays on for the songs you open next until you untick it.';
  }
  state.fix = () => {
    state.fit = null;
    state.omit.clear();
    if (ignorePedal) document.querySelector('[data-switch="-h"]').checked = true;
    state.pedalIgnored = ignorePedal;
    for (const report of reports) {
      if (report.steered) continue;
      if (report.cut > 0 || state.voices.has(report.channel)) state.voices.set(report.channel, voicesOf(report));
    }
    convert();
  };
}

function channelRow({ channel, parts, notes, cut, needs, steered, needsWithoutPedal, dropped, shortened, program, omitted }, trackName) {
  const row = document.createElement('div');
  row.className = omitted ? 'channel omitted' : 'channel';
  row.dataset.channel = String(channel);
  const add = (parent, tag, className, text) => {
    const element = document.createElement(tag);
    if (className) element.className = className;
    if (text !== undefined) element.textContent = text;
    parent.append(element);
    return element;
  };
  const [title, ...about] = channelTitle(channel, program, trackName).split(' · ');
  const name = add(row, 'span', 'name', title);
  if (about.length) add(name, 'span', 'instrument', ` · ${about.join(' · ')}`);
  add(row, 'span', 'counts', omitted ? `left out · ${count(notes, 'note')}` : `${count(parts, 'part')} · ${count(notes, 'note')}`);
  add(row, 'span', cut ? 'cut' : 'cut none',
      cut ? `${cut} cut: ${dropped} dropped, ${shortened} shortened` : '0 cut');
  const label = add(row, 'label', 'voices', 'voices ');
  const input = document.createElement('input');
  Object.assign(input, { type: 'text', inputMode: 'numeric', size: 4, placeholder: '1', autocomplete: 'off' });
  input.setAttribute('aria-label', `voices of channel ${channel}`);
  const chosenByFit = state.fit ? state.result?.chosen?.[channel - 1] : 0;
  input.value = state.voices.has(channel) ? String(state.voices.get(channel)) : chosenByFit ? String(chosenByFit) : '';
  label.append(input);
  const message = add(row, 'span', 'voices-message');
  message.setAttribute('role', 'alert');
  input.addEventListener('change', () => setVoices(channel, input.value, message));
  const chosen = state.voices.get(channel);
  if (chosen !== undefined && chosen > needs && !steered) {
    const empty = parts - Math.max(needs, 1);
    message.textContent = `${count(needs, 'voice')} ${needs === 1 ? 'cuts' : 'cut'} nothing here: ` +
      (empty > 0
        ? `the other ${count(empty, 'part')} ${empty === 1 ? 'comes' : 'come'} out empty.`
        : 'the other voices stay silent and are not written.');
  }
  add(row, 'span', 'needs', `needs ${needs}`);
  row.append(channelChoices(channel, program));
  const toggles = add(row, 'span', 'toggles');
  for (const [kind, set] of [['mute', state.muted], ['solo', state.solo]]) {
    const toggle = add(toggles, 'button', `button toggle ${kind}`, kind);
    toggle.setAttribute('aria-pressed', String(set.has(channel)));
    toggle.setAttribute('aria-label', `${kind} channel ${channel} in playback`);
    toggle.addEventListener('click', () => {
      if (set.has(channel)) set.delete(channel);
      else set.add(channel);
      toggle.setAttribute('aria-pressed', String(set.has(channel)));
      setAudible();
    });
  }
  if (steered) {
    add(row, 'span', 'steered', 'steered: the file sets its own voice count with controller 55, which overrides the voices here');
  }
  if (cut === 0 || steered) return row;

  const advice = add(row, 'p', 'advice');
  const offer = (text, act) => {
    const button = add(advice, 'button', 'button use', text);
    button.addEventListener('click', act);
    return button;
  };
  const pedal = needsWithoutPedal !== needs;
  if (needs <= kMostVoices) {
    advice.append(`${count(needs, 'voice')} would keep every note of channel ${channel}.`);
    offer(`Give channel ${channel} ${count(needs, 'voice')}`, () => setVoices(channel, String(needs)));
  } else {
    advice.append(`Channel ${channel} would need ${needs} voices to keep every note, more than the ${kMostVoices} a channel can have.`);
  }
  if (pedal) {
    advice.append(` The hold pedal keeps its notes sounding after their keys are released${needs > kMostVoices ? '' : ' (that is why it needs so many)'}; ignoring the pedal, ${count(needsWithoutPedal, 'voice')} would do.`);
    if (needsWithoutPedal <= kMostVoices) {
      offer(`Ignore the hold pedal (-h): needs ${needsWithoutPedal}`, () => {
        document.querySelector('[data-switch="-h"]').checked = true;
        state.voices.set(channel, needsWithoutPedal);
        convert();
      }).setAttribute('aria-label', `Ignore the hold pedal (-h) and give channel ${channel} ${count(needsWithoutPedal, 'voice')}`);
    }
  }
  if (needs > kMostVoices && (!pedal || needsWithoutPedal > kMostVoices)) {
    offer(`Give channel ${channel} the most: ${kMostVoices} voices`, () => setVoices(channel, String(kMostVoices)));
  }
  return row;
}

// General MIDI programs 33 to 40 are the basses; channel 10 plays the drums, whose kick and
// snare are the lowest notes.
function suggestsBottom(channel, program) {
  return channel === 10 || (program >= 32 && program <= 39);
}

// Whether Fit may leave the channel out, and which notes it keeps when it holds more than its
// voices; a suggestion is only a button until the musician takes it.
function channelChoices(channel, program) {
  const choices = document.createElement('span');
  choices.className = 'choices';
  const select = (label, options, value, onChange) => {
    const wrapper = document.createElement('label');
    wrapper.append(`${label} `);
    const element = document.createElement('select');
    element.setAttribute('aria-label', `${label} (channel ${channel})`);
    for (const [optionValue, text] of options) element.append(new Option(text, optionValue, false, optionValue === value));
    element.addEventListener('change', () => onChange(element.value));
    wrapper.append(element);
    choices.append(wrapper);
    return element;
  };
  const place = state.leftOut.has(channel) ? 'out' : state.kept.has(channel) ? 'keep' : 'auto';
  select('in the song', [['auto', 'Fit decides'], ['keep', 'always'], ['out', 'left out']], place, (value) => {
    state.leftOut.delete(channel);
    state.kept.delete(channel);
    if (value === 'out') state.leftOut.add(channel);
    if (value === 'keep') state.kept.add(channel);
    convert();
  }).className = 'place';
  const rule = state.keep.get(channel) ?? 'newest';
  select('keeps', [['newest', 'the newest notes'], ['top', 'the top line'], ['bottom', 'the bottom line']],
    rule, (value) => {
      if (value === 'newest') state.keep.delete(channel);
      else state.keep.set(channel, value);
      convert();
    }).className = 'rule';
  if (rule === 'newest' && suggestsBottom(channel, program)) {
    const button = document.createElement('button');
    button.className = 'button use suggestion';
    button.textContent = channel === 10 ? 'Keep kick and snare: bottom line' : 'Keep the bass line: bottom line';
    button.setAttribute('aria-label', `${button.textContent} of channel ${channel} (--keep ${channel}=bottom)`);
    button.addEventListener('click', () => {
      state.keep.set(channel, 'bottom');
      convert();
    });
    choices.append(button);
  }
  return choices;
}

function setVoices(channel, value, message) {
  const text = value.trim();
  // Once a count is set by hand, the fit's choice becomes the --voices list it stands for.
  if (state.fit && state.result?.chosen) {
    state.result.chosen.forEach((voices, index) => voices && !state.voices.has(index + 1) && state.voices.set(index + 1, voices));
    for (const report of channelReports(state.result.channels)) if (report.omitted) state.omit.add(report.channel);
    state.fit = null;
  }
  if (text === '') {
    state.voices.delete(channel);
  } else if (/^\d+$/.test(text) && Number(text) <= kMostVoices) {
    state.voices.set(channel, Number(text));
  } else {
    if (message) {
      message.textContent = `"${value}" is not a voice count: give a whole number from 0 to ${kMostVoices} ` +
        '(0 counts as 1), or leave the field empty for the file\'s own count.';
    }
    return;
  }
  convert();
}

// Notes kept against the number of parts, from the fewest parts to every channel's needs,
// with the budget fitted to marked; a click on a point fits to it.
function showFitChart(result) {
  const points = records.fitCurve(result);
  $('fit-chart').hidden = points.length === 0;
  const svg = $('fit-chart').querySelector('svg');
  if (!points.length) return svg.replaceChildren();
  const notes = channelReports(result.channels).reduce((sum, report) => sum + report.notes, 0);
  const kept = points.map(([parts, cut]) => [parts, notes - cut]);
  const [width, height, pad] = [320, 120, 18];
  const lowest = kept[0][0];
  const span = Math.max(1, kept[kept.length - 1][0] - lowest);
  const x = (parts) => pad + ((parts - lowest) / span) * (width - 2 * pad);
  const y = (keep) => height - pad - (notes ? keep / notes : 0) * (height - 2 * pad);
  const make = (tag, attributes, text) => {
    const element = document.createElementNS('http://www.w3.org/2000/svg', tag);
    for (const [name, value] of Object.entries(attributes)) element.setAttribute(name, String(value));
    if (text !== undefined) element.textContent = text;
    return element;
  };
  const children = [make('polyline', { class: 'line', points: kept.map(([p, k]) => `${x(p)},${y(k)}`).join(' ') })];
  for (const [parts, keep] of kept) {
    const point = make('circle', { class: parts === state.fit ? 'point chosen' : 'point', cx: x(parts), cy: y(keep), r: 3.5 });
    point.dataset.parts = String(parts);
    point.dataset.kept = String(keep);
    point.append(make('title', {}, `${count(parts, 'part')}: ${keep} of ${count(notes, 'note')} kept`));
    point.setAttribute('tabindex', '0');
    point.setAttribute('role', 'button');
    point.setAttribute('aria-label', `fit to ${count(parts, 'part')}: ${keep} of ${count(notes, 'note')} kept`);
    point.addEventListener('click', () => fitTo(String(parts)));
    point.addEventListener('keydown', (event) => {
      if (event.key === 'Enter' || event.key === ' ') fitTo(String(parts));
    });
    children.push(point);
  }
  children.push(make('text', { x: pad, y: height - 4 }, count(lowest, 'part')));
  children.push(make('text', { x: width - pad, y: height - 4, 'text-anchor': 'end' }, count(kept[kept.length - 1][0], 'part')));
  children.push(make('text', { x: 2, y: 10 }, `${notes} notes`));
  svg.replaceChildren(...children);
  svg.setAttribute('aria-label', `Notes kept against parts: ${kept.map(([p, k]) => `${p} parts ${k}`).join(', ')} (of ${notes})`);
}

// The map as text, for screen readers and keyboards: a row for every written part.
function showMapText(result) {
  const rows = [];
  for (let lane = 0; lane < laneCount(result); lane++) {
    const first = records.laneFirstNote(result, lane);
    const notes = records.laneNoteCount(result, lane);
    const cut = records.laneCut(result, lane);
    const dropped = records.laneDropped(result, lane);
    let low = Infinity;
    let high = -Infinity;
    for (let note = first; note < first + notes; note++) {
      low = Math.min(low, records.notePitch(result, note));
      high = Math.max(high, records.notePitch(result, note));
    }
    const row = document.createElement('tr');
    const channel = records.laneChannel(result, lane) + 1;
    const part = records.lanePart(result, lane) + 1;
    for (const cell of [channel, part, notes, cut, dropped, notes ? noteName(low) : '', notes ? noteName(high) : '']) {
      const td = document.createElement('td');
      td.textContent = String(cell);
      row.append(td);
    }
    const td = document.createElement('td');
    const show = document.createElement('button');
    show.className = 'link';
    show.textContent = 'show';
    show.setAttribute('aria-label', `show channel ${channel} part ${part} in the MML`);
    const heading = records.laneHeading(result, lane);
    show.addEventListener('click', () => showPart(heading));
    td.append(show);
    row.append(td);
    rows.push(row);
  }
  $('map-text').querySelector('tbody').replaceChildren(...rows);
}

// Brings the MML panel on screen with the part's heading at the top of its view.
function showPart(heading) {
  mmlView.reveal(heading); // MML is ASCII: the heading's byte offset is its place in the text
  $('mml-panel').scrollIntoView({ block: 'nearest' });
  $('mml').focus({ preventScroll: true });
}

async function open(file) {
  state.name = file.name || 'song.mid';
  state.voices.clear();
  state.omit.clear();
  // A new song opens as the command line converts it; only the switches stay.
  state.leftOut.clear();
  state.kept.clear();
  state.keep.clear();
  state.grid = 0;
  state.pedalCarried = state.pedalIgnored && document.querySelector('[data-switch="-h"]').checked;
  state.pedalIgnored = false;
  state.muted.clear();
  state.solo.clear();
  state.fit = null;
  $('file-name').textContent = `${state.name} (${sizeText(file.size)})`;
  busy(`Reading ${state.name} (${sizeText(file.size)})…`);
  try {
    state.bytes = new Uint8Array(await file.arrayBuffer());
  } catch (error) {
    state.bytes = null;
    idle(`${state.name} can't be read: ${error.message}`);
    clearResult(state.messages?.read ?? error.message);
    return finish('error');
  }
  convert();
}

$('file').addEventListener('change', () => {
  if ($('file').files.length) open($('file').files[0]);
  $('file').value = '';
});
for (const button of document.querySelectorAll('[data-example]')) {
  button.addEventListener('click', async () => {
    const name = `${button.dataset.example}.mid`;
    // The page in one file carries the examples inside it.
    const carried = globalThis.mmlifyExamples?.[name];
    const bytes = carried
      ? Uint8Array.from(atob(carried), (c) => c.charCodeAt(0))
      : await (await fetch(`examples/${name}`)).arrayBuffer();
    const wanted = (button.dataset.switches ?? '').split(' ');
    for (const box of document.querySelectorAll('[data-switch]')) box.checked = wanted.includes(box.dataset.switch);
    open(new File([bytes], name));
  });
}
for (const box of document.querySelectorAll('[data-switch]')) {
  box.addEventListener('change', () => {
    if (box.dataset.switch === '-h') state.pedalCarried = state.pedalIgnored = false;
    convert();
  });
}
// -q is judged once the value is complete: on Enter or on leaving the field.
$('quantize').addEventListener('change', convert);
$('zoom').addEventListener('input', () => voiceMap.zoom(pixelsPerTick(Number($('zoom').value))));
$('whole-song').addEventListener('click', () => {
  zoomToSong();
  voiceMap.home();
});
// Fit: the converter chooses the voices (--fit N); the channels' fields show its choice.
function fitTo(text) {
  const parts = text.trim();
  if (!/^\d+$/.test(parts) || Number(parts) < 1 || Number(parts) > kMostFitParts) {
    $('fit-message').textContent = `"${text}" is not a number of parts: give a whole number from 1 to ${kMostFitParts}.`;
    return;
  }
  $('fit-parts').value = parts;
  state.fit = Number(parts);
  state.voices.clear();
  state.omit.clear();
  convert();
}
$('fit').addEventListener('click', () => fitTo($('fit-parts').value));
$('fit-parts').addEventListener('keydown', (event) => {
  if (event.key === 'Enter') fitTo($('fit-parts').value);
});
$('fix-all').addEventListener('click', () => state.fix?.());
$('suggest-grid').addEventListener('click', () => {
  if (state.grid) {
    state.grid = 0;
  } else {
    state.suggestGrid = true;
  }
  convert();
});
voiceMap.onLaneClick = showPart;

$('copy').addEventListener('click', async () => {
  await navigator.clipboard.writeText(state.text);
  $('copy').textContent = 'Copied';
  setTimeout(() => ($('copy').textContent = 'Copy'), 1200);
});
$('download').addEventListener('click', () => {
  const link = document.createElement('a');
  link.href = URL.createObjectURL(new Blob([state.result.text], { type: 'text/plain' }));
  link.download = outputName(state.name);
  link.click();
  setTimeout(() => URL.revokeObjectURL(link.href), 1000);
});
// Playback: play and pause at the playhead, which a click on the ruler moves; the muted
// and soloed channels are left out. Any new conversion stops it and puts the playhead back.
function audible(channel) {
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
function stopPlaying() {
  pausePlaying();
  state.playhead = 0;
  voiceMap.playhead(null);
  showElapsed();
}
$('play').addEventListener('click', () => (player.playing ? pausePlaying() : startPlaying()));
player.onEnd = () => stopPlaying();
voiceMap.onRulerClick = (tick) => {
  state.playhead = tick;
  voiceMap.playhead(tick);
  if (player.playing) startPlaying();
  else showElapsed();
};
// Muting or soloing while playing goes on from the same place with the new channels.
function setAudible() {
  if (player.playing) {
    state.playhead = player.tick;
    startPlaying();
  }
}

// A file dropped anywhere on the page is opened; nothing is ever sent anywhere.
let dragDepth = 0;
document.addEventListener('dragenter', (event) => {
  event.preventDefault();
  if (++dragDepth === 1) $('drop-overlay').hidden = false;
});
document.addEventListener('dragleave', () => {
  if (--dragDepth === 0) $('drop-overlay').hidden = true;
});
document.addEventListener('dragover', (event) => event.preventDefault());
document.addEventListener('drop', (event) => {
  event.preventDefault();
  dragDepth = 0;
  $('drop-overlay').hidden = true;
  if (event.dataTransfer.files.length) open(event.dataTransfer.files[0]);
});

// For the browser tests: the whole text of the MML view, the preview rendered offline,
// and what the map drew.
window.mmlifyPage = {
  get mml() {
    return mmlView.text;
  },
  renderPreview: (sampleRate, options) => renderPreview(state.result, sampleRate, { ...options, audible }),
  get playhead() {
    return player.playing ? player.tick : state.playhead;
  },
  get drawn() {
    return voiceMap.drawn;
  },
};

document.body.dataset.conversions = '0';
convert(); // checks the options and readies the converter before the first file
