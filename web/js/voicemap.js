// The voice map: one lane for every written part, grouped by channel, each note a bar at
// its pitch from its note-on to the event that ended it; notes cut short to make room for
// another are drawn distinctly at every zoom: shortened ones red with a mark at their end,
// dropped ones (cut the moment they began) as a diamond. Bars and beats from the song's time
// signatures, and the tempo changes, run along the top.
// Only what is in view is drawn, so that songs of millions of notes scroll smoothly.
import { drawDenseNotes } from './bars.js';
import { onceAFrame } from './frames.js';
import { channelTitle } from './instruments.js';
import { barBeat, forEachLine, meterMap, noteValue, shortestBar } from './meter.js';
import { noteName } from './notes.js';
import * as records from './records.js';
import { channelReports } from './records.js';
import { partitionPoint } from './search.js';

const kRuler = 26;
const kLabels = 64;
const kChannelHead = 20;
const kLane = 34;

export class VoiceMap {
  #scroller;
  #canvas;
  #spacer;
  #tooltip;
  #result = null;
  #rows = []; // {y, height, channel} for headings, {y, height, lane} for lanes
  #reaches = []; // per lane: the latest end among its notes up to each note
  #ranges = []; // per lane: its lowest and highest pitch
  #ticks = 0;
  #pixelsPerTick = 0.05;
  onLaneClick = () => {};
  onRulerClick = () => {}; // with the tick clicked on the ruler, where playing starts

