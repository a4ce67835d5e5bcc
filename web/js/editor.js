// The MML workbench: the document in view becomes an editor with line numbers; a moment after
// the last key the worker reads the text back, and the map, its table and Play follow the
// text as read. A text that is not MML is marked at its line with the reader's message, and
// the last good reading stays meanwhile. Download MIDI gives the file the text plays as.
// A document is edited whole with each part in a text area of its own (stack.js), so that a
// key costs what its part costs. A long document is edited one part at a time (parts.js): the
// editor holds the block of the part chosen on the map or in the list, and each reading reads
// the whole document with the changed blocks spliced in by the worker.
import { outputName } from './commandline.js';
import { kStatus } from './constants.js';
import { onceAFrame } from './frames.js';
import { $, actions, converter, mmlView, sizeText, state } from './page.js';
import { PartEdits, lineEnds } from './parts.js';
import { Stack, blocksAt } from './stack.js';
import { showElapsed, stopPlaying } from './playback.js';
import { laneChannel, laneCount, laneHeading, lanePart } from './records.js';

// Longer documents are edited one part at a time: a text area answers each key in a time
// that grows with its text. ?longest-edit=N sets the limit to N characters, so that the
// page's tests make a small document long.
const kLongestEdited = Number(new URLSearchParams(location.search).get('longest-edit')) || 4 << 20;
const kQuiet = 250; // ms after the last key before the text is read
const encoder = new TextEncoder();
const decoder = new TextDecoder();

const editor = $('mml-edit'); // the part of a long document in the editor
const stackBox = document.querySelector('#editor .stack');
const stack = new Stack(stackBox); // a document edited whole, part by part
const stacked = () => stack.areas.length > 0;
const scroller = () => (stacked() ? stackBox : editor);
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

// What the editor says, above the text: a reader's message is shown as an error.
function status(text, error = false) {
  $('edit-status').textContent = text;
  $('edit-status').classList.toggle('error', error);
}

const lineHeight = () => parseFloat(getComputedStyle(editor).lineHeight);

// The line numbers of the lines in view only, so that a key costs the same however long the
// text is; the gutter has a fixed size, so its numbers never move the text area's layout.
function countLines() {
  if (stacked()) return (lineCount = stack.lineCount);
  if (recount) lineCount = lineEnds(editor.value) + 1;
  recount = false;
  return lineCount;
}

function drawGutter() {
  countLines();
  const box = scroller();
  const height = lineHeight();
  const top = Math.floor(box.scrollTop / height);
  const last = Math.min(lineCount, top + Math.ceil(box.clientHeight / height) + 1);
  const shown = [];
  for (let row = top; row < last; row++) shown.push(firstLine + row);
  // Only what changed is set: the text area is laid out again after every change beside it,
  // which in a long text costs more than the key itself.
  const text = shown.join('\n');
  if (numbers.textContent !== text) numbers.textContent = text;
  setTransform(numbers, `translateY(${top * height - box.scrollTop}px)`);
  setTransform(mark, `translateY(${-box.scrollTop}px)`);
}

function setTransform(element, transform) {
  if (element.style.transform !== transform) element.style.transform = transform;
}
const redrawGutter = onceAFrame(drawGutter);

// Numbers the editor's text afresh from line `first` of the whole document.
function numberFrom(first) {
  firstLine = first;
  lineCount = stacked() ? stack.lineCount : lineEnds(editor.value) + 1;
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
    mark.style.top = `${row * lineHeight() + parseFloat(getComputedStyle(scroller()).paddingTop)}px`;
    drawGutter();
    status(message, true);
    return;
  }
  // Another part than the one in the editor: its own, or a part this one now clashes with.
  mark.hidden = true;
  const block = parts ? parts.blockAtLine(result.errorLine) : -1;
  status(`${message}. That line is ${block < 0 ? 'above the first part' : `in ${names[block]}`}, not in the part you are editing.`, true);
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
  if (stacked()) {
    // Typing changes the count of lines only by the line breaks it types.
    let more = null;
    if (collapsed && event.inputType === 'insertText' && !event.data?.includes('\n')) more = 0;
    else if (collapsed && event.inputType === 'insertLineBreak') more = 1;
    stack.changed(Number(event.target.dataset.block), more);
    redrawGutter();
    state.text = stack.text();
    scheduleReading();
    return;
  }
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
    editor.focus();
  } else {
    editWhole();
    status('Edit the MML: the map and Play follow the text a moment after you stop typing.');
  }
}

// The whole document in the editor, a text area for each part; in one text area when it
// can't be cut at its headings.
function editWhole() {
  const { starts, names: partNames } = blocksOf(state.result);
  const blocks = blocksAt(state.text, starts);
  if (!blocks) {
    editor.value = state.text;
    editor.setAttribute('aria-label', 'MML, editable');
    numberFrom(1);
    editor.focus();
    return;
  }
  const label = (block) => {
    const { part, continued } = blocks[block];
    return part < 0 ? 'the header' : `${partNames[part]}${continued ? ', continued' : ''}`;
  };
  const make = (block) => {
    const area = document.createElement('textarea');
    for (const [name, value] of [['spellcheck', 'false'], ['autocapitalize', 'off'], ['autocomplete', 'off'], ['wrap', 'off']]) {
      area.setAttribute(name, value);
    }
    area.className = 'part-edit';
    area.dataset.block = String(block);
    area.tabIndex = block === 0 ? 0 : -1; // Tab comes into the stack once, and leaves it
    area.setAttribute('aria-label', `MML of ${label(block)}, editable`);
    area.setAttribute('aria-describedby', 'edit-status');
    return area;
  };
  editor.hidden = true;
  stackBox.hidden = false;
  stack.fill(blocks.map((block) => block.text), make, lineHeight());
  stackBox.scrollTop = stackBox.scrollLeft = 0;
  numberFrom(1);
  stack.areas[0].focus({ preventScroll: true });
  stack.areas[0].setSelectionRange(0, 0);
}

