// How the page names notes and times: MML note names with their octave, as the MML that
// mmlify writes spells them (middle C, note 60, is o5c), and the tempo map from ticks to
// seconds.

import { kNoteNames, kTicksPerQuarter } from './constants.js';
import { tempoBpm, tempoCount, tempoTime } from './records.js';
import { lastAtOrBefore } from './search.js';

export function noteName(pitch) {
  return `o${Math.floor(pitch / kNoteNames.length)}${kNoteNames[pitch % kNoteNames.length]}`;
}

// Seconds at a tick, following the map's tempo changes (in time order); 120 until the first
// change. A tempo of 0 changes nothing. The function's `tick` does the reverse.
export function tempoMap(result) {
  const segments = [{ tick: 0, seconds: 0, perTick: 60 / (120 * kTicksPerQuarter) }];
  for (let i = 0; i < tempoCount(result); i++) {
    const tick = tempoTime(result, i);
    const bpm = tempoBpm(result, i);
    if (bpm === 0) continue;
    const last = segments[segments.length - 1];
    const seconds = last.seconds + (tick - last.tick) * last.perTick;
    const segment = { tick, seconds, perTick: 60 / (bpm * kTicksPerQuarter) };
    if (tick === last.tick) segments[segments.length - 1] = segment;
    else segments.push(segment);
  }
  const find = (key, value) => segments[lastAtOrBefore(segments.length, (i) => segments[i][key], value)];
  const seconds = (tick) => {
    const segment = find('tick', tick);
    return segment.seconds + (tick - segment.tick) * segment.perTick;
  };
  seconds.tick = (time) => {
    const segment = find('seconds', time);
    return segment.tick + (time - segment.seconds) / segment.perTick;
  };
  return seconds;
}

export function frequency(pitch) {
  return 440 * 2 ** ((pitch - 69) / 12);
}
