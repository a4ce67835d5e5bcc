// A document edited whole, one text area per part stacked in one scrolled box: a text area
// answers a key in a time that grows with its own text, so a key costs what its part costs,
// not the whole document. The areas have no room between them and never scroll on their
// own, so that the stack reads as one text with one column of line numbers beside it.
//
// Each block runs from a part's heading to the next (the first from the document's start),
// and ends with a line end that is not in its area: the areas joined by line ends, with one
// after the last, are the text.
import { lineEnds } from './parts.js';

// The text cut at `starts` (offsets of the headings, in order) into blocks that each end
// with a line end; null when the text can't be cut so (a heading not at a line's start).
// The comment lines just above a heading (a channel's banner) go with its part.
export function blocksAt(text, starts) {
  const above = (start) => {
    for (let line = text.lastIndexOf('\n', start - 2) + 1; start > 0 && text.startsWith('//', line) && !text.startsWith('// ch:', line);) {
      start = line;
      line = text.lastIndexOf('\n', start - 2) + 1;
    }
    return start;
  };
  const cuts = [0, ...starts.map(above).filter((start) => start > 0), text.length];
  const blocks = [];
  for (let i = 0; i + 1 < cuts.length; i++) {
    const block = text.slice(cuts[i], cuts[i + 1]);
    if (!block.endsWith('\n')) return null;
    blocks.push(block.slice(0, -1));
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

  // The whole text as it stands.
  text() {
    return this.#areas.map((area) => area.value).join('\n') + '\n';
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
