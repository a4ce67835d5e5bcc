// The records that the converter's entry returns, one Uint32Array each (engine.js copies
// them out of the module): this module alone knows their layout, and their widths come from
// the converter's own headers (constants.js).
//   lanes:    channel (0 to 15), part (from 0), first note, note count, where the part's
//             heading starts in the document (a byte offset), notes cut short, notes dropped
//   notes:    start and end (ticks at 480 a quarter), note number, flags (bit 0: cut short;
//             bit 1: dropped, cut with no time left; bits 8 to 15: velocity)
//   tempos:   time, quarter notes per minute
//   channels: channel (from 1), parts written, notes, cut, voices needed, steered (0 or 1),
//             voices needed with the hold pedal ignored, cut notes dropped, cut notes
//             shortened, first program plus one (0: none), left out (0 or 1)
//   meters:   time, beats in a bar, the note value of a beat (4: quarter notes)
//   fit:      with --fit, for every budget worth asking about: parts, notes cut
//   chosen:   with --fit, each channel's chosen voices (0 where not chosen)
// and `names`, each channel's name (from 1 to 16 at 0 to 15; '' where the file names none).
import { kCutFlag, kDroppedFlag, kRecordWidths } from './constants.js';

export const kWidths = kRecordWidths;

export const emptyResult = () => ({
  lanes: new Uint32Array(0), notes: new Uint32Array(0), tempos: new Uint32Array(0), meters: new Uint32Array(0), names: [],
});

export const laneCount = (result) => result.lanes.length / kWidths.lanes;
export const laneChannel = (result, lane) => result.lanes[kWidths.lanes * lane];
export const lanePart = (result, lane) => result.lanes[kWidths.lanes * lane + 1];
export const laneFirstNote = (result, lane) => result.lanes[kWidths.lanes * lane + 2];
export const laneNoteCount = (result, lane) => result.lanes[kWidths.lanes * lane + 3];
export const laneHeading = (result, lane) => result.lanes[kWidths.lanes * lane + 4];
export const laneCut = (result, lane) => result.lanes[kWidths.lanes * lane + 5];
export const laneDropped = (result, lane) => result.lanes[kWidths.lanes * lane + 6];

export const noteCount = (result) => result.notes.length / kWidths.notes;
export const noteStart = (result, note) => result.notes[kWidths.notes * note];
export const noteEnd = (result, note) => result.notes[kWidths.notes * note + 1];
export const notePitch = (result, note) => result.notes[kWidths.notes * note + 2];
export const noteCut = (result, note) => (result.notes[kWidths.notes * note + 3] & kCutFlag) !== 0;
export const noteDropped = (result, note) => (result.notes[kWidths.notes * note + 3] & kDroppedFlag) !== 0;

export const meterCount = (result) => result.meters.length / kWidths.meters;
export const meterTime = (result, i) => result.meters[kWidths.meters * i];
export const meterBeats = (result, i) => result.meters[kWidths.meters * i + 1];
export const meterUnit = (result, i) => result.meters[kWidths.meters * i + 2];

// The fit's budgets as [parts, cut] pairs.
export function fitCurve(result) {
  const points = [];
  for (let i = 0; i < result.fit.length; i += kWidths.fit) points.push([result.fit[i], result.fit[i + 1]]);
  return points;
}

export const tempoCount = (result) => result.tempos.length / kWidths.tempos;
export const tempoTime = (result, i) => result.tempos[kWidths.tempos * i];
export const tempoBpm = (result, i) => result.tempos[kWidths.tempos * i + 1];

// Each channel's report as an object.
export function channelReports(channels) {
  const reports = [];
  for (let i = 0; i < channels.length; i += kWidths.channels) {
    const [channel, parts, notes, cut, needs, steered, needsWithoutPedal, dropped, shortened, program, omitted] =
      channels.subarray(i, i + kWidths.channels);
    reports.push({
      channel, parts, notes, cut, needs, steered: steered !== 0, needsWithoutPedal, dropped, shortened,
      program: program === 0 ? null : program - 1, omitted: omitted !== 0,
    });
  }
  return reports;
}
