// A lane drawn as runs: where its notes lie thicker than its pixels (the whole of a long
// song in view), the bars on one row of pixels that overlap are painted as one rectangle
// into the lane's pixels, which are then drawn at once, and the dropped notes' diamonds that
// overlap as one shape, so that a screen of a million notes costs a few draws; the notes are
// read straight from their array, since a call for each field of millions of notes costs
// more than the drawing.

// Bars closer than this (pixels) on a row are filled as one: the gap between them is less
// than a pixel, which their smoothed edges would all but fill anyway.
const kJoined = 1;

// The note numbers a lane's rows are looked up for; a higher one (a data byte can be up to
// 255) is worked out.
const kPitches = 128;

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

// The pixels of a lane's band of rows, painted by hand and then drawn at once: a fill call
// for each of a screen's hundred thousand runs took longer than everything else the map
// draws. One canvas and its pixels serve every lane, as large as the largest band yet.
const band = { canvas: null, image: null, pixels: null };
const rgbaOf = new Map(); // a colour as the page's styles give it → its pixel, as the canvas keeps it

function pixelOf(style) {
  if (!rgbaOf.has(style)) {
    const probe = document.createElement('canvas').getContext('2d', { willReadFrequently: true });
    probe.canvas.width = probe.canvas.height = 1;
    probe.fillStyle = style;
    probe.fillRect(0, 0, 1, 1);
    rgbaOf.set(style, new Uint32Array(probe.getImageData(0, 0, 1, 1).data.buffer)[0]);
  }
  return rgbaOf.get(style);
}

// Paints each layer's runs ([runs, style, rise, tall]: a run on row r covers `tall` pixels
// from `y + r + rise`), in order, into the band that rows `0` to `rows` of a lane at `y`
// span, and draws the band on `g` under its transform's scale (the screen's pixels to one
// of the page's), its alpha and its clip.
function paintRuns(g, y, rows, barHeight, layers) {
  const { a: scaleX, d: scaleY, e: shiftX, f: shiftY } = g.getTransform();
  const width = g.canvas.width;
  const top = Math.max(0, Math.floor(scaleY * (y - 6) + shiftY));
  const height = Math.min(g.canvas.height, Math.ceil(scaleY * (y + rows + barHeight) + shiftY)) - top;
  if (height <= 0 || width <= 0) return;
  if (!band.image || band.image.width !== width || band.image.height < height) {
    band.canvas ??= document.createElement('canvas');
    band.canvas.width = width;
    band.canvas.height = Math.max(height, band.image?.width === width ? band.image.height : 0);
    band.image = new ImageData(width, band.canvas.height);
    band.pixels = new Uint32Array(band.image.data.buffer);
  } else {
    band.pixels.fill(0, 0, width * height);
  }
  const pixels = band.pixels;
  for (const [runs, style, rise, tall] of layers) {
    const pixel = pixelOf(style);
    runs.forEach((row, from, to) => {
      // At least a pixel each way; only what falls on the band is painted.
      const left = Math.round(scaleX * from + shiftX);
      const upper = Math.round(scaleY * (y + row + rise) + shiftY) - top;
      const x0 = Math.max(0, left);
      const x1 = Math.min(width, Math.max(left + 1, Math.round(scaleX * to + shiftX)));
      const y0 = Math.max(0, upper);
      const y1 = Math.min(height, Math.max(upper + 1, Math.round(scaleY * (y + row + rise + tall) + shiftY) - top));
      for (let line = y0; line < y1; line++) {
        const at = line * width;
        for (let i = at + x0; i < at + x1; i++) pixels[i] = pixel;
      }
    });
  }
  band.canvas.getContext('2d').putImageData(band.image, 0, 0, 0, 0, width, height);
  g.save();
  g.setTransform(1, 0, 0, 1, 0, 0);
  g.drawImage(band.canvas, 0, 0, width, height, 0, top, width, height);
  g.restore();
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
  const { notes, width, start: S, end: E, flags: F, pitchShift, cutFlag, droppedFlag } = view;
  // Rows from 0: a mark starts 3 pixels above its bar, so the bar's top is row 3.
  const rows = Math.ceil(height) + 8;
  const whole = new Runs(rows);
  const cut = new Runs(rows);
  const marks = new Runs(rows);
  const diamonds = new Runs(rows);
  let shortened = 0;
  let dropped = 0;
  let group = 0;
  const rowOf = (pitch) => Math.min(rows - 1, Math.max(0, Math.round(pitchTop - pitch * pitchStep - y) + 3));
  const rowsOf = Int32Array.from({ length: kPitches }, (_, pitch) => rowOf(pitch)); // looked up, not worked out, for each note
  const marked = cutFlag | droppedFlag;
  // Most bars extend the run before them on their row: that case is worked out here, with
  // the runs' arrays at hand, rather than through a call for each note.
  const wholeRight = whole.right;
  const ends = sums?.ends, counts = sums?.counts;
  for (let note = from, at = from * width; note < to; note++, at += width) {
    const flags = notes[at + F];
    const start = notes[at + S];
    const x0 = Math.max(leftmost, left + start * scale);
    const pitch = (flags >>> pitchShift) & 0xff;
    const row = pitch < kPitches ? rowsOf[pitch] : rowOf(pitch);
    if ((flags & marked) === 0) { // most notes: a bar of their own length, at least 2 pixels
      const x1 = Math.max(x0 + 2, left + notes[at + E] * scale);
      if (x0 <= wholeRight[row] + kJoined) {
        if (x1 > wholeRight[row]) wholeRight[row] = x1;
      } else {
        whole.add(row, x0, x1);
      }
      continue;
    }
    if (summed && flags & cutFlag) {
      while (group < ends.length && ends[group] <= start) group++;
      if (group < counts.length) counts[group]++;
    }
    if (flags & droppedFlag) {
      if (summed) continue;
      const cx = Math.max(leftmost + 4, x0);
      diamonds.add(row, cx, cx);
      dropped++;
      continue;
    }
    // Shortened: a bar at least 3 pixels long with a mark at its end.
    const x1 = Math.max(x0 + 2, left + notes[at + E] * scale);
    cut.add(row, x0, x0 + Math.max(x1 - x0, 3));
    if (summed) continue;
    const mark = Math.max(x1, x0 + 3) - 2;
    marks.add(row, mark, mark + 2);
    shortened++;
  }
  paintRuns(g, y, rows, barHeight, [
    [whole, colors.note, -3, barHeight],
    [cut, colors.cut, -3, barHeight],
    [marks, colors.mark, -6, barHeight + 6],
  ]);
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
