// The voice map, a piano roll: one lane for every written part, grouped by channel, each note
// a bar at its pitch from its note-on to the event that ended it. A lane spans its own range
// of pitches, every semitone a row of its own (black keys shaded, a line at every C, named
// beside it), as tall as it can be while sixteen channels still fit in a laptop's screen; a
// lane folds to a strip. Notes cut short to make room for another are drawn distinctly:
// shortened ones red with a mark at their end, dropped ones (cut the moment they began) as a
// diamond; zoomed out, the cut notes of each bar are summed into one mark with their count.
// Bars and beats from the song's time signatures, the tempo changes and the loop run along
// the top; a muted channel's lanes are greyed, a channel left out shows as a hatched heading.
// Only what is in view is drawn, so that songs of millions of notes scroll smoothly.
import { drawDenseNotes } from './bars.js';
import { kTicksPerQuarter } from './constants.js';
import { onceAFrame } from './frames.js';
import { channelTitle } from './instruments.js';
import { barBeat, forEachLine, meterMap, nearestBeat, noteValue, shortestBar } from './meter.js';
import { noteName } from './notes.js';
import * as records from './records.js';
import { channelReports } from './records.js';
import { partitionPoint } from './search.js';

const kRuler = 26;
const kLabels = 64;
// On a touch screen a channel's heading is taller, so that its buttons are far enough apart
// for a finger.
const kTouch = matchMedia('(pointer: coarse)').matches;
const kChannelHead = kTouch ? 28 : 18;
const kButton = kTouch ? 30 : 20; // the width of the mute and solo buttons
const kTitleAt = 6 + 2 * kButton + 14;
const kStrip = 12; // a folded lane
const kTempoLane = 18; // the lane of a part that carries only the tempo
const kSemitone = 3; // the least height of a pitch's row, where the lane has room
const kLaneMargin = 4; // above and below a lane's highest and lowest rows
const kLeastLane = 22;
const kTallestLane = 300;
// The map's height on a laptop's screen, which sixteen channels' lanes share when they must.
const kLaptopMap = 680;
// Zoomed out so far that a quarter note is narrower than this, the cut notes of a bar are
// summed into one mark: one each would run together.
const kSummedBelow = 12;
const kBlackKeys = new Set([1, 3, 6, 8, 10]);

// The width of a text in the canvas's font, measured once: zoomed out, a screen's summed
// marks say the same few counts thousands of times.
const widths = new Map();
// A count as a mark of cut notes shows it, in four characters at most (13,743 as "14k"), so
// that marks stay apart in the narrowest group of bars; hovering one gives the exact count.
function countText(count) {
  if (count < 10000) return String(count);
  if (count < 999500) return `${Math.round(count / 1000)}k`;
  return count < 9950000 ? `${(count / 1e6).toFixed(1)}M` : `${Math.round(count / 1e6)}M`;
}

function textWidth(g, text) {
  const key = `${g.font}\n${text}`;
  let width = widths.get(key);
  if (width === undefined) {
    if (widths.size > 4096) widths.clear();
    width = g.measureText(text).width;
    widths.set(key, width);
  }
  return width;
}

// What drawDenseNotes takes of a lane and of the page's colours, built in one place: the
// warm-up below hands it objects of the same shape as a song's lanes do.
function denseGeometry(y, height, left, scale, pitchTop, pitchStep, barHeight, summed) {
  return { y, height, left, scale, leftmost: kLabels, pitchTop, pitchStep, barHeight, summed };
}
function denseColors(color) {
  return { note: color('--map-note'), cut: color('--map-cut'), mark: color('--map-cut-mark'), dropped: color('--map-dropped') };
}

// Draws a made-up dense lane a few times on a canvas of its own, so that the browser has
// compiled the loop over a song's notes well before the first song: the first screen of a
// ten-megabyte song otherwise took about half as long again to draw.
export function warmUpDrawing() {
  const kNotes = 40000;
  const view = records.notesView({ notes: new Uint32Array(kNotes * records.notesView({ notes: null }).width) });
  for (let note = 0, seed = 1; note < kNotes; note++) {
    seed = (seed * 1103515245 + 12345) >>> 0;
    const at = note * view.width;
    view.notes[at + view.start] = note * 60;
    view.notes[at + view.end] = note * 60 + 60 + (seed % 960);
    view.notes[at + view.flags] = [0, 0, 0, view.cutFlag, view.droppedFlag][(seed >>> 16) % 5] | (36 + ((seed >>> 8) % 48)) << view.pitchShift;
  }
  const canvas = document.createElement('canvas');
  canvas.width = 400;
  canvas.height = 100;
  const g = canvas.getContext('2d');
  const color = () => '#000';
  for (const summed of [true, false, true, false]) {
    const sums = summed ? { ends: Array.from({ length: 100 }, (_, i) => (i + 1) * 24000), counts: new Uint32Array(100) } : null;
    drawDenseNotes(g, view, 0, kNotes, denseGeometry(0, 100, kLabels, 336 / (kNotes * 60), 100, 1, 2, summed), denseColors(color), sums);
  }
}

