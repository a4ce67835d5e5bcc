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

// Lists the commands `text` uses; the part headings and comments are told apart from the MML.
export function showAbout(text) {
  const mml = text.replace(/^(?:\/\/|#).*$/gm, '');
  const items = [];
  for (const [used, written, meaning] of kCommands) {
    const source = written.startsWith('#') || written.startsWith('//') ? text : mml;
    if (!used.test(source)) continue;
    const term = document.createElement('dt');
    const code = document.createElement('code');
    code.textContent = written;
    term.append(code);
    const description = document.createElement('dd');
    description.textContent = meaning;
    items.push(term, description);
  }
  $('about-list').replaceChildren(...items);
  $('about-mml').hidden = items.length === 0;
}
