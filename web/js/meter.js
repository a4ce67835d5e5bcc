// Musical time: bars and beats from the song's time signatures (4/4 until the first), and
// lengths as note values, at the converter's ticks a quarter note.
import { kTicksPerQuarter as kQuarter } from './constants.js';
import { meterBeats, meterCount, meterTime, meterUnit } from './records.js';
import { lastAtOrBefore } from './search.js';

const kWhole = 4 * kQuarter;

// The stretches of one time signature each: from `tick`, bars of `beats` beats of `beat`
// ticks, numbered from `bar`. A signature takes effect at the next bar line, as sequencers
// place it; one that falls inside a bar starts a new bar there.
export function meterMap(result) {
  const stretches = [{ tick: 0, bar: 0, beats: 4, beat: kQuarter }];
  for (let i = 0; i < meterCount(result); i++) {
    const last = stretches[stretches.length - 1];
    const tick = meterTime(result, i);
    const beat = kWhole / meterUnit(result, i);
    const stretch = { tick, bar: last.bar + Math.ceil((tick - last.tick) / (last.beats * last.beat)), beats: meterBeats(result, i), beat };
    if (tick === last.tick) stretches[stretches.length - 1] = { ...stretch, bar: last.bar };
    else stretches.push(stretch);
  }
  return stretches;
}

function stretchAt(stretches, tick) {
  return stretches[lastAtOrBefore(stretches.length, (i) => stretches[i].tick, tick)];
}

// A part of a beat as a musician writes it: "½", "⅗", "5/16".
const kVulgar = { '1/2': '½', '1/3': '⅓', '2/3': '⅔', '1/4': '¼', '3/4': '¾', '1/5': '⅕', '2/5': '⅖', '3/5': '⅗',
  '4/5': '⅘', '1/6': '⅙', '5/6': '⅚', '1/8': '⅛', '3/8': '⅜', '5/8': '⅝', '7/8': '⅞' };
function beatFraction(ticks, beat) {
  const gcd = (a, b) => (b === 0 ? a : gcd(b, a % b));
  const common = gcd(ticks, beat);
  const text = `${ticks / common}/${beat / common}`;
  return kVulgar[text] ?? text;
}

// Bar and beat of a tick, from 1, and where in the beat: "bar 3, beat 2", "bar 178, beat 3 ⅗".
export function barBeat(stretches, tick) {
  const stretch = stretchAt(stretches, tick);
  const into = tick - stretch.tick;
  const barLength = stretch.beats * stretch.beat;
  const bar = stretch.bar + Math.floor(into / barLength) + 1;
  const inBar = into % barLength;
  const beat = Math.floor(inBar / stretch.beat) + 1;
  const part = inBar % stretch.beat;
  return `bar ${bar}, beat ${beat}${part ? ` ${beatFraction(part, stretch.beat)}` : ''}`;
}

// Calls `line(tick, bar, isBar)` for every bar line (bar numbered from 1), and for every
// beat too when `withBeats`, from `from` to `to` ticks; `every` bars apart.
export function forEachLine(stretches, from, to, every, withBeats, line) {
  for (let i = 0; i < stretches.length; i++) {
    const stretch = stretches[i];
    const end = i + 1 < stretches.length ? stretches[i + 1].tick : Infinity;
    const barLength = stretch.beats * stretch.beat;
    let bar = Math.max(0, Math.floor((from - stretch.tick) / barLength));
    bar -= (stretch.bar + bar) % every;
    for (let tick = stretch.tick + bar * barLength; tick < end && tick <= to; bar += every, tick += every * barLength) {
      if (bar < 0) continue;
      line(tick, stretch.bar + bar + 1, true);
      if (!withBeats) continue;
      for (let beat = 1; beat < stretch.beats && tick + beat * stretch.beat < end; beat++) line(tick + beat * stretch.beat, 0, false);
    }
  }
}

// The beat (or, with `barsOnly`, the bar line) nearest to a tick.
export function nearestBeat(stretches, tick, barsOnly = false) {
  const stretch = stretchAt(stretches, tick);
  const step = barsOnly ? stretch.beats * stretch.beat : stretch.beat;
  const into = tick - stretch.tick;
  return stretch.tick + Math.round(into / step) * step;
}

// The width in ticks of the narrowest bar.
export function shortestBar(stretches) {
  return Math.min(...stretches.map((stretch) => stretch.beats * stretch.beat));
}

const kValues = [
  [kWhole, 'whole note'], [kWhole / 2, 'half note'], [kQuarter, 'quarter note'], [kQuarter / 2, 'eighth note'],
  [kQuarter / 4, 'sixteenth note'], [kQuarter / 8, '32nd note'], [kQuarter / 16, '64th note'],
];

// A length as a note value where it is one: "quarter note", "dotted eighth note", "eighth
// note triplet"; otherwise nothing.
export function noteValue(ticks) {
  for (const [length, name] of kValues) {
    if (ticks === length) return name;
    if (ticks === (length * 3) / 2) return `dotted ${name}`;
    if (ticks === (length * 2) / 3) return `${name} triplet`;
  }
  return '';
}
