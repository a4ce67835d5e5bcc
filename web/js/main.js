// The page's glue: a file and the switches go to the converter; its result goes to the MML
// view, the channels' voice controls, the voice map and the preview.
import { Converter } from './converter.js';
import { kLargestMemory } from './engine.js';
import { kTicksPerQuarter } from './notes.js';
import { MmlView } from './mmlview.js';
import { Player, renderPreview } from './preview.js';
import { channelReports, emptyMap, laneCount, noteCount } from './records.js';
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
  result: null, // the last successful conversion
  text: '', // its document as text
  conversions: 0,
};

function megabytes(size) {
  return size < 1 << 20 ? `${(size / 1024).toFixed(1)} KB` : `${(size / (1 << 20)).toFixed(1)} MB`;
}

// The options in the order the command line shows them.
function options() {
  const words = [...document.querySelectorAll('[data-switch]')].filter((box) => box.checked).map((box) => box.dataset.switch);
  const quantize = $('quantize').value;
  if (quantize !== '') words.push('-q', quantize);
  if (state.voices.size) {
    const pairs = [...state.voices].sort((a, b) => a[0] - b[0]).map(([channel, count]) => `${channel}=${count}`);
    words.push('--voices', pairs.join(','));
  }
  return words;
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

let ticking = 0;
function busy(text) {
  const started = performance.now();
  document.querySelector('.spinner').hidden = false;
  clearInterval(ticking);
  const show = () => ($('status-text').textContent = `${text} ${((performance.now() - started) / 1000).toFixed(1)} s`);
  show();
  ticking = setInterval(show, 100);
}

function idle(text) {
  clearInterval(ticking);
  document.querySelector('.spinner').hidden = true;
  $('status-text').textContent = text;
}

function finish(outcome) {
  state.conversions++;
  document.body.dataset.busy = '0';
  document.body.dataset.outcome = outcome;
  document.body.dataset.conversions = String(state.conversions);
}

function clearResult(error) {
  state.result = null;
  state.text = '';
  player.stop();
  mmlView.show('');
  $('error').hidden = !error;
  $('error').textContent = error ?? '';
  for (const id of ['copy', 'download', 'play', 'zoom']) $(id).disabled = true;
  $('play').textContent = 'Play';
  $('channels').replaceChildren();
  voiceMap.show(emptyMap());
}

async function convert() {
  showCommandLine();
  document.body.dataset.busy = '1';
  const bytes = state.bytes ?? new Uint8Array(0);
  if (state.bytes) busy(`Converting ${state.name} (${megabytes(bytes.length)})…`);
  const started = performance.now();
  // Without a file the options are still checked, as the command line checks them first.
  const result = await converter.convert(bytes, ['mmlify', ...options(), state.name]);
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
  if (result.status === 255) {
    // A bad -q value: the command line's message, beside the field; nothing is converted.
    $('quantize-message').textContent = text;
    idle(state.bytes ? `${state.name}: not converted.` : 'Open a file to begin.');
    clearResult();
    return finish('options');
  }
  if (!state.bytes) {
    idle('Open a file to begin.');
    return finish('options');
  }
  if (result.status === 1) {
    idle(`${state.name}: not a MIDI file mmlify can read.`);
    clearResult(text);
    return finish('rejected');
  }
  showResult(result, text);
  idle(`${state.name} (${megabytes(bytes.length)}) converted in ${seconds.toFixed(2)} s: ` +
       `${laneCount(result)} parts written, ${noteCount(result)} notes.`);
  finish('done');
}

function showResult(result, text) {
  state.result = result;
  state.text = text;
  $('error').hidden = true;
  mmlView.show(text);
  $('copy').disabled = $('download').disabled = false;
  $('play').disabled = $('zoom').disabled = laneCount(result) === 0;
  showChannels(result.channels);
  voiceMap.show(result);
  setZoom(Math.max(0, Math.min(100, zoomValue(voiceMap.fittingZoom()))));
  voiceMap.home();
}

// The zoom slider runs from 2 to 400 pixels a quarter note on a log scale.
function pixelsPerTick(value) {
  return (2 * 200 ** (value / 100)) / kTicksPerQuarter;
}
function zoomValue(perTick) {
  return Math.round((100 * Math.log((perTick * kTicksPerQuarter) / 2)) / Math.log(200));
}
function setZoom(value) {
  $('zoom').value = String(value);
  voiceMap.zoom(pixelsPerTick(value));
}

function showChannels(records) {
  const rows = [];
  for (const { channel, parts, notes, cut, needs, steered } of channelReports(records)) {
    const row = document.createElement('div');
    row.className = 'channel';
    row.dataset.channel = String(channel);
    const add = (tag, className, text) => {
      const element = document.createElement(tag);
      if (className) element.className = className;
      if (text !== undefined) element.textContent = text;
      row.append(element);
      return element;
    };
    add('span', 'name', `Channel ${channel}`);
    add('span', 'counts', `${parts} ${parts === 1 ? 'part' : 'parts'} · ${notes} ${notes === 1 ? 'note' : 'notes'}`);
    add('span', cut ? 'cut' : 'cut none', `${cut} cut`);
    const label = add('label', 'voices', 'voices ');
    const input = document.createElement('input');
    Object.assign(input, { type: 'number', min: '0', max: '255', step: '1', placeholder: '1' });
    input.setAttribute('aria-label', `voices of channel ${channel}`);
    input.value = state.voices.has(channel) ? String(state.voices.get(channel)) : '';
    input.addEventListener('change', () => setVoices(channel, input.value));
    label.append(input);
    add('span', 'needs', `needs ${needs}`);
    const use = add('button', 'button use', `use ${needs}`);
    use.disabled = state.voices.get(channel) === needs;
    use.addEventListener('click', () => setVoices(channel, String(needs)));
    if (steered) add('span', 'steered', 'steered: the file sets its own voice count with controller 55');
    if (cut) add('span', 'hint', `raise controller 55 to give channel ${channel} more voices, or set its voices here`);
    rows.push(row);
  }
  $('channels').replaceChildren(...rows);
}

function setVoices(channel, value) {
  if (value.trim() === '') state.voices.delete(channel);
  else if (/^\d+$/.test(value.trim()) && Number(value) <= 255) state.voices.set(channel, Number(value));
  else return showChannels(state.result?.channels ?? new Uint32Array(0)); // put back what holds
  convert();
}

async function open(file) {
  state.name = file.name || 'song.mid';
  state.voices.clear();
  $('file-name').textContent = `${state.name} (${megabytes(file.size)})`;
  busy(`Reading ${state.name} (${megabytes(file.size)})…`);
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
for (const box of document.querySelectorAll('[data-switch]')) box.addEventListener('change', convert);
$('quantize').addEventListener('input', convert);
$('zoom').addEventListener('input', () => voiceMap.zoom(pixelsPerTick(Number($('zoom').value))));
voiceMap.onLaneClick = (heading) => mmlView.reveal(heading); // MML is ASCII: bytes are characters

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
$('play').addEventListener('click', () => {
  if (player.playing) {
    player.stop();
    $('play').textContent = 'Play';
  } else if (state.result) {
    player.play(state.result);
    $('play').textContent = 'Stop';
  }
});
player.onEnd = () => ($('play').textContent = 'Play');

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
  renderPreview: (sampleRate) => renderPreview(state.result, sampleRate),
  get drawn() {
    return voiceMap.drawn;
  },
};

document.body.dataset.conversions = '0';
convert(); // checks the options and readies the converter before the first file