// Shows the caret of area `block` at `offset`: its line at the top of the editor when
// `top`, else only as far as it takes to bring it into view.
function reveal(block, offset, top = false) {
  const height = lineHeight();
  const text = stack.areas[block].value.slice(0, offset);
  const y = (stack.firstLine(block) + lineEnds(text)) * height;
  if (top || y < stackBox.scrollTop) stackBox.scrollTop = y;
  else if (y + height > stackBox.scrollTop + stackBox.clientHeight - 16) stackBox.scrollTop = y + height - stackBox.clientHeight + 16;
  const x = (text.length - text.lastIndexOf('\n') - 1) * charWidth();
  if (x < stackBox.scrollLeft) stackBox.scrollLeft = Math.max(0, x - 4 * charWidth());
  else if (x > stackBox.scrollLeft + stackBox.clientWidth - 2 * charWidth()) stackBox.scrollLeft = x - stackBox.clientWidth + 4 * charWidth();
}

// The width of a character of the editor's text (it is monospaced).
let measured = 0;
function charWidth() {
  if (!measured) {
    const g = document.createElement('canvas').getContext('2d');
    g.font = getComputedStyle(gutter).font;
    measured = g.measureText('0').width || 8;
  }
  return measured;
}

// The arrow keys and Page Up and Down go on from one part's text into the next, as in one
// text; Ctrl with Home or End goes to the start or the end of the whole.
function moveAcross(event) {
  const area = event.target;
  if (!area.classList?.contains('part-edit') || event.altKey || event.metaKey || event.shiftKey) return;
  const areas = stack.areas;
  const block = Number(area.dataset.block);
  const at = area.selectionStart;
  if (at !== area.selectionEnd) return;
  const text = area.value;
  const lineStart = text.lastIndexOf('\n', at - 1) + 1;
  const column = at - lineStart;
  let to = -1;
  let offset = 0;
  if (!event.ctrlKey && event.key === 'ArrowDown' && block + 1 < areas.length && !text.includes('\n', at)) {
    to = block + 1;
    const next = areas[to].value;
    const end = next.indexOf('\n');
    offset = Math.min(column, end === -1 ? next.length : end);
  } else if (!event.ctrlKey && event.key === 'ArrowUp' && block > 0 && lineStart === 0) {
    to = block - 1;
    const before = areas[to].value;
    const start = before.lastIndexOf('\n') + 1;
    offset = start + Math.min(column, before.length - start);
  } else if (!event.ctrlKey && (event.key === 'PageDown' || event.key === 'PageUp')) {
    // A page of lines on, the caret where it stood on the screen.
    const height = lineHeight();
    const page = Math.max(1, Math.floor(stackBox.clientHeight / height) - 1) * (event.key === 'PageDown' ? 1 : -1);
    const here = stack.firstLine(block) + lineEnds(text.slice(0, lineStart));
    const there = Math.max(0, Math.min(stack.lineCount - 1, here + page));
    const { block: into, line } = stack.lineAt(there);
    const lines = areas[into].value.split('\n', line + 1);
    const start = lines.slice(0, line).reduce((sum, each) => sum + each.length + 1, 0);
    to = into;
    offset = start + Math.min(column, lines[line].length);
    stackBox.scrollTop += (there - here) * height;
  } else if (event.ctrlKey && event.key === 'Home' && block > 0) {
    to = 0;
  } else if (event.ctrlKey && event.key === 'End' && block + 1 < areas.length) {
    to = areas.length - 1;
    offset = areas[to].value.length;
  }
  if (to < 0 || (to === block && offset === at)) return;
  event.preventDefault();
  areas[to].focus({ preventScroll: true });
  areas[to].setSelectionRange(offset, offset);
  reveal(to, offset);
}

// The part last in use is the one Tab comes back to. A part that Tab brings in shows its
// caret, not the middle of its text, which is where the browser scrolls a wide box to.
function takeTurn(event) {
  const area = event.target;
  if (!area.classList?.contains('part-edit')) return;
  for (const other of stack.areas) other.tabIndex = other === area ? 0 : -1;
  requestAnimationFrame(() => {
    if (document.activeElement === area) reveal(Number(area.dataset.block), area.selectionStart);
  });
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
  stack.clear();
  stackBox.hidden = true;
  editor.hidden = false;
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
  if (stacked()) {
    const { block, offset } = stack.offsetAt(decoder.decode(encoder.encode(state.text).subarray(0, heading)).length);
    stack.areas[block].focus({ preventScroll: true });
    stack.areas[block].setSelectionRange(offset, offset);
    reveal(block, offset, true);
    return true;
  }
  const at = decoder.decode(encoder.encode(editor.value).subarray(0, heading)).length;
  editor.focus();
  editor.setSelectionRange(at, at);
  editor.scrollTop = lineEnds(editor.value.slice(0, at)) * lineHeight();
  return true;
}

$('edit').addEventListener('click', startEditing);
for (const element of [editor, stackBox]) {
  element.addEventListener('beforeinput', ({ target }) => (collapsed = target.selectionStart === target.selectionEnd));
  element.addEventListener('input', edited);
  element.addEventListener('scroll', drawGutter);
}
stackBox.addEventListener('keydown', moveAcross);
stackBox.addEventListener('focusin', takeTurn);
choice.addEventListener('change', () => choosePart(Number(choice.value)));
$('back-to-converted').addEventListener('click', () => {
  if (isEdited() && !window.confirm('Go back to the converted MML? The edits you made are lost.')) return;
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
