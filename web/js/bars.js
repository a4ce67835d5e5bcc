// A lane drawn as runs: where its notes lie thicker than its pixels (the whole of a long
// song in view), the bars on one row of pixels that overlap are filled as one rectangle,
// and the dropped notes' diamonds that overlap as one shape, so that a screen of a million
// notes costs a few thousand fills; the notes are read straight from their array, since a
// call for each field of millions of notes costs more than the drawing.

// Bars closer than this (pixels) on a row are filled as one: the gap between them is less
// than a pixel, which their smoothed edges would all but fill anyway.
const kJoined = 1;

// The runs of one colour, kept per row (a whole pixel: close pitches share one): a bar that
// starts within the run before it on its row (or less than a pixel after it) lengthens that
// run instead of being filled on its own.
class Runs {
  done = []; // row, left and right of the runs complete

  constructor(rows) {
    this.left = new Float64Array(rows);
    this.right = new Float64Array(rows).fill(-Infinity); // -Infinity: no run on that row
  }

  add(row, left, right) {
    if (left <= this.right[row] + kJoined) {
      if (right > this.right[row]) this.right[row] = right;
      return;
    }
    if (this.right[row] !== -Infinity) this.done.push(row, this.left[row], this.right[row]);
    this.left[row] = left;
    this.right[row] = right;
  }

  // Calls `each(row, left, right)` for every run.
  forEach(each) {
    for (let row = 0; row < this.right.length; row++) {
      if (this.right[row] !== -Infinity) this.done.push(row, this.left[row], this.right[row]);
    }
    for (let i = 0; i < this.done.length; i += 3) each(this.done[i], this.done[i + 1], this.done[i + 2]);
  }
}

// Draws the notes from `from` to `to` (records.js's notesView) of a lane whose top is at `y`
// and whose height is `height`: a note starts at `left + tick * scale` (no further left than
// `leftmost`) and its bar, `barHeight` high, has its top at `pitchTop - pitch * pitchStep`;
// shortened notes are red with a mark at their end, dropped ones a diamond, as the map draws
// them one by one. Where `summed`, the cut notes are counted instead of marked: each into
// `sums.counts` at the first of `sums.ends` (ticks, in order) past its start, and a dropped
// note is not drawn. Returns how many bars, shortened and dropped notes it drew.
export function drawDenseNotes(g, view, from, to, geometry, colors, sums = null) {
  const { y, height, left, scale, leftmost, pitchTop, pitchStep, barHeight, summed } = geometry;
  const { notes, width, start: S, end: E, pitch: P, flags: F, cutFlag, droppedFlag } = view;
  // Rows from 0: a mark starts 3 pixels above its bar, so the bar's top is row 3.
  const rows = Math.ceil(height) + 8;
  const whole = new Runs(rows);
  const cut = new Runs(rows);
  const marks = new Runs(rows);
  const diamonds = new Runs(rows);
  let shortened = 0;
  let dropped = 0;
  let group = 0;
  for (let note = from; note < to; note++) {
    const at = note * width;
    const flags = notes[at + F];
    const start = notes[at + S];
    const x0 = Math.max(leftmost, left + start * scale);
    const row = Math.min(rows - 1, Math.max(0, Math.round(pitchTop - notes[at + P] * pitchStep - y) + 3));
    if (summed && flags & cutFlag) {
      while (group < sums.ends.length && sums.ends[group] <= start) group++;
      if (group < sums.counts.length) sums.counts[group]++;
    }
    if (flags & droppedFlag) {
      if (summed) continue;
      const cx = Math.max(leftmost + 4, x0);
      diamonds.add(row, cx, cx);
      dropped++;
      continue;
    }
    const x1 = Math.max(x0 + 2, left + notes[at + E] * scale);
    if (flags & cutFlag) {
      cut.add(row, x0, x0 + Math.max(x1 - x0, 3));
      if (summed) continue;
      const mark = Math.max(x1, x0 + 3) - 2;
      marks.add(row, mark, mark + 2);
      shortened++;
    } else {
      whole.add(row, x0, x0 + Math.max(x1 - x0, 2));
    }
  }
  const fill = (runs, style, top, tall) => {
    g.fillStyle = style;
    runs.forEach((row, from, to) => g.fillRect(from, y + row + top, to - from, tall));
  };
  fill(whole, colors.note, -3, barHeight);
  fill(cut, colors.cut, -3, barHeight);
  fill(marks, colors.mark, -6, barHeight + 6);
  // A run of diamonds is one shape: the first's and the last's ends joined by a band.
  g.fillStyle = colors.dropped;
  g.beginPath();
  diamonds.forEach((row, first, last) => {
    const cy = y + row - 3 + barHeight / 2;
    g.moveTo(first - 4, cy);
    g.lineTo(first, cy - 4);
    g.lineTo(last, cy - 4);
    g.lineTo(last + 4, cy);
    g.lineTo(last, cy + 4);
    g.lineTo(first, cy + 4);
  });
  g.fill();
  return { bars: to - from, shortened, dropped };
}
