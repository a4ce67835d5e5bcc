// The MML workbench: the document in view becomes an editor with line numbers; a moment after
// the last key the worker reads the text back, and the map, its table and Play follow the
// text as read. A text that is not MML is marked at its line with the reader's message, and
// the last good reading stays meanwhile. Download MIDI gives the file the text plays as.
// A long document is edited one part at a time (parts.js): the editor holds the block of
// the part chosen on the map or in the list, and each reading reads the whole document with
// the changed blocks spliced in by the worker.
import { outputName } from './commandline.js';
import { kStatus } from './constants.js';
import { onceAFrame } from './frames.js';
import { $, actions, converter, mmlView, sizeText, state } from './page.js';
import { PartEdits, lineEnds } from './parts.js';
import { showElapsed, stopPlaying } from './playback.js';
import { laneChannel, laneCount, laneHeading, lanePart } from './records.js';

// Longer documents are edited one part at a time: a text area answers each key in a time
// that grows with its text. ?longest-edit=N sets the limit to N characters, so that the
// page's tests make a small document long.
const kLongestEdited = Number(new URLSearchParams(location.search).get('longest-edit')) || 4 << 20;
const kQuiet = 250; // ms after the last key before the text is read
const encoder = new TextEncoder();
const decoder = new TextDecoder();

const editor = $('mml-edit');
const gutter = document.querySelector('#editor .gutter');
const numbers = document.createElement('span'); // the numbers of the lines in view
gutter.replaceChildren(numbers);
const mark = document.querySelector('#editor .error-mark');
const choice = $('edit-part-choice');
let reading = 0; // the timer of the next reading
let good = true; // whether the text as it stands reads as MML

// The editor's lines: the first one's number in the whole document, and how many.
let firstLine = 1;
let lineCount = 1;
let recount = false; // an edit the count can't follow: count again before drawing
let collapsed = true; // no text was selected when the last edit began

// Edited one part at a time: the blocks, each part's name, the block in the editor, and the
// number under which the worker holds the document as converted.
let parts = null;
let names = [];
let current = -1; // none yet
let held = 0;
let generation = 0; // counts the edits and the parts chosen, so that a late reading is known

function status(text) {
  $('edit-status').textContent = text;
}

const lineHeight = () => parseFloat(getComputedStyle(editor).lineHeight);

// The line numbers of the lines in view only, so that a key costs the same however long the
// text is; the gutter has a fixed size, so its numbers never move the text area's layout.
function countLines() {
  if (recount) lineCount = lineEnds(editor.value) + 1;
  recount = false;
  return lineCount;
}

function drawGutter() {
  countLines();
  const height = lineHeight();
  const top = Math.floor(editor.scrollTop / height);
  const last = Math.min(lineCount, top + Math.ceil(editor.clientHeight / height) + 1);
  const shown = [];
  for (let row = top; row < last; row++) shown.push(firstLine + row);
  // Only what changed is set: the text area is laid out again after every change beside it,
  // which in a long text costs more than the key itself.
  const text = shown.join('\n');
  if (numbers.textContent !== text) numbers.textContent = text;
  setTransform(numbers, `translateY(${top * height - editor.scrollTop}px)`);
  setTransform(mark, `translateY(${-editor.scrollTop}px)`);
}

function setTransform(element, transform) {
  if (element.style.transform !== transform) element.style.transform = transform;
}
const redrawGutter = onceAFrame(drawGutter);

// Numbers the editor's text afresh from line `first` of the whole document.
function numberFrom(first) {
  firstLine = first;
  lineCount = lineEnds(editor.value) + 1;
  recount = false;
  gutter.style.width = `calc(${String(first + lineCount + 1000).length}ch + 12px)`;
  drawGutter();
}

function setGood(isGood, why = '') {
  good = isGood;
  $('download-midi').disabled = !isGood;
  $('download-midi').title = isGood ? '' : why;
  mark.hidden = isGood;
}

const thousands = (number) => number.toLocaleString('en-US');

// "lines 1,204 to 1,530 of the whole MML": the row after the block's last line end is the
// next heading's line.
function linesText() {
  const last = firstLine + countLines() - (editor.value.endsWith('\n') ? 2 : 1);
  return `lines ${thousands(firstLine)} to ${thousands(last)} of the whole MML`;
}

