// A long document edited one part at a time: the document as converted, cut into blocks at
// its parts' headings (each from its heading to the next heading, or the end), and the
// blocks changed so far. The whole text with the changes is put together only as pieces:
// the converted text is never copied, and a reading sends only the changed blocks.
// The converter writes ASCII, so an offset in the converted text is also its byte offset.
import { lastAtOrBefore } from './search.js';

const encoder = new TextEncoder();

// The line ends in `text`.
export function lineEnds(text) {
  let count = 0;
  for (let at = text.indexOf('\n'); at !== -1; at = text.indexOf('\n', at + 1)) count++;
  return count;
}

export class PartEdits {
  #text;
  #starts;
  #lineOf;
  #changed = new Map(); // block → its text as edited, for every block edited

  // `text`: the document as converted; `starts`: where each part's heading starts in it, in
  // the document's order; `lineOf(offset)`: the line (from 1) of an offset in `text`.
  constructor(text, starts, lineOf) {
    this.#text = text;
    this.#starts = starts;
    this.#lineOf = lineOf;
  }

  get count() {
    return this.#starts.length;
  }

  // Where block `block` stands in the document as converted: [from, to).
  range(block) {
    return [this.#starts[block], block + 1 < this.#starts.length ? this.#starts[block + 1] : this.#text.length];
  }

  // The block's text as it stands now.
  text(block) {
    return this.#changed.get(block) ?? this.#text.slice(...this.range(block));
  }

  set(block, text) {
    this.#changed.set(block, text);
  }

  // Whether the block, or with no block any, differs from the conversion.
  isChanged(block = -1) {
    const blocks = block < 0 ? [...this.#changed.keys()] : [block];
    return blocks.some((b) => this.#changed.has(b) && this.#changed.get(b) !== this.#text.slice(...this.range(b)));
  }

  // The whole document with every change, as strings in order (for a Blob, or joined).
  pieces() {
    const pieces = [];
    let kept = 0;
    for (const block of [...this.#changed.keys()].sort((a, b) => a - b)) {
      const [from, to] = this.range(block);
      pieces.push(this.#text.slice(kept, from), this.#changed.get(block));
      kept = to;
    }
    pieces.push(this.#text.slice(kept));
    return pieces;
  }

  // The whole document with every change, as one string: joined with `+`, which the engines
  // do without copying the pieces until the text is read (join would copy them all).
  whole() {
    return this.pieces().reduce((whole, piece) => whole + piece, '');
  }

  // What a reading sends: the changed blocks' bytes one after another, and for each where it
  // goes (from, to, length in bytes), in the document's order.
  splices() {
    const blocks = [...this.#changed.keys()].sort((a, b) => a - b);
    const encoded = blocks.map((block) => encoder.encode(this.#changed.get(block)));
    const bytes = new Uint8Array(encoded.reduce((sum, piece) => sum + piece.length, 0));
    const splices = new Uint32Array(3 * blocks.length);
    let at = 0;
    blocks.forEach((block, i) => {
      const [from, to] = this.range(block);
      splices.set([from, to, encoded[i].length], 3 * i);
      bytes.set(encoded[i], at);
      at += encoded[i].length;
    });
    return { bytes, splices };
  }

  // The block of the document as converted that holds byte `offset` of the text that
  // `splices` (as splices() gave them) made: a heading on the map of that reading.
  blockOfRead(splices, offset) {
    let shift = 0; // how much further the read text is than the converted one, here
    for (let i = 0; i < splices.length; i += 3) {
      const [from, to, length] = [splices[i], splices[i + 1], splices[i + 2]];
      if (offset < from + shift) break;
      if (offset < from + shift + length) return this.#blockAt(from);
      shift += length - (to - from);
    }
    return this.#blockAt(offset - shift);
  }

  // The block that holds `offset` of the document as converted (the first for the text
  // before any heading).
  #blockAt(offset) {
    return lastAtOrBefore(this.#starts.length, (i) => this.#starts[i], offset);
  }

  // The block's first line in the whole document with every change.
  firstLine(block) {
    let line = this.#lineOf(this.range(block)[0]);
    for (const [changed, more] of this.#moreLines()) if (changed < block) line += more;
    return line;
  }

  // The block that holds line `line` of the whole document with every change, or -1 for
  // one before the first heading.
  blockAtLine(line) {
    const moreLines = this.#moreLines();
    let shift = 0;
    let block = -1;
    for (let b = 0; b < this.#starts.length && this.#lineOf(this.#starts[b]) + shift <= line; b++) {
      block = b;
      shift += moreLines.get(b) ?? 0;
    }
    return block;
  }

  // For each changed block, how many more lines it has than as converted.
  #moreLines() {
    const more = new Map();
    for (const [block, text] of this.#changed) more.set(block, lineEnds(text) - lineEnds(this.#text.slice(...this.range(block))));
    return more;
  }
}
