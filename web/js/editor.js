// The MML workbench: the document in view becomes an editor with line numbers; a moment after
// the last key the worker reads the text back, and the map, its table and Play follow the
// text as read. A text that is not MML is marked at its line with the reader's message, and
// the last good reading stays meanwhile. Download MIDI gives the file the text plays as.
import { outputName } from './commandline.js';
import { $, actions, converter, mmlView, state } from './page.js';
import { showElapsed, stopPlaying } from './playback.js';

// Longer documents are not edited whole: a text area would answer each key too slowly.
const kLongestEdited = 4 << 20;
const kQuiet = 250; // ms after the last key before the text is read
const encoder = new TextEncoder();

const editor = $('mml-edit');
const gutter = document.querySelector('#editor .gutter');
const mark = document.querySelector('#editor .error-mark');
let lines = 0;
let reading = 0; // the timer of the next reading
let good = true; // whether the text as it stands reads as MML

function status(text) {
  $('edit-status').textContent = text;
}

// The line numbers beside the text, redrawn only when the count of lines changes.
function number() {
  let count = 1;
  for (let at = editor.value.indexOf('\n'); at !== -1; at = editor.value.indexOf('\n', at + 1)) count++;
  if (count === lines) return;
  lines = count;
  gutter.textContent = Array.from({ length: count }, (_, i) => i + 1).join('\n');
}

function follow() {
  gutter.style.transform = `translateY(${-editor.scrollTop}px)`;
  mark.style.transform = `translateY(${-editor.scrollTop}px)`;
}

function setGood(isGood, why = '') {
  good = isGood;
  $('download-midi').disabled = !isGood;
  $('download-midi').title = isGood ? '' : why;
  mark.hidden = isGood;
}

// Reads the text as it stands; the map, its table and Play follow a good reading.
async function readBack() {
  const text = editor.value;
  const result = await converter.read(encoder.encode(text));
  if (result === null || text !== editor.value) return; // a later key will read again
  document.body.dataset.reads = String(Number(document.body.dataset.reads ?? 0) + 1);
  if (result.failure) return status(result.failure);
  if (result.status !== 0) {
    const message = new TextDecoder().decode(result.text);
    status(message);
    const lineHeight = parseFloat(getComputedStyle(editor).lineHeight);
    mark.style.top = `${(result.errorLine - 1) * lineHeight + parseFloat(getComputedStyle(editor).paddingTop)}px`;
    follow();
    setGood(false, `The text is not MML yet: ${message}`);
    return;
  }
  setGood(true);
  stopPlaying();
  state.result = result;
  actions.showMap(result);
  showElapsed();
  status('Edited: the map and Play follow your text. The marks of cut notes belong to the conversion, so they are hidden.');
}

function edited() {
  state.text = editor.value;
  number();
  clearTimeout(reading);
  reading = setTimeout(readBack, kQuiet);
}

function startEditing() {
  if (state.text.length > kLongestEdited) {
    status(`This MML is ${(state.text.length / (1 << 20)).toFixed(1)} MB: too long to edit whole here. Download it and edit it in a text editor.`);
    return;
  }
  state.converted = { result: state.result, text: state.text };
  editor.value = state.text;
  lines = 0;
  number();
  setGood(true);
  $('mml').hidden = true;
  $('editor').hidden = false;
  // While editing, the way back stands where Edit was.
  $('edit').hidden = true;
  $('back-to-converted').hidden = false;
  status('Edit the MML: the map and Play follow the text a moment after you stop typing.');
  editor.focus();
}

// Leaves the editor for a new conversion: true when nothing edited is lost, or the musician
// agrees to lose it.
export function leaveEditing() {
  if (state.converted && state.text !== state.converted.text &&
      !window.confirm('A new conversion replaces the MML you edited. Convert anyway?')) {
    return false;
  }
  stopEditing();
  return true;
}

function stopEditing() {
  clearTimeout(reading);
  state.converted = null;
  $('editor').hidden = true;
  $('mml').hidden = false;
  $('back-to-converted').hidden = true;
  $('edit').hidden = false;
  setGood(true);
  status('');
}

$('edit').addEventListener('click', startEditing);
editor.addEventListener('input', edited);
editor.addEventListener('scroll', follow);
$('back-to-converted').addEventListener('click', () => {
  const { result, text } = state.converted;
  stopPlaying();
  state.result = result;
  state.text = text;
  mmlView.show(text);
  actions.showMap(result);
  showElapsed();
  stopEditing();
  $('edit').focus();
});
$('download-midi').addEventListener('click', async () => {
  const result = await converter.read(encoder.encode(state.text), { midi: true });
  if (!result || result.status !== 0) return;
  const link = document.createElement('a');
  link.href = URL.createObjectURL(new Blob([result.midi], { type: 'audio/midi' }));
  link.download = outputName(state.name).replace(/\.mml$/, '.from-mml.mid');
  link.click();
  setTimeout(() => URL.revokeObjectURL(link.href), 1000);
});
