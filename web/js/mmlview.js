// The read-only MML view. It lays out only the lines in sight, so that a document of
// hundreds of megabytes shows at once; Copy and Download give the whole text.
import { onceAFrame } from './frames.js';
import { lastAtOrBefore } from './search.js';

const kOverscan = 20; // lines drawn beyond the visible ones, for smooth scrolling

// Where each line of `text` starts, then one past the last line's end; and the most
// characters on one line, its line end counted.
function findLines(text) {
  const starts = [0];
  let longest = 0;
  for (let at = text.indexOf('\n'); at >= 0; at = text.indexOf('\n', at + 1)) {
    longest = Math.max(longest, at + 1 - starts[starts.length - 1]);
    starts.push(at + 1);
  }
  if (starts[starts.length - 1] !== text.length) {
    longest = Math.max(longest, text.length - starts[starts.length - 1]);
    starts.push(text.length);
  }
  return { starts: Uint32Array.from(starts), longest };
}

export class MmlView {
  #scroller;
  #spacer;
  #lines;
  #text = '';
  #starts = new Uint32Array([0]); // where each line begins, and one past the end
  #marked = -1;
  #lineHeight = 18;

  constructor(scroller) {
    this.#scroller = scroller;
    this.#spacer = scroller.querySelector('.mml-spacer');
    this.#lines = scroller.querySelector('.mml-lines');
    scroller.addEventListener('scroll', () => this.#redraw());
    new ResizeObserver(() => this.#redraw()).observe(scroller);
  }

  // The whole document shown.
  get text() {
    return this.#text;
  }

  // `lines`: where the text's lines start and its longest, when the converter found them
  // (records.js's documentLines); else they are found here.
  show(text, lines = null) {
    this.#text = text;
    this.#marked = -1;
    const { starts, longest } = lines ?? findLines(text);
    this.#starts = starts;
    this.#lineHeight = parseFloat(getComputedStyle(this.#lines).lineHeight) || 18;
    this.#spacer.style.height = `${(this.#starts.length - 1) * this.#lineHeight + 16}px`;
    this.#spacer.style.width = `${longest}ch`;
    this.#scroller.scrollTop = 0;
    this.#scroller.scrollLeft = 0;
    this.#draw(); // at once: the view never shows the old text beside the new result
  }

  // Scrolls the line that holds `offset` to the top and marks it.
  reveal(offset) {
    const low = lastAtOrBefore(this.#starts.length - 1, (i) => this.#starts[i], offset);
    this.#marked = low;
    this.#scroller.scrollTop = low * this.#lineHeight;
    this.#redraw();
  }

  // The line (from 1) that holds `offset` of the text shown.
  lineAt(offset) {
    return lastAtOrBefore(this.#starts.length - 1, (i) => this.#starts[i], offset) + 1;
  }

  // Where the line at the top of the view starts in the text.
  get offsetInView() {
    const line = Math.floor(this.#scroller.scrollTop / this.#lineHeight);
    return this.#starts[Math.min(line, this.#starts.length - 1)];
  }

  #redraw = onceAFrame(() => this.#draw());

  #draw() {
    const count = this.#starts.length - 1;
    const first = Math.max(0, Math.floor(this.#scroller.scrollTop / this.#lineHeight) - kOverscan);
    const last = Math.min(count, first + Math.ceil(this.#scroller.clientHeight / this.#lineHeight) + 2 * kOverscan);
    const piece = (from, to) => this.#text.slice(this.#starts[from], this.#starts[to]);
    const parts = [];
    if (this.#marked >= first && this.#marked < last) {
      const mark = document.createElement('mark');
      mark.textContent = piece(this.#marked, this.#marked + 1);
      parts.push(piece(first, this.#marked), mark, piece(this.#marked + 1, last));
    } else {
      parts.push(piece(first, last));
    }
    this.#lines.replaceChildren(...parts);
    this.#lines.style.transform = `translateY(${first * this.#lineHeight}px)`;
  }
}
