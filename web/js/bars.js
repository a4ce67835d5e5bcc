// Bars drawn as runs: where a lane's notes lie thicker than its pixels (the whole of a long
// song in view), the bars on one row of pixels that overlap are filled as one rectangle,
// and the dropped notes' diamonds that overlap as one shape, so that a screen of a million
// notes costs a few thousand fills and the map draws within a frame.

const kRows = 128;
// Bars closer than this (pixels) on a row are filled as one: the gap between them is less
// than a pixel, which their smoothed edges would all but fill anyway.
const kJoined = 1;

// The bars of one colour and height, kept per row (a whole pixel: close pitches share one):
// a bar that starts within the run before it on its row (or less than a pixel after it)
// lengthens that run instead of being filled on its own.
export class BarRuns {
  #left = new Float64Array(kRows);
  #right = new Float64Array(kRows).fill(-Infinity); // -Infinity: no run at that row
  #top = new Float64Array(kRows);
  #height;
  #runs = []; // left, top, width of the runs complete

  constructor(height) {
    this.#height = height;
  }

  add(row, left, top, width) {
    if (left <= this.#right[row] + kJoined && top === this.#top[row]) {
      this.#right[row] = Math.max(this.#right[row], left + width);
      return;
    }
    if (this.#right[row] !== -Infinity) this.#runs.push(this.#left[row], this.#top[row], this.#right[row] - this.#left[row]);
    this.#left[row] = left;
    this.#top[row] = top;
    this.#right[row] = left + width;
  }

  // Fills every run in `style`, and starts afresh.
  fill(g, style) {
    const runs = this.#runs;
    for (let row = 0; row < kRows; row++) {
      if (this.#right[row] !== -Infinity) runs.push(this.#left[row], this.#top[row], this.#right[row] - this.#left[row]);
    }
    this.#right.fill(-Infinity);
    g.fillStyle = style;
    for (let i = 0; i < runs.length; i += 3) g.fillRect(runs[i], runs[i + 1], runs[i + 2], this.#height);
    this.#runs = [];
  }
}

// Dropped notes' diamonds, 8 pixels across at `centres` (x, y, x, y... in the order of
// their notes), none further left than `leftmost`, as one path: those that overlap on one
// row of pixels are drawn as one shape, the first's and the last's ends joined by a band.
export function fillDiamonds(g, style, centres, leftmost) {
  const runs = new Map(); // row → [left, right] of the run still growing
  g.fillStyle = style;
  g.beginPath();
  const shape = (y, [left, right]) => {
    g.moveTo(left - 4, y);
    g.lineTo(left, y - 4);
    g.lineTo(right, y - 4);
    g.lineTo(right + 4, y);
    g.lineTo(right, y + 4);
    g.lineTo(left, y + 4);
  };
  for (let i = 0; i < centres.length; i += 2) {
    const x = Math.max(leftmost, centres[i]);
    const y = Math.round(centres[i + 1]);
    const run = runs.get(y);
    if (run && x <= run[1] + kJoined) {
      run[1] = Math.max(run[1], x);
      continue;
    }
    if (run) shape(y, run);
    runs.set(y, [x, x]);
  }
  for (const [y, run] of runs) shape(y, run);
  g.fill();
}
