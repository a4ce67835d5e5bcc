// The converter's WebAssembly module behind one call: the file's bytes and the words of the
// command line in, what the command line would write out, with the voice map and the
// channels' report. It runs in the page's worker.

import { kMidiChannels } from './constants.js';
import { kWidths } from './records.js';

// Thrown when the module runs out of memory; the instance is then unusable.
export class OutOfMemory extends Error {}

const kBadFileDescriptor = 8;
const kIllegalSeek = 70;

// The few system calls the module can make: only the option parser's diagnostics write,
// and the page never gives it an option it does not know.
function systemCalls(memory) {
  return {
    fd_write(fd, iovs, count, written) {
      const view = new DataView(memory.buffer);
      let total = 0;
      for (let i = 0; i < count; i++) total += view.getUint32(iovs + 8 * i + 4, true);
      view.setUint32(written, total, true);
      return fd === 1 || fd === 2 ? 0 : kBadFileDescriptor;
    },
    fd_seek() {
      return kIllegalSeek;
    },
    fd_close() {
      return 0;
    },
  };
}

const kPage = 65536;
const kInitialPages = 64; // as the module was linked: 4 MB
export const kLargestMemory = 4096; // MB: the most a WebAssembly module can address

// A fresh instance of the compiled module, with a memory of its own that may grow to
// `megabytes`.
export async function instantiate(module, megabytes = kLargestMemory) {
  const memory = new WebAssembly.Memory({
    initial: kInitialPages,
    maximum: Math.max(kInitialPages, Math.min(kLargestMemory, megabytes) * ((1 << 20) / kPage)),
  });
  const imports = {
    env: {
      memory,
      outOfMemory() {
        throw new OutOfMemory();
      },
    },
    wasi_snapshot_preview1: systemCalls(memory),
  };
  const { exports } = await WebAssembly.instantiate(module, imports);
  exports._initialize();
  return { ...exports, memory };
}

const encoder = new TextEncoder();
const decoder = new TextDecoder();

function cString(exports, pointer) {
  const bytes = new Uint8Array(exports.memory.buffer, pointer);
  return decoder.decode(bytes.subarray(0, bytes.indexOf(0)));
}

// The command line's own messages for memory running out and a file that can't be read.
export function messages(exports) {
  return { memory: cString(exports, exports.mmlify_message(0)), read: cString(exports, exports.mmlify_message(1)) };
}

// Hands `bytes` to the module; everything of the previous run is released.
function putInput(exports, bytes) {
  const input = exports.mmlify_input(bytes.length);
  new Uint8Array(exports.memory.buffer, input, bytes.length).set(bytes);
}

function copyRecords(exports, pointer, count, width) {
  return new Uint32Array(exports.memory.buffer, pointer, count * width).slice();
}

// Every lane's notes in one array, copied from where each lane keeps its own.
function notesOf(exports) {
  const notes = new Uint32Array(exports.mmlify_note_count() * kWidths.notes);
  const lanes = exports.mmlify_lane_count();
  const table = exports.mmlify_note_pieces(); // before the memory is looked at: it may grow it
  const pieces = new Uint32Array(exports.memory.buffer, table, lanes * 2);
  for (let lane = 0, at = 0; lane < lanes; lane++) {
    const length = pieces[2 * lane + 1] * kWidths.notes;
    notes.set(new Uint32Array(exports.memory.buffer, pieces[2 * lane], length), at);
    at += length;
  }
  return notes;
}