// The readings and the MIDI downloads run one after another, each to its end: a reading of
// a long document takes seconds, and one cut short would drop the document the worker holds.
let queue = Promise.resolve();
let queued = false;
function enqueue(job) {
  queue = queue.catch(() => {}).then(job);
  return queue;
}

// Reads the text as it stands (with `midi`, also its MIDI file): the whole text, or the
// changed parts spliced into the document the worker holds, which it is sent when it lacks it.
async function readText({ midi = false } = {}) {
  if (!parts) return converter.read(encoder.encode(state.text), { midi });
  parts.set(current, editor.value);
  const { bytes, splices } = parts.splices();
  const ask = (document) => converter.read(bytes, { midi, splice: { number: held, splices, document } });
  let result = await ask(undefined);
  if (result?.status === kStatus.notHeld) result = await ask(state.converted.result.text);
  if (result) result.splices = splices; // where the map's headings stand
  return result;
}

function showError(result) {
  const message = decoder.decode(result.text);
  setGood(false, `The text is not MML yet: ${message}`);
  const row = result.errorLine - firstLine;
  if (!parts || (row >= 0 && row < countLines())) {
    mark.style.top = `${row * lineHeight() + parseFloat(getComputedStyle(editor).paddingTop)}px`;
    drawGutter();
    status(message);
    return;
  }
  // Another part than the one in the editor: its own, or a part this one now clashes with.
  mark.hidden = true;
  const block = parts ? parts.blockAtLine(result.errorLine) : -1;
  status(`${message}. That line is ${block < 0 ? 'above the first part' : `in ${names[block]}`}, not in the part you are editing.`);
}

// Reads the text as it stands; the map, its table and Play follow a good reading.
async function readBack() {
  queued = false;
  const seen = generation;
  const result = await readText();
  if (result === null || seen !== generation || !state.converted) return; // a later key will read again
  document.body.dataset.reads = String(Number(document.body.dataset.reads ?? 0) + 1);
  if (result.failure) return status(result.failure);
  if (result.status !== kStatus.done) return showError(result);
  setGood(true);
  stopPlaying();
  state.result = result;
  actions.showMap(result);
  showElapsed();
  const where = parts ? `Editing ${names[current]}, ${linesText()}. ` : '';
  status(`${where}Edited: the map and Play follow your text. The marks of cut notes belong to the conversion, so they are hidden.`);
}

function scheduleReading() {
  clearTimeout(reading);
  reading = setTimeout(() => {
    if (queued) return; // the reading waiting reads the text as it then stands
    queued = true;
    enqueue(readBack);
  }, kQuiet);
}

function edited(event) {
  generation++;
  // Typing changes the count of lines only by the line breaks it types.
  if (collapsed && event.inputType === 'insertText' && !event.data?.includes('\n')) {
    // the count stays
  } else if (collapsed && event.inputType === 'insertLineBreak') {
    lineCount++;
  } else {
    recount = true;
  }
  redrawGutter();
  if (parts) {
    parts.set(current, editor.value);
    state.text = parts.whole();
  } else {
    state.text = editor.value;
  }
  scheduleReading();
}

// The parts of the conversion, in the document's order: where each heading starts, and its name.
function blocksOf(result) {
  const lanes = Array.from({ length: laneCount(result) }, (_, lane) => lane);
  lanes.sort((a, b) => laneHeading(result, a) - laneHeading(result, b));
  return {
    starts: lanes.map((lane) => laneHeading(result, lane)),
    names: lanes.map((lane) => `channel ${laneChannel(result, lane) + 1}, part ${lanePart(result, lane) + 1}`),
  };
}

const capitalized = (text) => text[0].toUpperCase() + text.slice(1);

function labelParts() {
  for (const [block, option] of [...choice.options].entries()) {
    option.textContent = capitalized(names[block]) + (parts.isChanged(block) ? ' (edited)' : '');
  }
}

// Puts part `block` in the editor; the part there before keeps its edits. False when it is too
// long to edit.
function choosePart(block) {
  const text = parts.text(block);
  if (text.length > kLongestEdited) {
    choice.value = String(current);
    status(`${capitalized(names[block])} is ${sizeText(text.length)}: too long to edit here. Download the MML and edit it in a text editor.`);
    return false;
  }
  if (current >= 0) parts.set(current, editor.value);
  current = block;
  generation++;
  editor.value = text;
  editor.setSelectionRange(0, 0);
  editor.scrollTop = 0;
  numberFrom(parts.firstLine(block));
  editor.setAttribute('aria-label', `MML of ${names[block]}, editable: ${linesText()}`);
  choice.value = String(block);
  labelParts();
  status(`Editing ${names[block]}: ${linesText()}. The map and Play follow the whole text a moment after you stop typing.`);
  // Where the text is not MML, say so again for the part in view.
  if (!good) scheduleReading();
  return true;
}