export class VoiceMap {
  #scroller;
  #canvas;
  #spacer;
  #tooltip;
  #controls;
  #result = null;
  #rows = []; // {y, height, channel, leftOut} for headings, {y, height, lane, low, high} for lanes
  #sizeDrawn = ''; // the box's size when last drawn (see #size)
  #ranges = []; // per lane: its lowest and highest pitch
  #folded = new Set(); // lanes folded to a strip, by their channel and part
  #ticks = 0;
  #pixelsPerTick = 0.05;
  #loop = null; // {from, to} in ticks, drawn over the ruler and the lanes
  #badges = []; // the summed marks drawn last, for hovering: {x, y, lane, from, to}
  onLaneClick = () => {};
  onRulerClick = () => {}; // with the tick clicked on the ruler, where playing starts
  onLoop = () => {}; // with the ticks a drag along the ruler spans
  // Whether a channel (from 1) is heard, and what the mute and solo buttons on a channel's
  // heading do: set by the playback.
  isAudible = () => true;
  isMuted = () => false;
  isSoloed = () => false;
  onToggle = () => {}; // with 'mute' or 'solo' and the channel (from 1)

  constructor(scroller) {
    this.#scroller = scroller;
    this.#canvas = scroller.querySelector('canvas');
    this.#spacer = scroller.querySelector('.map-spacer');
    this.#tooltip = scroller.querySelector('.map-tooltip');
    this.#playheadMark = scroller.querySelector('.map-playhead');
    this.#controls = scroller.querySelector('.map-controls');
    scroller.addEventListener('scroll', () => {
      this.#redraw();
      this.#placePlayhead();
      this.#placeControls();
    });
    // Drawn afresh when its box has a new size; not when it is observed at the size it was
    // just drawn at (a new song's map is drawn, then found resized to what it was drawn for).
    new ResizeObserver(() => {
      if (this.#sizeDrawn !== this.#size()) this.#redraw();
    }).observe(scroller);
    this.#canvas.addEventListener('mousemove', (event) => this.#hover(event));
    this.#canvas.addEventListener('mouseleave', () => (this.#tooltip.hidden = true));
    // A finger on the ruler chooses a stretch: the map does not scroll under it.
    this.#canvas.addEventListener('touchstart', (event) => {
      const top = this.#canvas.getBoundingClientRect().top;
      if (event.touches.length === 1 && event.touches[0].clientY - top < kRuler) event.preventDefault();
    }, { passive: false });
    // Along the ruler, a click moves the playhead and a drag chooses the stretch to loop.
    this.#canvas.addEventListener('pointerdown', (event) => {
      if (event.clientY - this.#canvas.getBoundingClientRect().top >= kRuler) return;
      this.#dragFrom = this.#tickAt(event);
      this.#dragging = false;
      this.#canvas.setPointerCapture?.(event.pointerId);
    });
    this.#canvas.addEventListener('pointermove', (event) => {
      if (this.#dragFrom === null) return;
      const tick = this.#tickAt(event);
      if (!this.#dragging && Math.abs(tick - this.#dragFrom) * this.#pixelsPerTick < 6) return;
      this.#dragging = true;
      // The ends fall on beats, or on bar lines where beats are too close to aim at.
      const barsOnly = Math.min(...this.#meters.map((m) => m.beat)) * this.#pixelsPerTick < 8;
      const [a, b] = [nearestBeat(this.#meters, this.#dragFrom, barsOnly), nearestBeat(this.#meters, tick, barsOnly)];
      this.#loop = { from: Math.min(a, b), to: Math.max(a, b) };
      this.#redraw();
    });
    // A click brings the lane's part into the MML view. A tap shows what hovering shows, and a
    // second tap on the same lane brings its part.
    this.#canvas.addEventListener('pointerup', (event) => {
      if (this.#dragFrom !== null) {
        const from = this.#dragFrom;
        this.#dragFrom = null;
        if (this.#dragging) this.onLoop(this.#loop.from, this.#loop.to);
        else this.onRulerClick(from);
        return;
      }
      const point = this.#point(event);
      const row = this.#rowAt(point.y);
      const lane = row?.lane ?? -1;
      if ((event.pointerType === 'touch' || event.pointerType === 'pen') && lane !== this.#tapped) {
        this.#tapped = lane;
        this.#hover(event);
        return;
      }
      this.#tapped = -1;
      if (lane >= 0) this.onLaneClick(records.laneHeading(this.#result, lane));
    });
  }

  // Shows a conversion's map (as the engine gives it; records.js reads it).
  show(result) {
    this.#result = result;
    this.#meters = meterMap(result);
    const reports = channelReports(result.channels ?? new Uint32Array(0));
    this.#reports = new Map(reports.map((report) => [report.channel - 1, report]));
    this.#titles = new Map(
      reports.map((report) => [
        report.channel - 1, channelTitle(report.channel, report.program, result.names?.[report.channel - 1]),
      ]),
    );
    this.#ranges = [];
    this.#ticks = records.songEnd(result);
    for (let lane = 0; lane < records.laneCount(result); lane++) {
      // The converter found each lane's range of pitch.
      const notes = records.laneNoteCount(result, lane);
      this.#ranges.push(notes ? [records.laneLowest(result, lane), records.laneHighest(result, lane)] : null);
    }
    this.#layOut();
  }

  // Redraws what depends on the playback's choices: the muted lanes and the buttons.
  refresh() {
    for (const button of this.#controls.querySelectorAll('[data-toggle]')) {
      const channel = Number(button.dataset.channel);
      const on = button.dataset.toggle === 'mute' ? this.isMuted(channel) : this.isSoloed(channel);
      button.setAttribute('aria-pressed', String(on));
    }
    this.#redraw();
  }

  // The stretch that plays over and over, or null.
  set loop(loop) {
    this.#loop = loop;
    this.#redraw();
  }

  // Marks where playing is (a tick), or nothing; `follow` scrolls the map along with it.
  // The mark is an element of its own over the canvas, so that moving it redraws nothing.
  playhead(tick, follow = false) {
    this.#playhead = tick;
    if (follow && tick !== null) {
      const at = kLabels + tick * this.#pixelsPerTick;
      const left = this.#scroller.scrollLeft;
      const width = this.#scroller.clientWidth;
      if (at < left + kLabels || at > left + width - 20) this.#scroller.scrollLeft = at - kLabels - 20;
    }
    this.#placePlayhead();
  }

  // Horizontal zoom in pixels per tick, keeping the playhead where it is on screen when it is
  // in view, else the middle of the view.
  zoom(pixelsPerTick) {
    const left = this.#scroller.scrollLeft;
    const width = this.#scroller.clientWidth;
    const at = this.#playhead === null ? -1 : kLabels + this.#playhead * this.#pixelsPerTick - left;
    const anchor = at >= kLabels && at <= width ? at - kLabels : width / 2;
    const tick = (left + anchor) / this.#pixelsPerTick;
    this.#pixelsPerTick = pixelsPerTick;
    this.#resize();
    this.#scroller.scrollLeft = tick * pixelsPerTick - anchor;
  }

  // Back to the start of the song and the first lane.
  home() {
    this.#scroller.scrollLeft = 0;
    this.#scroller.scrollTop = 0;
  }

  // The zoom that fits the whole song in view.
  zoomForSong() {
    return (this.#scroller.clientWidth - kLabels - 8) / Math.max(this.#ticks, shortestBar(this.#meters));
  }

  // The tick where the song's last note ends.
  get ticks() {
    return this.#ticks;
  }

  // Lanes, bars and marks drawn in the last frame, and each lane's height and pitch rows,
  // for tests.
  get drawn() {
    return this.#drawn;
  }
  // The summed marks drawn last, where they are on the canvas.
  get marks() {
    const { scrollLeft, scrollTop } = this.#scroller;
    return this.#badges.map((b) => ({ x: b.x - scrollLeft, right: b.right - scrollLeft, top: b.top - scrollTop, bottom: b.bottom - scrollTop }));
  }
  get headings() {
    return this.#rows.filter((row) => row.channel !== undefined).map(({ channel, leftOut }) => ({
      channel: channel + 1, leftOut, heard: this.isAudible(channel + 1),
    }));
  }
  get lanes() {
    return this.#rows.filter((row) => row.lane !== undefined).map(({ lane, y, height, low, high, folded }) => ({
      lane, y, height, low, high, folded, semitone: low === undefined || folded ? 0 : this.#semitone(height, low, high),
    }));
  }

  #height = 0;
  #meters = meterMap(records.emptyResult());
  #titles = new Map();
  #reports = new Map();
  #tapped = -1; // the lane tapped last, whose part a second tap brings
  #playhead = null;
  #playheadMark;
  #dragFrom = null; // the tick a press on the ruler began at
  #dragging = false;
  #drawn = { lanes: 0, bars: 0, shortened: 0, dropped: 0, tempos: 0, summed: 0 };
  #later = 0; // the frame that draws the lanes out of the window's sight

  #laneChannel(lane) {
    return records.laneChannel(this.#result, lane);
  }
  #lanePart(lane) {
    return records.lanePart(this.#result, lane);
  }
  #laneKey(lane) {
    return `${this.#laneChannel(lane)}:${this.#lanePart(lane)}`;
  }

  // A row for each channel's heading and each of its lanes, and for every channel left out,
  // in the order of the channels. A lane gets 3 px or more for each semitone of its range,
  // up to its share of a laptop's screen.
  #layOut() {
    const result = this.#result;
    const lanes = records.laneCount(result);
    const channels = new Set(Array.from({ length: lanes }, (_, lane) => this.#laneChannel(lane)));
    const leftOut = [...this.#reports.values()]
      .filter((report) => report.omitted && report.notes > 0 && !channels.has(report.channel - 1))
      .map((report) => report.channel - 1);
    const heads = channels.size + leftOut.length;
    const share = Math.floor((kLaptopMap - kRuler - heads * kChannelHead) / Math.max(lanes, 1));
    const tallest = Math.min(kTallestLane, Math.max(kLeastLane, share));
    this.#rows = [];
    let y = kRuler;
    let channel = -1;
    const heading = (at, isLeftOut) => {
      this.#rows.push({ y, height: kChannelHead, channel: at, leftOut: isLeftOut });
      y += kChannelHead;
    };
    const headLeftOutBefore = (limit) => {
      while (leftOut.length && leftOut[0] < limit) heading(leftOut.shift(), true);
    };
    for (let lane = 0; lane < lanes; lane++) {
      if (this.#laneChannel(lane) !== channel) {
        channel = this.#laneChannel(lane);
        headLeftOutBefore(channel);
        heading(channel, false);
      }
      const range = this.#ranges[lane];
      const folded = this.#folded.has(this.#laneKey(lane));
      let height = kTempoLane;
      if (range && folded) height = kStrip;
      else if (range) height = Math.max(kLeastLane, Math.min(tallest, (range[1] - range[0] + 1) * kSemitone + 2 * kLaneMargin));
      this.#rows.push({ y, height, lane, low: range?.[0], high: range?.[1], folded });
      y += height;
    }
    headLeftOutBefore(Infinity);
    this.#height = y;
    // As tall as its lanes (and the scroll bar), up to most of a screen: a song of one lane
    // leaves no empty box.
    this.#scroller.style.height = y > kRuler ? `min(calc(100vh - 96px), ${Math.max(y + 24, 140)}px)` : '';
    this.#makeControls();
    this.#resize();
  }

  // The buttons on the map: mute and solo on each channel's heading, fold on each lane.
  #makeControls() {
    const make = (row, text, label, key) => {
      const button = document.createElement('button');
      button.type = 'button';
      button.className = 'map-button';
      button.textContent = text;
      button.setAttribute('aria-label', label);
      button.dataset.focus = key;
      button.style.top = `${row.y + (row.lane === undefined ? (kChannelHead - (kTouch ? 24 : 15)) / 2 : 2)}px`;
      this.#controls.append(button);
      return button;
    };
    this.#controls.replaceChildren();
    for (const row of this.#rows) {
      if (row.channel !== undefined) {
        const channel = row.channel + 1;
        const name = this.#titles.get(row.channel) ?? `Channel ${channel}`;
        for (const [kind, text, x] of [['mute', 'M', 6], ['solo', 'S', 6 + kButton + 2]]) {
          const on = kind === 'mute' ? this.isMuted(channel) : this.isSoloed(channel);
          const button = make(row, text, `${kind === 'mute' ? 'Mute' : 'Solo'} ${name}`, `map-${kind}-${channel}`);
          button.style.left = `${x}px`;
          button.dataset.toggle = kind;
          button.dataset.channel = String(channel);
          button.title = kind === 'mute' ? 'mute: leave this channel out of what plays' : 'solo: play only the soloed channels';
          button.setAttribute('aria-pressed', String(on));
          button.addEventListener('click', () => this.onToggle(kind, channel));
        }
      } else if (row.low !== undefined) {
        const lane = row.lane;
        const where = `part ${this.#lanePart(lane) + 1} of channel ${this.#laneChannel(lane) + 1}`;
        const button = make(row, row.folded ? '▸' : '▾', `${row.folded ? 'Unfold' : 'Fold'} ${where}`, `map-fold-${this.#laneKey(lane)}`);
        button.classList.add('fold');
        button.style.left = '4px';
        button.setAttribute('aria-expanded', String(!row.folded));
        button.addEventListener('click', () => {
          const key = this.#laneKey(lane);
          if (this.#folded.has(key)) this.#folded.delete(key);
          else this.#folded.add(key);
          this.#layOut();
          this.#controls.querySelector(`[data-focus="map-fold-${key}"]`)?.focus();
        });
      }
    }
    // Placed as the map is drawn: reading where it has scrolled to now would lay the page out
    // before the frame does.
  }

  // The buttons stay in the label column while the lanes scroll sideways, and under the ruler.
  #placeControls() {
    const { scrollLeft, scrollTop } = this.#scroller;
    this.#controls.style.transform = `translateX(${scrollLeft}px)`;
    this.#controls.style.clipPath = `inset(${scrollTop + kRuler}px 0 0 0)`;
    this.#controls.style.height = `${this.#height}px`;
  }

  #placePlayhead() {
    const mark = this.#playheadMark;
    const at = this.#playhead === null ? 0 : kLabels + this.#playhead * this.#pixelsPerTick;
    mark.hidden = this.#playhead === null || at - this.#scroller.scrollLeft < kLabels;
    mark.style.transform = `translateX(${at}px)`;
    mark.style.height = `${Math.max(this.#height, this.#scroller.clientHeight)}px`;
  }

  #resize() {
    this.#placePlayhead();
    this.#spacer.style.width = `${kLabels + this.#ticks * this.#pixelsPerTick + 40}px`;
    this.#spacer.style.height = `${this.#height}px`;
    this.#redraw();
  }

  #redraw = onceAFrame(() => this.#draw());

  #point(event) {
    const box = this.#canvas.getBoundingClientRect();
    return { x: event.clientX - box.left + this.#scroller.scrollLeft, y: event.clientY - box.top + this.#scroller.scrollTop };
  }

  #tickAt(event) {
    return Math.max(0, Math.round((this.#point(event).x - kLabels) / this.#pixelsPerTick));
  }

  #rowAt(y) {
    const index = partitionPoint(0, this.#rows.length, (i) => this.#rows[i].y + this.#rows[i].height <= y);
    const row = this.#rows[index];
    return row && y >= row.y ? row : undefined;
  }

  // The height of a pitch's row in a lane.
  #semitone(height, low, high) {
    return (height - 2 * kLaneMargin) / (high - low + 1);
  }

  // The index of the first note of the lane whose bar may reach `tick` or beyond.
  #firstReaching(lane, tick) {
    if (tick <= 0) return 0; // every note reaches the song's start
    const reach = records.laneReaches(this.#result, lane);
    return partitionPoint(0, reach.length, (i) => reach[i] < tick);
  }

  #summed() {
    return kTicksPerQuarter * this.#pixelsPerTick < kSummedBelow;
  }

  // The box's size as drawn: its CSS pixels and the screen's pixels to one of them.
  #size() {
    return `${this.#scroller.clientWidth}x${this.#scroller.clientHeight}@${window.devicePixelRatio || 1}`;
  }

  #draw() {
    const canvas = this.#canvas;
    cancelAnimationFrame(this.#later);
    this.#later = 0;
    // Where the window shows the canvas, before anything here changes the page's layout.
    const box = canvas.getBoundingClientRect();
    const sight = { from: -box.top, to: window.innerHeight - box.top };
    const ratio = window.devicePixelRatio || 1;
    const width = this.#scroller.clientWidth;
    const height = this.#scroller.clientHeight;
    this.#sizeDrawn = `${width}x${height}@${ratio}`; // as #size() gives it
    this.#placeControls();
    canvas.width = Math.round(width * ratio);
    canvas.height = Math.round(height * ratio);
    canvas.style.width = `${width}px`;
    canvas.style.height = `${height}px`;
    const g = canvas.getContext('2d');
    g.setTransform(ratio, 0, 0, ratio, 0, 0);
    const style = getComputedStyle(this.#scroller);
    // Read once a frame: a style's lookup costs more than the bar it colours.
    const colors = new Map();
    const color = (name) => {
      if (!colors.has(name)) colors.set(name, style.getPropertyValue(name).trim());
      return colors.get(name);
    };
    g.fillStyle = color('--map-background');
    g.fillRect(0, 0, width, height);
    this.#drawn = { lanes: 0, bars: 0, shortened: 0, dropped: 0, tempos: 0, summed: 0 };
    this.#badges = [];
    if (!this.#result) return;

    const left = this.#scroller.scrollLeft;
    const top = this.#scroller.scrollTop;
    const scale = this.#pixelsPerTick;
    const x = (tick) => kLabels + tick * scale - left;
    const fromTick = Math.max(0, (left - kLabels) / scale);
    const toTick = (left + width) / scale;

    // Bar lines behind the lanes, from the time signatures; beats too when they are far
    // enough apart to tell; every second, fourth... bar when bars are narrow. The same bars,
    // or groups of bars, sum the cut notes when zoomed out.
    const narrowest = shortestBar(this.#meters);
    const barStep = Math.max(1, 2 ** Math.ceil(Math.log2(40 / (narrowest * scale))));
    const beats = barStep === 1 && Math.min(...this.#meters.map((m) => m.beat)) * scale >= 14;
    const barLines = [];
    const groups = [];
    const lastTick = Math.min(toTick, this.#ticks + narrowest);
    forEachLine(this.#meters, fromTick, lastTick, barStep, beats, (tick, bar, isBar) => {
      if (isBar) groups.push({ tick, bar });
      const lineX = Math.round(x(tick)) + 0.5;
      if (lineX < kLabels) return;
      if (isBar) barLines.push(lineX, bar);
    });
    // A group ends where the next begins; the last, one step of bars later.
    for (let i = 0; i < groups.length; i++) {
      groups[i].end = i + 1 < groups.length ? groups[i + 1].tick : groups[i].tick + barStep * narrowest;
    }
    const view = { g, x, fromTick, toTick, width, color, groups, barStep, beats, lastTick };

    const font = color('--map-font');
    // The lanes out of the window's sight (below its edge, or above it) follow a frame later:
    // the screen a musician sees comes first.
    const later = [];
    for (const row of this.#rows) {
      const y = row.y - top;
      if (y + row.height < kRuler || y > height) continue;
      if (row.channel !== undefined) {
        this.#drawHeading(g, row, y, width, color, font);
        continue;
      }
      if (y > sight.to || y + row.height < sight.from) later.push(row);
      else this.#drawLane(view, row, y);
    }
    if (later.length > 0) this.#later = requestAnimationFrame(() => this.#drawLater(view, later, top));

    this.#drawLoop(view, kRuler, height);

    // The label column and the ruler stay in place while the lanes scroll.
    g.fillStyle = color('--map-ruler');
    g.fillRect(0, 0, width, kRuler);
    if (this.#loop) {
      const x0 = Math.max(kLabels, x(this.#loop.from));
      const x1 = x(this.#loop.to);
      if (x1 > x0) {
        g.fillStyle = color('--map-loop-ruler');
        g.fillRect(x0, kRuler - 8, x1 - x0, 8);
      }
    }
    g.fillStyle = color('--map-text');
    g.font = `11px ${font}`;
    for (let i = 0; i < barLines.length; i += 2) g.fillText(String(barLines[i + 1]), barLines[i] + 3, 11);
    // Every change of tempo is marked once (a tempo event that repeats the tempo is no
    // change); zoomed out, marks closer than a few pixels are drawn as one. A mark is named
    // only where its name runs into neither the last name nor the next mark.
    g.fillStyle = color('--map-tempo');
    const marks = [];
    let last = null;
    for (let i = 0; i < records.tempoCount(this.#result); i++) {
      const bpm = records.tempoBpm(this.#result, i);
      if (bpm === last) continue;
      last = bpm;
      const tx = x(records.tempoTime(this.#result, i));
      if (tx < kLabels - 1 || tx > width || tx < (marks.at(-1)?.tx ?? -Infinity) + 6) continue;
      marks.push({ tx, bpm });
    }
    let labelled = -Infinity;
    for (let i = 0; i < marks.length; i++) {
      const { tx, bpm } = marks[i];
      this.#drawn.tempos++;
      g.beginPath();
      g.moveTo(tx, kRuler - 1);
      g.lineTo(tx - 4, kRuler - 9);
      g.lineTo(tx + 4, kRuler - 9);
      g.fill();
      const label = `t${bpm}`;
      const end = tx + 5 + textWidth(g, label);
      if (tx + 5 < labelled + 8 || end > (marks[i + 1]?.tx ?? Infinity) - 8) continue;
      g.fillText(label, tx + 5, kRuler - 3);
      labelled = end;
    }
    g.fillStyle = color('--map-labels');
    g.fillRect(0, 0, kLabels, kRuler);
  }

  // The loop's stretch over the lanes, from `y0` to `y1`.
  #drawLoop(view, y0, y1) {
    if (!this.#loop) return;
    const { g, x, color } = view;
    const x0 = Math.max(kLabels, x(this.#loop.from));
    const x1 = x(this.#loop.to);
    if (x1 <= x0) return;
    g.fillStyle = color('--map-loop');
    g.fillRect(x0, y0, x1 - x0, y1 - y0);
  }

  // The lanes that #draw left for the next frame, each within its own rows: the ruler and
  // the headings drawn already stay as they are. `top`: the map's scroll then (scrolling
  // draws afresh, which drops this).
  #drawLater(view, rows, top) {
    this.#later = 0;
    const { g, width } = view;
    for (const row of rows) {
      const y = row.y - top;
      const from = Math.max(y, kRuler);
      g.save();
      g.beginPath();
      g.rect(0, from, width, y + row.height - from);
      g.clip();
      this.#drawLane(view, row, y);
      this.#drawLoop(view, from, y + row.height);
      g.restore();
    }
  }

  #drawHeading(g, row, y, width, color, font) {
    const report = this.#reports.get(row.channel);
    const heard = this.isAudible(row.channel + 1);
    g.fillStyle = color(row.leftOut ? '--map-left-out' : '--map-channel');
    g.fillRect(0, y, width, row.height);
    if (row.leftOut) this.#hatch(g, 0, y, width, row.height, color('--map-hatch'));
    g.fillStyle = color(heard && !row.leftOut ? '--map-text' : '--map-range');
    g.font = `600 11px ${font}`;
    // A channel written without notes is channel 1's part that carries the tempo changes.
    let name = this.#titles.get(row.channel) ?? `Channel ${row.channel + 1} · tempo changes only`;
    let said = '';
    if (report?.omitted) said += ` · left out: ${report.notes} notes not written`;
    if (report?.omitted && !row.leftOut) said += '; this part carries the tempo';
    if (!heard) said += ' · muted';
    // Where the whole does not fit, the instrument's name gives way to what is said of it,
    // and that to its shortest form.
    const room = width - kTitleAt - 8;
    if (textWidth(g, name + said) > room) name = `Channel ${row.channel + 1}`;
    if (textWidth(g, name + said) > room && report?.omitted) said = ` · left out (${report.notes} notes)`;
    g.fillText(name + said, kTitleAt, y + kChannelHead / 2 + 4);
  }

  // Diagonal lines over a box: what is left out.
  #hatch(g, x0, y0, width, height, stroke) {
    g.save();
    g.beginPath();
    g.rect(x0, y0, width, height);
    g.clip();
    g.strokeStyle = stroke;
    g.lineWidth = 1;
    g.beginPath();
    for (let at = x0 - height; at < x0 + width; at += 8) {
      g.moveTo(at, y0 + height);
      g.lineTo(at + height, y0);
    }
    g.stroke();
    g.restore();
  }

  #drawLane(view, row, y) {
    const { g, x, fromTick, toTick, width, color } = view;
    const lane = row.lane;
    const result = this.#result;
    const first = records.laneFirstNote(result, lane);
    const count = records.laneNoteCount(result, lane);
    const heard = this.isAudible(this.#laneChannel(lane) + 1);
    const height = row.height;
    this.#drawn.lanes++;

    // The rows of the pitches: black keys shaded, a line under every C.
    g.fillStyle = color('--map-lane');
    g.fillRect(kLabels, y + 1, width - kLabels, height - 2);
    let pitchY;
    let barHeight;
    if (row.low === undefined || row.folded) {
      pitchY = () => y + Math.round(height / 2) - 2;
      barHeight = 4;
    } else {
      const { low, high } = row;
      const semitone = this.#semitone(height, low, high);
      pitchY = (pitch) => y + kLaneMargin + (high - pitch) * semitone;
      barHeight = Math.max(2, Math.min(8, semitone - (semitone >= 4 ? 1 : 0)));
      if (semitone >= 2.5) {
        g.fillStyle = color('--map-black-key');
        for (let pitch = low; pitch <= high; pitch++) {
          if (kBlackKeys.has(pitch % 12)) g.fillRect(kLabels, pitchY(pitch), width - kLabels, semitone);
        }
      }
      g.fillStyle = color('--map-octave');
      for (let pitch = low; pitch <= high; pitch++) {
        if (pitch % 12 === 0) g.fillRect(kLabels, Math.round(pitchY(pitch) + semitone) - 1, width - kLabels, 1);
      }
    }
    this.#drawBarLines(view, y, height);

    g.globalAlpha = heard ? 1 : 0.3;
    const summed = this.#summed();
    const dropped = [];
    const cuts = summed ? new Uint32Array(view.groups.length) : null;
    const begin = this.#firstReaching(lane, fromTick);
    const end = partitionPoint(begin, count, (i) => records.noteStart(result, first + i) <= toTick);
    // More notes in view than pixels across: drawn as runs (bars.js), not one by one.
    const dense = end - begin > width - kLabels;
    if (dense) {
      const geometry = denseGeometry(y, height, x(0), this.#pixelsPerTick, pitchY(0), pitchY(0) - pitchY(1), barHeight, summed);
      const sums = summed ? { ends: view.groups.map((group) => group.end), counts: cuts } : null;
      const drawn = drawDenseNotes(g, records.notesView(result), first + begin, first + end, geometry, denseColors(color), sums);
      for (const key of ['bars', 'shortened', 'dropped']) this.#drawn[key] += drawn[key];
    }
    for (let i = dense ? count : begin; i < count; i++) { // one by one, where not dense
      const note = first + i;
      const start = records.noteStart(result, note);
      if (start > toTick) break;
      const noteTop = pitchY(records.notePitch(result, note));
      const cut = records.noteCut(result, note);
      this.#drawn.bars++;
      if (cut && summed) {
        const group = partitionPoint(0, view.groups.length, (k) => view.groups[k].end <= start);
        if (group < cuts.length) cuts[group]++;
      }
      if (records.noteDropped(result, note)) {
        if (!summed) dropped.push(x(start), noteTop + barHeight / 2); // drawn over the bars, so that none hides one
        continue;
      }
      const x0 = Math.max(kLabels, x(start));
      const x1 = Math.max(x0 + 2, x(records.noteEnd(result, note)));
      g.fillStyle = cut ? color('--map-cut') : color('--map-note');
      g.fillRect(x0, noteTop, Math.max(x1 - x0, cut ? 3 : 2), barHeight);
      if (cut && !summed) {
        g.fillStyle = color('--map-cut-mark');
        g.fillRect(Math.max(x1, x0 + 3) - 2, noteTop - 3, 2, barHeight + 6);
        this.#drawn.shortened++;
      }
    }
    g.fillStyle = color('--map-dropped');
    for (let i = 0; i < dropped.length; i += 2) {
      const [cx, cy] = [Math.max(kLabels + 4, dropped[i]), dropped[i + 1]];
      g.beginPath();
      g.moveTo(cx, cy - 4);
      g.lineTo(cx + 4, cy);
      g.lineTo(cx, cy + 4);
      g.lineTo(cx - 4, cy);
      g.fill();
      this.#drawn.dropped++;
    }
    if (summed) this.#drawSums(view, lane, y, height, cuts);
    g.globalAlpha = 1;
    this.#drawLabels(g, row, y, color);
  }

  #drawBarLines(view, y, height) {
    const { g, x, fromTick, lastTick, barStep, beats, color } = view;
    g.lineWidth = 1;
    forEachLine(this.#meters, fromTick, lastTick, barStep, beats, (tick, bar, isBar) => {
      const lineX = Math.round(x(tick)) + 0.5;
      if (lineX < kLabels) return;
      g.strokeStyle = isBar ? color('--map-grid') : color('--map-beat');
      g.beginPath();
      g.moveTo(lineX, y);
      g.lineTo(lineX, y + height);
      g.stroke();
    });
  }

  // One mark for the cut notes of each bar (or group of bars) in view, with their count: the
  // marks are filled as one shape, then their counts written over them.
  #drawSums(view, lane, y, height, cuts) {
    const { g, x, groups, color } = view;
    g.font = `600 10px ${color('--map-font')}`;
    const cy = y + Math.min(height / 2, 10);
    const marks = [];
    g.fillStyle = color('--map-dropped');
    g.beginPath();
    for (let k = 0; k < groups.length; k++) {
      if (!cuts[k]) continue;
      const text = countText(cuts[k]);
      const wide = Math.max(14, textWidth(g, text) + 8);
      const middle = (x(groups[k].tick) + x(groups[k].end)) / 2;
      const cx = Math.max(kLabels + wide / 2, middle);
      if (g.roundRect) g.roundRect(cx - wide / 2, cy - 7, wide, 14, 7);
      else g.rect(cx - wide / 2, cy - 7, wide, 14);
      marks.push(text, cx);
      this.#badges.push({ x: cx - wide / 2 + this.#scroller.scrollLeft, right: cx + wide / 2 + this.#scroller.scrollLeft,
        top: cy - 7 + this.#scroller.scrollTop, bottom: cy + 7 + this.#scroller.scrollTop, lane, from: groups[k].tick, to: groups[k].end });
      this.#drawn.summed++;
    }
    g.fill();
    g.fillStyle = color('--map-badge-text');
    for (let i = 0; i < marks.length; i += 2) g.fillText(marks[i], marks[i + 1] - textWidth(g, marks[i]) / 2, cy + 4);
  }

  // The label column: the part, and the C's of its range at their rows.
  #drawLabels(g, row, y, color) {
    const lane = row.lane;
    g.fillStyle = color('--map-labels');
    g.fillRect(0, y, kLabels, row.height);
    g.fillStyle = color('--map-text');
    const font = color('--map-font');
    if (row.low === undefined) {
      // A part without notes: channel 1's that carries the tempo, or one of commands alone.
      g.font = `10px ${font}`;
      const what = this.#titles.has(this.#laneChannel(lane)) && !this.#reports.get(this.#laneChannel(lane))?.omitted ? 'rests' : 'tempo';
      g.fillText(`pt:${this.#lanePart(lane) + 1} ${what}`, 6, y + 13);
      return;
    }
    g.font = `${row.folded ? 10 : 12}px ${font}`;
    g.fillText(`pt:${this.#lanePart(lane) + 1}`, 24, y + (row.folded ? 10 : 14));
    if (row.folded) return;
    const { low, high } = row;
    const semitone = this.#semitone(row.height, low, high);
    g.font = `10px ${font}`;
    g.fillStyle = color('--map-range');
    // Every C, where the octave has room for its name; else the range.
    const named = [];
    if (semitone * 12 >= 11) {
      for (let pitch = Math.ceil(low / 12) * 12; pitch <= high; pitch += 12) {
        const at = y + kLaneMargin + (high - pitch + 1) * semitone;
        if (at - 10 < y + 18 && at < y + row.height) continue; // under the part's name
        named.push(pitch);
        const text = noteName(pitch);
        g.fillText(text, kLabels - 4 - textWidth(g, text), Math.min(at, y + row.height - 2));
      }
    }
    if (named.length === 0 && row.height >= 28) {
      g.fillText(low === high ? noteName(low) : `${noteName(low)}–${noteName(high)}`, 6, y + 27);
    }
  }

  #hover(event) {
    const point = this.#point(event);
    const row = this.#rowAt(point.y);
    this.#tooltip.hidden = true;
    if (!row || row.lane === undefined || point.x - this.#scroller.scrollLeft < kLabels) return;
    const badge = this.#badges.find((b) => point.x >= b.x && point.x <= b.right && point.y >= b.top && point.y <= b.bottom);
    if (badge) return this.#tell(point, this.#summary(badge));
    const tick = (point.x - kLabels) / this.#pixelsPerTick;
    const slack = (event.pointerType === 'touch' ? 12 : 4) / this.#pixelsPerTick;
    const lane = row.lane;
    const result = this.#result;
    const first = records.laneFirstNote(result, lane);
    const count = records.laneNoteCount(result, lane);
    // Of the notes sounding under the pointer, the one whose row is nearest to it.
    let note = -1;
    let nearest = Infinity;
    for (let i = this.#firstReaching(lane, tick - slack); i < count; i++) {
      const candidate = first + i;
      const start = records.noteStart(result, candidate);
      if (start > tick + slack) break;
      if (records.noteEnd(result, candidate) + slack < tick) continue;
      let distance = 0;
      if (row.low !== undefined && !row.folded) {
        const semitone = this.#semitone(row.height, row.low, row.high);
        const middle = row.y + kLaneMargin + (row.high - records.notePitch(result, candidate) + 0.5) * semitone;
        distance = Math.abs(point.y - middle);
      }
      if (distance < nearest) [note, nearest] = [candidate, distance];
    }
    if (note >= 0) {
      const start = records.noteStart(result, note);
      const end = records.noteEnd(result, note);
      const pitch = records.notePitch(result, note);
      const dropped = records.noteDropped(result, note);
      const cut = dropped
        ? ' · dropped: cut the moment it began'
        : records.noteCut(result, note)
          ? ' · shortened: cut to make room for another note'
          : '';
      const again = event.pointerType === 'touch' ? ' · tap again for its MML' : '';
      const songEnd = dropped ? this.songEnd(this.#laneChannel(lane), pitch, start) : undefined;
      const length = (ticks) => `${noteValue(ticks) ? `${noteValue(ticks)}, ` : ''}${ticks} ticks`;
      const lengthText = dropped
        ? songEnd === undefined ? 'its length in the song: finding it…' : `${length(songEnd - start)} in the song`
        : length(end - start);
      this.#tell(point,
        `${noteName(pitch)} · ${barBeat(this.#meters, start)} · ${lengthText} (from ${start}) · ` +
        `ch:${this.#laneChannel(lane) + 1} pt:${this.#lanePart(lane) + 1}${cut}${again}`);
      if (dropped && songEnd === undefined) this.whenSongNotes?.(() => this.#hover(event));
      return;
    }
  }

  // The tick a dropped note ended at in the song (as the file plays it), once the file's own
  // notes are known: set by the playback, which has them.
  songEnd = () => undefined;
  whenSongNotes = null;

  // What a summed mark stands for: the bar, the count, and the notes by name.
  #summary(badge) {
    const result = this.#result;
    const first = records.laneFirstNote(result, badge.lane);
    const count = records.laneNoteCount(result, badge.lane);
    const names = [];
    let dropped = 0;
    let shortened = 0;
    for (let i = this.#firstReaching(badge.lane, badge.from); i < count; i++) {
      const note = first + i;
      const start = records.noteStart(result, note);
      if (start >= badge.to) break;
      if (start < badge.from || !records.noteCut(result, note)) continue;
      if (records.noteDropped(result, note)) dropped++;
      else shortened++;
      if (names.length < 8) names.push(noteName(records.notePitch(result, note)));
    }
    const total = dropped + shortened;
    const bars = barBeat(this.#meters, badge.from).replace(/, beat.*/, '');
    const through = barBeat(this.#meters, Math.max(badge.from, badge.to - 1)).replace(/, beat.*/, '').replace('bar ', '');
    const where = bars.replace('bar ', '') === through ? bars : `${bars.replace('bar ', 'bars ')}–${through}`;
    return `${where}: ${total} ${total === 1 ? 'note' : 'notes'} cut (${dropped} dropped, ${shortened} shortened): ` +
      `${names.join(' ')}${total > names.length ? ' …' : ''} · zoom in to see each`;
  }

  #tell(point, text) {
    this.#tooltip.textContent = text;
    // Inside the visible part of the map, whichever side of the pointer has room.
    this.#tooltip.hidden = false;
    const left = this.#scroller.scrollLeft;
    const right = left + this.#scroller.clientWidth;
    const wide = this.#tooltip.offsetWidth;
    const tall = this.#tooltip.offsetHeight; // a long text wraps
    const x = point.x + 12 + wide <= right ? point.x + 12 : Math.max(left + 4, point.x - 12 - wide);
    const below = point.y + 12 + tall + 6 <= this.#scroller.scrollTop + this.#scroller.clientHeight;
    const y = below ? point.y + 12 : Math.max(this.#scroller.scrollTop + 2, point.y - 10 - tall);
    this.#tooltip.style.left = `${x}px`;
    this.#tooltip.style.top = `${y}px`;
  }
}