// Converts `bytes` (a Uint8Array) with the options among `words`. Returns the status (0, 1
// or 255, as the command line's: kStatus), `reason`: what the message is about (kReason),
// `text`: the document's bytes after 0 or the message, the records as Uint32Arrays `lanes`, `notes`, `tempos`, `channels`, `meters`,
// `fit` and `chosen` (records.js reads them), `lines` and `longestLine`: where the document's
// lines start and its longest (records.js's documentLines), `grid` (the timing: the short length values,
// then with --report the grid line's figures), `gridChart` (with `chartGrids`: every
// candidate grid's figures) and `names`, each channel's name. With `fileNotes`, nothing is
// converted: `lanes`, `notes` and `tempos` hold every note as the file plays it, each
// channel's over as many voices as sound at once. Throws OutOfMemory.
export function convert(exports, bytes, words, { chartGrids = false, fileNotes = false } = {}) {
  putInput(exports, bytes);
  const encoded = words.map((word) => encoder.encode(word.replaceAll('\0', '') + '\0'));
  const size = encoded.reduce((sum, word) => sum + word.length, 0);
  let at = exports.mmlify_words(size);
  for (const word of encoded) {
    new Uint8Array(exports.memory.buffer, at, word.length).set(word);
    at += word.length;
  }
  if (chartGrids) exports.mmlify_chart_grids();
  return results(exports, fileNotes ? exports.mmlify_file_notes() : exports.mmlify_convert());
}

// Reads `bytes`, an edited MML text, as the page shows a conversion: the status (0, or 1 with
// the reader's message in `text` and its place in `errorLine` and `errorColumn`), and the
// records as convert gives them; with `midi`, `midi` holds the Standard MIDI File of the text.
// With `splice` ({number, splices, document}), `bytes` are the edited parts of a long document
// that the module holds under that number (given `document`, it holds that first): `splices`
// (from, to, length, in a Uint32Array) say where each goes. Status 2 (kStatus.notHeld): the
// module holds no such document.
export function read(exports, bytes, { midi = false, splice = null } = {}) {
  if (splice?.document) {
    const held = exports.mmlify_hold(splice.number, splice.document.length);
    new Uint8Array(exports.memory.buffer, held, splice.document.length).set(splice.document);
  }
  putInput(exports, bytes);
  if (splice) {
    const at = exports.mmlify_splices(splice.number, splice.splices.length / 3);
    new Uint32Array(exports.memory.buffer, at, splice.splices.length).set(splice.splices);
  }
  const status = exports.mmlify_read(midi ? 1 : 0);
  const file = new Uint8Array(exports.memory.buffer, exports.mmlify_midi(), exports.mmlify_midi_size()).slice();
  return { ...results(exports, status, { errorLine: exports.mmlify_error_line(), errorColumn: exports.mmlify_error_column() }), midi: file };
}

function results(exports, status, extra = {}) {
  const result = {
    ...extra,
    status,
    reason: exports.mmlify_reason(),
    text: new Uint8Array(exports.memory.buffer, exports.mmlify_text(), exports.mmlify_text_size()).slice(),
    lanes: copyRecords(exports, exports.mmlify_lanes(), exports.mmlify_lane_count(), kWidths.lanes),
    notes: notesOf(exports),
    lines: copyRecords(exports, exports.mmlify_lines(), exports.mmlify_line_count(), 1),
    longestLine: exports.mmlify_longest_line(),
    tempos: copyRecords(exports, exports.mmlify_tempos(), exports.mmlify_tempo_count(), kWidths.tempos),
    channels: copyRecords(exports, exports.mmlify_channels(), exports.mmlify_channel_count(), kWidths.channels),
    meters: copyRecords(exports, exports.mmlify_meters(), exports.mmlify_meter_count(), kWidths.meters),
    fit: copyRecords(exports, exports.mmlify_fit_curve(), exports.mmlify_fit_count(), kWidths.fit),
    chosen: copyRecords(exports, exports.mmlify_chosen(), exports.mmlify_chosen_count(), kWidths.chosen),
    grid: copyRecords(exports, exports.mmlify_grid(), exports.mmlify_grid_count(), 1),
    gridChart: copyRecords(exports, exports.mmlify_grid_chart(), exports.mmlify_grid_chart_count(), kWidths.grids),
    names: decoder
      .decode(new Uint8Array(exports.memory.buffer, exports.mmlify_names(), exports.mmlify_names_size()))
      .split('\0')
      .slice(0, kMidiChannels),
  };
  exports.mmlify_release();
  return result;
}
