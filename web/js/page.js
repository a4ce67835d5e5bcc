// What the page's parts share: the page's state, its views, the actions one part asks of
// another (main.js fills them in), and the words they all use.
import { Converter } from './converter.js';
import { kLargestMemory } from './engine.js';
import { MmlView } from './mmlview.js';
import { VoiceMap } from './voicemap.js';

export const $ = (id) => document.getElementById(id);

export const state = {
  name: 'song.mid',
  file: null, // the open file (a Blob): only the converter's workers read it
  voices: new Map(), // channel (1 to 16) → start voice count chosen on the page
  omit: new Set(), // channels (1 to 16) left out, once a fit that left them out was edited by hand
  leftOut: new Set(), // channels (1 to 16) the musician leaves out: never written
  kept: new Set(), // channels (1 to 16) the musician keeps: Fit never leaves them out
  keep: new Map(), // channel (1 to 16) → which notes a full channel keeps: 'top' or 'bottom'
  song: 0, // counts the songs opened
  quantize: 0, // the -q taken from its field, 0 for none
  grid: 0, // the --grid taken from its field or a suggestion, 0 for none
  suggestGrid: false, // the next conversion also finds the grid that suits the song (--report)
  chartGrids: false, // the next conversion also charts every grid
  chart: null, // the last chart of every grid, with what it depends on
  pedalIgnored: false, // "give every channel the voices it needs" ticked -h
  pedalCarried: false, // and a song before this one had it ticked so: -h is still on
  result: null, // the last successful conversion
  text: '', // its document as text
  conversions: 0,
  fix: null, // gives every channel the voices it needs
  playhead: 0, // the tick that playing starts from
  fit: null, // the parts that --fit asks for, while the converter chooses the voices
  fitted: null, // the --fit of the conversion in view
  muted: new Set(), // channels (from 1) left out of playback
  solo: new Set(), // when any, the only channels played
  loop: null, // the stretch played over and over, {from, to} in ticks
  loopSong: 0, // the song the loop was chosen in
  hear: 'parts', // what plays: 'parts', the chip's parts, or 'file', the file's own notes
  fileNotes: null, // the file's own notes, once found for the conversion in view
  fileNotesFor: null, // the conversion they are found for, and the finding under way
  fileNotesPending: null,
  words: null, // the words of the conversion in view
  messages: null, // the command line's texts for memory running out and an unreadable file
  converted: null, // while the MML is edited: the conversion's result and text
};

// ?memory=N limits the converter to N MB (to see how the page fares on a small machine).
const megabytes = Number(new URLSearchParams(location.search).get('memory')) || kLargestMemory;
export const converter = new Converter(megabytes);
// The file's own notes are found by a worker of their own, so that asking for them never
// ends a conversion under way.
export const fileConverter = new Converter(megabytes);
export const voiceMap = new VoiceMap($('map'));
export const mmlView = new MmlView($('mml'));

// What one part of the page asks of another without depending on it: set by main.js.
export const actions = {
  convert: () => {}, // converts the open file with the page's options
  clearResult: () => {}, // shows no MML, and the error it is given if any
  showMap: () => {}, // draws the map and its table of a result
  // Whether an edited MML may be replaced: asks the musician while it is edited.
  mayReplaceEdit: () => true,
};

// The hold pedal's switch, which the channels' advice ticks.
export const pedalSwitch = () => document.querySelector('[data-switch="-h"]');

// "1 part", "2 parts".
export function count(number, one, many = `${one}s`) {
  return `${number} ${number === 1 ? one : many}`;
}

export function sizeText(size) {
  if (size < 1024) return count(size, 'byte');
  return size < 1 << 20 ? `${(size / 1024).toFixed(1)} KB` : `${(size / (1 << 20)).toFixed(1)} MB`;
}

// A value refused beside its field: the message says why, and the field is marked as holding
// a value not taken (for screen readers too). `accept` takes both back.
export function refuse(field, message, text) {
  message.textContent = text;
  field.setAttribute('aria-invalid', 'true');
}
export function accept(field, message) {
  message.textContent = '';
  field.removeAttribute('aria-invalid');
}