function startEditing() {
  state.converted = { result: state.result, text: state.text };
  setGood(true);
  generation++;
  if (state.text.length > kLongestEdited) {
    const blocks = blocksOf(state.result);
    if (blocks.starts.length === 0) {
      state.converted = null;
      return status('This MML has no part to edit.');
    }
    parts = new PartEdits(state.text, blocks.starts, (offset) => mmlView.lineAt(offset));
    names = blocks.names;
    held = (held % 0xffffffff) + 1; // a new number: the worker holds none by it yet
    choice.replaceChildren(...names.map((_, block) => new Option('', String(block))));
    current = -1;
    $('edit-part').hidden = false;
  }
  show();
  if (parts) {
    // The part in view; when it is too long to edit, the status says so.
    if (!choosePart(parts.blockOfRead([], mmlView.offsetInView))) {
      const why = $('edit-status').textContent;
      stopEditing();
      return status(why);
    }
    status(`This MML is ${sizeText(state.text.length)}: too long to edit whole here, so you edit one part at a time; choose it on the map or in the list. ${$('edit-status').textContent}`);
  } else {
    editor.value = state.text;
    editor.setAttribute('aria-label', 'MML, editable');
    numberFrom(1);
    status('Edit the MML: the map and Play follow the text a moment after you stop typing.');
  }
  editor.focus();
}

function show() {
  $('mml').hidden = true;
  $('editor').hidden = false;
  // While editing, the way back stands where Edit was.
  $('edit').hidden = true;
  $('back-to-converted').hidden = false;
}

// Whether the text differs from the conversion.
function isEdited() {
  if (!parts) return state.text !== state.converted.text;
  parts.set(current, editor.value);
  return parts.isChanged();
}

// Leaves the editor for a new conversion: true when nothing edited is lost, or the musician
// agrees to lose it.
export function leaveEditing() {
  if (state.converted && isEdited() && !window.confirm('A new conversion replaces the MML you edited. Convert anyway?')) {
    return false;
  }
  stopEditing();
  return true;
}

function stopEditing() {
  clearTimeout(reading);
  generation++;
  state.converted = null;
  parts = null;
  current = -1;
  editor.value = '';
  editor.setAttribute('aria-label', 'MML, editable');
  $('edit-part').hidden = true;
  $('editor').hidden = true;
  $('mml').hidden = false;
  $('back-to-converted').hidden = true;
  $('edit').hidden = false;
  setGood(true);
  status('');
}

// A part chosen on the map or in its table while editing (`heading`: where its heading
// starts in the text the map was read from): a long document's part comes into the editor,
// a whole document's heading to the top of it. False when not editing.
export function showInEditor(heading) {
  if (!state.converted) return false;
  if (parts) {
    if (choosePart(parts.blockOfRead(state.result.splices ?? [], heading))) editor.focus();
    return true;
  }
  // The offset counts bytes, the text area characters.
  const at = decoder.decode(encoder.encode(editor.value).subarray(0, heading)).length;
  editor.focus();
  editor.setSelectionRange(at, at);
  editor.scrollTop = lineEnds(editor.value.slice(0, at)) * lineHeight();
  return true;
}

$('edit').addEventListener('click', startEditing);
editor.addEventListener('beforeinput', () => (collapsed = editor.selectionStart === editor.selectionEnd));
editor.addEventListener('input', edited);
editor.addEventListener('scroll', drawGutter);
choice.addEventListener('change', () => choosePart(Number(choice.value)));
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
$('download-midi').addEventListener('click', () =>
  enqueue(async () => {
    const result = await readText({ midi: true });
    if (!result || result.status !== kStatus.done) return;
    const link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob([result.midi], { type: 'audio/midi' }));
    link.download = outputName(state.name).replace(/\.mml$/, '.from-mml.mid');
    link.click();
    setTimeout(() => URL.revokeObjectURL(link.href), 1000);
  }),
);
