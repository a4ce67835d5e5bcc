// A document edited whole, one text area per part stacked in one scrolled box: a text area
// answers a key in a time that grows with its own text, so a key costs what its part costs,
// not the whole document. The areas have no room between them and never scroll on their
// own, so that the stack reads as one text with one column of line numbers beside it.
//
// Each block runs from a part's heading to the next (the first from the document's start),
// and ends with a line end that is not in its area: the areas joined by line ends, with one
// after the last, are the text. A long part takes several boxes.
import { lineEnds } from './parts.js';
import { lastAtOrBefore } from './search.js';

// A box holds at most this many characters: a longer part is cut at line ends into boxes
// one under the other, so that no key costs more than a box's worth of text.
const kLongestBox = 1 << 16;

// The text cut at `starts` (offsets of the headings, in order) into blocks that each end
// with a line end: [{text, part, continued}], `text` without that line end, `part` the
// heading's index (-1 for the header above the first), `continued` for each box of a long
// part after its first. Null when the text can't be cut so (a heading not at a line's
// start). The comment lines just above a heading (a channel's banner) go with its part.
export function blocksAt(text, starts, longest = kLongestBox) {
  const above = (start) => {
    for (let line = text.lastIndexOf('\n', start - 2) + 1; start > 0 && text.startsWith('//', line) && !text.startsWith('// ch:', line);) {
      start = line;
      line = text.lastIndexOf('\n', start - 2) + 1;
    }
    return start;
  };
  const begins = [[0, -1]]; // where each part's block begins, and the part
  starts.forEach((start, part) => {
    const at = above(start);
    if (at === 0) begins[0] = [0, part];
    else begins.push([at, part]);
  });
  const blocks = [];
  for (let i = 0; i < begins.length; i++) {
    const [from, part] = begins[i];
    const to = i + 1 < begins.length ? begins[i + 1][0] : text.length;
    if (to <= from || text[to - 1] !== '\n') return null;
    for (let at = from; at < to;) {
      let end = to;
      if (to - at > longest) {
        // At the last line end that keeps the box short enough; a line longer than that
        // stays whole.
        end = text.lastIndexOf('\n', at + longest - 1) + 1;
        if (end <= at) end = text.indexOf('\n', at + longest) + 1;
      }
      blocks.push({ text: text.slice(at, end - 1), part, continued: at > from });
      at = end;
    }
  }
  return blocks;
}

export class Stack {
  #box;
  #areas = [];
  #rows = []; // each area's lines
  #firsts = []; // each area's first line in the whole text, from 0
  #lineHeight;

  // `box`: the scrolled element the areas go in.
  constructor(box) {
    this.#box = box;
  }

  get areas() {
    return this.#areas;
  }

  // Puts `blocks` (the texts of the areas) in the box, each area made by `make(block)`;
  // `lineHeight`: of their text, in pixels.
  fill(blocks, make, lineHeight) {
    this.#lineHeight = lineHeight;
    this.#areas = blocks.map((text, block) => {
      const area = make(block);
      area.value = text;
      return area;
    });
    this.#box.replaceChildren(...this.#areas);
    this.#rows = blocks.map((text) => lineEnds(text) + 1);
    this.#number();
    this.#areas.forEach((_, block) => this.#size(block));
  }

  clear() {
    this.#areas = [];
    this.#rows = [];
    this.#firsts = [];
    this.#box.replaceChildren();
  }

  // The whole text as it stands, on every key: joined with `+`, as PartEdits.whole() joins
  // its pieces, which the engines do without copying them until the text is read.
  text() {
    return this.#areas.reduce((whole, area, block) => (block === 0 ? '' : whole + '\n') + area.value, '') + '\n';
  }

  // The lines of the whole text (without the empty one after its last line end).
  get lineCount() {
    return this.#areas.length === 0 ? 0 : this.#firsts.at(-1) + this.#rows.at(-1);
  }

  // An area's text changed: by `more` lines, when that is known, else counted afresh.
  changed(block, more = null) {
    const lines = more === null ? lineEnds(this.#areas[block].value) + 1 : this.#rows[block] + more;
    if (lines !== this.#rows[block]) {
      this.#rows[block] = lines;
      this.#number();
    }
    this.#size(block);
  }

  // The area and the offset in it of offset `at` of the whole text.
  offsetAt(at) {
    let block = 0;
    while (block + 1 < this.#areas.length && at > this.#areas[block].value.length) {
      at -= this.#areas[block].value.length + 1;
      block++;
    }
    return { block, offset: Math.min(at, this.#areas[block].value.length) };
  }

  // The area that holds line `line` of the whole text (from 0), and its line there.
  lineAt(line) {
    const block = lastAtOrBefore(this.#firsts.length, (i) => this.#firsts[i], line);
    return { block, line: line - this.#firsts[block] };
  }

  // The area's first line in the whole text, from 0.
  firstLine(block) {
    return this.#firsts[block];
  }

  // Tall enough for its lines, wide enough for its longest: the box scrolls, never the area.
  #size(block) {
    const area = this.#areas[block];
    const text = area.value;
    let longest = 0;
    for (let from = 0; from <= text.length;) {
      const end = text.indexOf('\n', from);
      const to = end === -1 ? text.length : end;
      longest = Math.max(longest, to - from);
      from = to + 1;
    }
    area.style.height = `${this.#rows[block] * this.#lineHeight}px`;
    area.style.width = `${longest + 2}ch`;
  }

  #number() {
    this.#firsts = [];
    let line = 0;
    for (const rows of this.#rows) {
      this.#firsts.push(line);
      line += rows;
    }
  }
}
