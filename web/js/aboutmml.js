// "About this MML": the commands the document in view uses, each with what it means, in the
// words of the README's table; found by looking for each command in the text, never by
// reading it as MML.
import { $ } from './page.js';

// [what shows the command is used, the command as written, what it means]
const kCommands = [
  [/^#REV;$/m, '#REV;', 'the first line: ">" goes up an octave and "<" down (without it, the other way round)'],
  [/^\/\/ ch:\d+ pt:\d+$/m, '// ch:1 pt:2', 'a part begins: MIDI channel 1, its second part (a comment; "//===" lines name the channel)'],
  [/[a-g]/, 'c c+ d … b', 'notes, sharps with "+", never flats; middle C (MIDI note 60) is o5c'],
  [/(?:^|[^@])o\d/m, 'o5', 'the octave, in full for a part\'s first note and after each program change'],
  [/[<>]/, '> <', 'one octave up or down (see #REV;)'],
  [/r\d/, 'r4', 'a rest'],
  [/[a-gr]\+?\d/, 'c4 c8. c2..', 'lengths: 1/n of a whole note; a dot adds half, two dots three quarters'],
  [/\^\d/, 'c1^4', '"^" joins lengths: a whole note and a quarter'],
  [/&/, 'c4&@v90c4', '"&" ties a note to the same note after it, where a command interrupts it'],
  [/(?:^|[^@])v\d/m, 'v12', 'velocity, 0 to 15: how hard the note is played (-v)'],
  [/@v\d/, '@v100', 'level (volume), 0 to 127 (-l, -e)'],
  [/@p-?\d/, '@p-32', 'pan, −64 (left) to 63 (right), 0 at the centre (-p)'],
  [/k-?\d/, 'k193', 'detune from the pitch bend: 64.4 units make a semitone (-b)'],
  [/t\d/, 't120', 'tempo, in quarter notes per minute'],
  [/q8%6/, 'q8%6@73', 'program (instrument) 73; "q8%6" stands before a part\'s first program'],
  [/ \$ /, ' $ ', 'the loop point: the song repeats from here'],
  [/;/, ';', 'the end of a part'],
];

// The text is looked through this many characters at a time (cut at a line's end), each
// piece in a task of its own, so that a long document holds the page up for no longer than
// a frame (a piece four times as long took 34 ms); most commands show within the first piece.
const kPiece = 1 << 16;
let listings = 0; // counts the documents listed, so that an older one's pieces stop

// Lists the commands `text` uses; the part headings and comments are told apart from the MML.
export function showAbout(text) {
  const listing = ++listings;
  const used = new Set(); // indices into kCommands
  let listed = -1;
  const look = (from) => {
    if (listing !== listings) return; // a newer document is listed
    const newline = text.indexOf('\n', Math.min(text.length, from + kPiece));
    const to = newline < 0 ? text.length : newline + 1;
    // Every command is found within a line, so the pieces may be looked through apart.
    const piece = text.slice(from, to);
    const mml = piece.replace(/^(?:\/\/|#).*$/gm, '');
    kCommands.forEach(([pattern, written], index) => {
      if (!used.has(index) && pattern.test(written.startsWith('#') || written.startsWith('//') ? piece : mml)) used.add(index);
    });
    if (used.size !== listed) {
      listed = used.size;
      list(used);
    }
    if (to < text.length && used.size < kCommands.length) setTimeout(() => look(to));
  };
  // After the next frame: the map and the MML are shown first.
  requestAnimationFrame(() => setTimeout(() => look(0)));
}

function list(used) {
  const items = [];
  kCommands.forEach(([, written, meaning], index) => {
    if (!used.has(index)) return;
    const term = document.createElement('dt');
    const code = document.createElement('code');
    code.textContent = written;
    term.append(code);
    const description = document.createElement('dd');
    description.textContent = meaning;
    items.push(term, description);
  });
  $('about-list').replaceChildren(...items);
  $('about-mml').hidden = items.length === 0;
}