  constructor(scroller) {
    this.#scroller = scroller;
    this.#canvas = scroller.querySelector('canvas');
    this.#spacer = scroller.querySelector('.map-spacer');
    this.#tooltip = scroller.querySelector('.map-tooltip');
    this.#playheadMark = scroller.querySelector('.map-playhead');
    scroller.addEventListener('scroll', () => {
      this.#redraw();
      this.#placePlayhead();
    });
    new ResizeObserver(() => this.#redraw()).observe(scroller);
    this.#canvas.addEventListener('mousemove', (event) => this.#hover(event));
    this.#canvas.addEventListener('mouseleave', () => (this.#tooltip.hidden = true));
    // A click brings the lane's part into the MML view. A tap shows what hovering shows, and a
    // second tap on the same lane brings its part.
    this.#canvas.addEventListener('pointerup', (event) => {
      const point = this.#point(event);
      if (event.clientY - this.#canvas.getBoundingClientRect().top < kRuler) {
        const offset = point.x - kLabels;
        if (offset >= 0) this.onRulerClick(Math.round(offset / this.#pixelsPerTick));
        return;
      }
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

  // Shows a conversion's map (as the engine gives it; records.js reads it). Every lane has
  // the same scale of pitch, from the song's lowest note to its highest, so that the same
  // height is the same note in every lane.
  show(result) {
    this.#result = result;
    this.#meters = meterMap(result);
    this.#titles = new Map(
      channelReports(result.channels ?? new Uint32Array(0)).map((report) => [
        report.channel - 1, channelTitle(report.channel, report.program, result.names?.[report.channel - 1]),
      ]),
    );
    this.#rows = [];
    this.#reaches = [];
    this.#ranges = [];
    this.#ticks = 0;
    let y = kRuler;
    let channel = -1;
    for (let lane = 0; lane < records.laneCount(result); lane++) {
      if (this.#laneChannel(lane) !== channel) {
        channel = this.#laneChannel(lane);
        this.#rows.push({ y, height: kChannelHead, channel });
        y += kChannelHead;
      }
      this.#rows.push({ y, height: kLane, lane });
      y += kLane;
      // The converter found each lane's reaches and range of pitch.
      const reach = records.laneReaches(result, lane);
      this.#reaches.push(reach);
      this.#ranges.push([records.laneLowest(result, lane), records.laneHighest(result, lane)]);
      this.#ticks = Math.max(this.#ticks, reach.length ? reach[reach.length - 1] : 0);
    }
    // One scale of pitch for every lane.
    const songLow = Math.min(...this.#ranges.map(([low]) => low));
    const songHigh = Math.max(...this.#ranges.map(([, high]) => high));
    this.#scale = this.#ranges.length ? [songLow, songHigh] : [60, 60];
    this.#height = y;
    // As tall as its lanes (and the scroll bar), up to most of a screen: a song of one lane
    // leaves no empty box.
    this.#scroller.style.height = y > 0 ? `min(46vh, ${Math.max(y + 18, 140)}px)` : '';
    this.#resize();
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

  #placePlayhead() {
    const mark = this.#playheadMark;
    const at = this.#playhead === null ? 0 : kLabels + this.#playhead * this.#pixelsPerTick;
    mark.hidden = this.#playhead === null || at - this.#scroller.scrollLeft < kLabels;
    mark.style.transform = `translateX(${at}px)`;
    mark.style.height = `${Math.max(this.#height, this.#scroller.clientHeight)}px`;
  }

  // Horizontal zoom in pixels per tick, keeping the middle of the view in place.
  zoom(pixelsPerTick) {
    const middle = (this.#scroller.scrollLeft + this.#scroller.clientWidth / 2) / this.#pixelsPerTick;
    this.#pixelsPerTick = pixelsPerTick;
    this.#resize();
    this.#scroller.scrollLeft = middle * pixelsPerTick - this.#scroller.clientWidth / 2;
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

  // Lanes and bars drawn in the last frame, for tests.
  get drawn() {
    return this.#drawn;
  }

  #height = 0;
  #meters = meterMap(records.emptyResult());
  #titles = new Map();
  #scale = [60, 60]; // the song's lowest and highest note
  #tapped = -1; // the lane tapped last, whose part a second tap brings
  #playhead = null;
  #playheadMark;
  #drawn = { lanes: 0, bars: 0, shortened: 0, dropped: 0, tempos: 0 };

  #laneChannel(lane) {
    return records.laneChannel(this.#result, lane);
  }
  #lanePart(lane) {
    return records.lanePart(this.#result, lane);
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

  #rowAt(y) {
    return this.#rows.find((row) => y >= row.y && y < row.y + row.height);
  }

  // The index of the first note of the lane whose bar may reach `tick` or beyond.
  #firstReaching(lane, tick) {
    const reach = this.#reaches[lane];
    return partitionPoint(0, reach.length, (i) => reach[i] < tick);
  }

  #draw() {
    const canvas = this.#canvas;
    const ratio = window.devicePixelRatio || 1;
    const width = this.#scroller.clientWidth;
    const height = this.#scroller.clientHeight;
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
    this.#drawn = { lanes: 0, bars: 0, shortened: 0, dropped: 0, tempos: 0 };
    if (!this.#result) return;

    const left = this.#scroller.scrollLeft;
    const top = this.#scroller.scrollTop;
    const scale = this.#pixelsPerTick;
    const x = (tick) => kLabels + tick * scale - left;
    const fromTick = Math.max(0, (left - kLabels) / scale);
    const toTick = (left + width) / scale;

    // Bar lines behind the lanes, from the time signatures; beats too when they are far
    // enough apart to tell; every second, fourth... bar when bars are narrow.
    const narrowest = shortestBar(this.#meters);
    const barStep = Math.max(1, 2 ** Math.ceil(Math.log2(40 / (narrowest * scale))));
    const beats = barStep === 1 && Math.min(...this.#meters.map((m) => m.beat)) * scale >= 14;
    const barLines = [];
    g.lineWidth = 1;
    // Up to the song's end and one bar more.
    forEachLine(this.#meters, fromTick, Math.min(toTick, this.#ticks + narrowest), barStep, beats, (tick, bar, isBar) => {
      const lineX = Math.round(x(tick)) + 0.5;
      if (lineX < kLabels) return;
      g.strokeStyle = isBar ? color('--map-grid') : color('--map-beat');
      g.beginPath();
      g.moveTo(lineX, kRuler);
      g.lineTo(lineX, height);
      g.stroke();
      if (isBar) barLines.push(lineX, bar);
    });

    const font = color('--map-font');
    for (const row of this.#rows) {
      const y = row.y - top;
      if (y + row.height < kRuler || y > height) continue;
      if (row.channel !== undefined) {
        g.fillStyle = color('--map-channel');
        g.fillRect(0, y, width, row.height);
        g.fillStyle = color('--map-text');
        g.font = `600 12px ${font}`;
        // A channel written without notes is channel 1's part that carries the tempo changes.
        g.fillText(this.#titles.get(row.channel) ?? `Channel ${row.channel + 1} · tempo changes only`, 8, y + 14);
        continue;
      }
      this.#drawLane(g, row.lane, y, x, fromTick, toTick, color);
    }

    // The label column and the ruler stay in place while the lanes scroll.
    g.fillStyle = color('--map-ruler');
    g.fillRect(0, 0, width, kRuler);
    g.fillStyle = color('--map-text');
    g.font = `11px ${font}`;
    for (let i = 0; i < barLines.length; i += 2) g.fillText(String(barLines[i + 1]), barLines[i] + 3, 11);
    // Every change of tempo is marked once (a tempo event that repeats the tempo is no
    // change); its label only where it does not run into the last one.
    g.fillStyle = color('--map-tempo');
    // Zoomed out, marks closer than a few pixels are drawn as one.
    let labelled = -Infinity;
    let last = null;
    let marked = -Infinity;
    for (let i = 0; i < records.tempoCount(this.#result); i++) {
      const bpm = records.tempoBpm(this.#result, i);
      if (bpm === last) continue;
      last = bpm;
      const tx = x(records.tempoTime(this.#result, i));
      if (tx < kLabels - 1 || tx > width || tx < marked + 6) continue;
      marked = tx;
      this.#drawn.tempos++;
      g.beginPath();
      g.moveTo(tx, kRuler - 1);
      g.lineTo(tx - 4, kRuler - 9);
      g.lineTo(tx + 4, kRuler - 9);
      g.fill();
      const label = `t${records.tempoBpm(this.#result, i)}`;
      if (tx + 5 < labelled + 6) continue;
      g.fillText(label, tx + 5, kRuler - 3);
      labelled = tx + 5 + g.measureText(label).width;
    }
  }

  #drawLane(g, lane, y, x, fromTick, toTick, color) {
    const width = this.#scroller.clientWidth;
    const result = this.#result;
    const first = records.laneFirstNote(result, lane);
    const count = records.laneNoteCount(result, lane);
    const [low, high] = this.#scale;
    const span = Math.max(high - low, 1);
    const pitchY = (pitch) => y + 6 + ((high - pitch) / span) * (kLane - 16);
    this.#drawn.lanes++;

    g.fillStyle = color('--map-lane');
    g.fillRect(kLabels, y + 1, width - kLabels, kLane - 2);
    const dropped = [];
    const begin = this.#firstReaching(lane, fromTick);
    const end = partitionPoint(begin, count, (i) => records.noteStart(result, first + i) <= toTick);
    // More notes in view than pixels across: drawn as runs (bars.js), not one by one.
    const dense = end - begin > width - kLabels;
    if (dense) {
      const geometry = { y, left: x(0), scale: this.#pixelsPerTick, leftmost: kLabels, pitchTop: pitchY(0), pitchStep: (kLane - 16) / span };
      const colors = { note: color('--map-note'), cut: color('--map-cut'), mark: color('--map-cut-mark'), dropped: color('--map-dropped') };
      const drawn = drawDenseNotes(g, records.notesView(result), first + begin, first + end, geometry, colors);
      for (const key of ['bars', 'shortened', 'dropped']) this.#drawn[key] += drawn[key];
    }
    for (let i = dense ? count : begin; i < count; i++) { // one by one, where not dense
      const note = first + i;
      const start = records.noteStart(result, note);
      if (start > toTick) break;
      const top = pitchY(records.notePitch(result, note));
      this.#drawn.bars++;
      if (records.noteDropped(result, note)) {
        dropped.push(x(start), top + 2); // drawn over the bars, so that none hides one
        continue;
      }
      const x0 = Math.max(kLabels, x(start));
      const x1 = Math.max(x0 + 2, x(records.noteEnd(result, note)));
      const cut = records.noteCut(result, note);
      g.fillStyle = cut ? color('--map-cut') : color('--map-note');
      g.fillRect(x0, top, Math.max(x1 - x0, cut ? 3 : 2), 4);
      if (cut) {
        g.fillStyle = color('--map-cut-mark');
        g.fillRect(Math.max(x1, x0 + 3) - 2, top - 3, 2, 10);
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

    g.fillStyle = color('--map-labels');
    g.fillRect(0, y, kLabels, kLane);
    g.fillStyle = color('--map-text');
    g.font = `12px ${color('--map-font')}`;
    g.fillText(`pt:${this.#lanePart(lane) + 1}`, 10, y + 14);
    const [laneLow, laneHigh] = this.#ranges[lane];
    g.font = `10px ${color('--map-font')}`;
    g.fillStyle = color('--map-range');
    g.fillText(laneLow === laneHigh ? noteName(laneLow) : `${noteName(laneLow)}–${noteName(laneHigh)}`, 6, y + 27);
  }

  #hover(event) {
    const point = this.#point(event);
    const row = this.#rowAt(point.y);
    this.#tooltip.hidden = true;
    if (!row || row.lane === undefined || point.x - this.#scroller.scrollLeft < kLabels) return;
    const tick = (point.x - kLabels) / this.#pixelsPerTick;
    const slack = (event.pointerType === 'touch' ? 12 : 4) / this.#pixelsPerTick;
    const lane = row.lane;
    const result = this.#result;
    const first = records.laneFirstNote(result, lane);
    const count = records.laneNoteCount(result, lane);
    for (let i = this.#firstReaching(lane, tick - slack); i < count; i++) {
      const note = first + i;
      const start = records.noteStart(result, note);
      const end = records.noteEnd(result, note);
      if (start > tick + slack) break;
      if (end + slack < tick) continue;
      const cut = records.noteDropped(result, note)
        ? ' · dropped: cut the moment it began'
        : records.noteCut(result, note)
          ? ' · shortened: cut to make room for another note'
          : '';
      const again = event.pointerType === 'touch' ? ' · tap again for its MML' : '';
      const value = noteValue(end - start);
      this.#tooltip.textContent =
        `${noteName(records.notePitch(result, note))} · ${barBeat(this.#meters, start)} · ` +
        `${value ? `${value}, ` : ''}${end - start} ticks (from ${start}) · ` +
        `ch:${this.#laneChannel(lane) + 1} pt:${this.#lanePart(lane) + 1}${cut}${again}`;
      // Inside the visible part of the map, whichever side of the pointer has room.
      this.#tooltip.hidden = false;
      const left = this.#scroller.scrollLeft;
      const right = left + this.#scroller.clientWidth;
      const wide = this.#tooltip.offsetWidth;
      const x = point.x + 12 + wide <= right ? point.x + 12 : Math.max(left + 4, point.x - 12 - wide);
      const y = point.y + 40 <= this.#scroller.scrollTop + this.#scroller.clientHeight ? point.y + 12 : point.y - 32;
      this.#tooltip.style.left = `${x}px`;
      this.#tooltip.style.top = `${y}px`;
      return;
    }
  }
}
