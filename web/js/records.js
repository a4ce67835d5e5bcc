// The records that the converter's entry returns, one Uint32Array each (engine.js copies
// them out of the module): this module alone reads them, and each field's place comes from
// the converter's own structs (kRecords in constants.js), so the layout is written once.
//   lanes:    channel (0 to 15), part (from 0), first note, note count, where the part's
//             heading starts in the document (a byte offset),
//             notes cut short, notes dropped, lowest and highest note number (60 and 60 for none),
//             the latest end among its notes (0 for none)
//   notes:    start and end (ticks at 480 a quarter), flags (bit 0: cut short; bit 1: dropped,
//             cut with no time left; bits 8 to 15: velocity; from kPitchShift: note number)
//   tempos:   time, quarter notes per minute
//   channels: channel (from 1), parts written, notes, cut, voices needed, steered (0 or 1),
//             voices needed with the hold pedal ignored, cut notes dropped, cut notes
//             shortened, first program plus one (0: none), left out (0 or 1)
//   meters:   time, beats in a bar, the note value of a beat (4: quarter notes)
//   fit:      with --fit, for every budget worth asking about: parts, notes cut
//   chosen:   with --fit, each channel's chosen voices (0 where not chosen)
//   grids:    when asked, every candidate grid: its note value, notes moved, largest move,
//             notes lost, short length values left
// and `names`, each channel's name (from 1 to 16 at 0 to 15; '' where the file names none).
import { kCutFlag, kDroppedFlag, kPitchShift, kRecords } from './constants.js';

export const kWidths = Object.fromEntries(Object.entries(kRecords).map(([name, record]) => [name, record.width]));
const { lanes: L, notes: N, tempos: T, meters: M, channels: C, fit: F } = kRecords;

export const emptyResult = () => ({
  lanes: new Uint32Array(0), notes: new Uint32Array(0), tempos: new Uint32Array(0), meters: new Uint32Array(0), names: [],
});

export const laneCount = (result) => result.lanes.length / L.width;
export const laneChannel = (result, lane) => result.lanes[L.width * lane + L.channel];
export const lanePart = (result, lane) => result.lanes[L.width * lane + L.part];
export const laneFirstNote = (result, lane) => result.lanes[L.width * lane + L.firstNote];
export const laneNoteCount = (result, lane) => result.lanes[L.width * lane + L.noteCount];
export const laneHeading = (result, lane) => result.lanes[L.width * lane + L.heading];
export const laneCut = (result, lane) => result.lanes[L.width * lane + L.cut];
export const laneDropped = (result, lane) => result.lanes[L.width * lane + L.dropped];
export const laneLowest = (result, lane) => result.lanes[L.width * lane + L.lowest];
export const laneHighest = (result, lane) => result.lanes[L.width * lane + L.highest];
export const laneReach = (result, lane) => result.lanes[L.width * lane + L.reach];

// The reaches of the lane's notes, in their order: for each, the latest end among the lane's
// notes up to it. The notes are in order of their starts, so the first that reaches into a
// view is found by a binary search over these. Worked out when first asked for, since the
// whole song in view needs none.
const reachesOf = new WeakMap(); // result → each lane's reaches, as far as asked for
export function laneReaches(result, lane) {
  if (!reachesOf.has(result)) reachesOf.set(result, []);
  const lanes = reachesOf.get(result);
  if (!lanes[lane]) {
    const first = laneFirstNote(result, lane);
    const reaches = new Uint32Array(laneNoteCount(result, lane));
    for (let i = 0, reach = 0, at = N.width * first + N.end; i < reaches.length; i++, at += N.width) {
      reach = Math.max(reach, result.notes[at]);
      reaches[i] = reach;
    }
    lanes[lane] = reaches;
  }
  return lanes[lane];
}

// The tick where the song's last note ends.
export function songEnd(result) {
  let last = 0;
  for (let lane = 0; lane < laneCount(result); lane++) last = Math.max(last, laneReach(result, lane));
  return last;
}

// Where the document's lines start and its longest line, as the MML view takes them; null
// when the document is not plain ASCII, whose byte offsets would not be its text's.
export function documentLines(result, text) {
  if (!result.lines?.length || result.lines[result.lines.length - 1] !== text.length) return null;
  return { starts: result.lines, longest: result.longestLine };
}

export const noteCount = (result) => result.notes.length / N.width;
export const noteStart = (result, note) => result.notes[N.width * note + N.start];
export const noteEnd = (result, note) => result.notes[N.width * note + N.end];
export const notePitch = (result, note) => (result.notes[N.width * note + N.flags] >>> kPitchShift) & 0xff;
export const noteCut = (result, note) => (result.notes[N.width * note + N.flags] & kCutFlag) !== 0;
export const noteDropped = (result, note) => (result.notes[N.width * note + N.flags] & kDroppedFlag) !== 0;

// The notes' array itself, with each field's place and the flags: for the map's loop over
// millions of notes, where a call for each field costs more than the drawing.
export const notesView = (result) => ({
  notes: result.notes, width: N.width, start: N.start, end: N.end, flags: N.flags, pitchShift: kPitchShift,
  cutFlag: kCutFlag, droppedFlag: kDroppedFlag,
});

export const meterCount = (result) => result.meters.length / M.width;
export const meterTime = (result, i) => result.meters[M.width * i + M.time];
export const meterBeats = (result, i) => result.meters[M.width * i + M.numerator];
export const meterUnit = (result, i) => result.meters[M.width * i + M.denominator];

// The fit's budgets as [parts, cut] pairs.
export function fitCurve(result) {
  const points = [];
  for (let i = 0; i < result.fit.length; i += F.width) points.push([result.fit[i + F.parts], result.fit[i + F.lost]]);
  return points;
}

// The chart of every candidate grid, coarsest first, as objects.
export function gridChart(result) {
  const { grids: G } = kRecords;
  const grids = [];
  for (let i = 0; i + G.width <= (result.gridChart?.length ?? 0); i += G.width) {
    const field = (name) => result.gridChart[i + G[name]];
    grids.push({ grid: field('grid'), moved: field('moved'), largest: field('largest'), lost: field('lost'), shortValues: field('shortValues') });
  }
  return grids;
}

export const tempoCount = (result) => result.tempos.length / T.width;
export const tempoTime = (result, i) => result.tempos[T.width * i + T.time];
export const tempoBpm = (result, i) => result.tempos[T.width * i + T.bpm];

// Each channel's report as an object.
export function channelReports(channels) {
  const reports = [];
  for (let i = 0; i < channels.length; i += C.width) {
    const field = (name) => channels[i + C[name]];
    const program = field('program');
    reports.push({
      channel: field('channel'), parts: field('writtenParts'), notes: field('notes'), cut: field('cut'),
      needs: field('needs'), steered: field('steered') !== 0, needsWithoutPedal: field('needsWithoutPedal'),
      dropped: field('dropped'), shortened: field('shortened'), program: program === 0 ? null : program - 1,
      omitted: field('omitted') !== 0, unvoiced: field('unvoiced'),
    });
  }
  return reports;
}
