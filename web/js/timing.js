// The timing line above the MML: how clean the text's timing is, and, once asked, the grid
// that suits the song (as the grid line of --report says it), with a button that applies it.
import { kTicksPerQuarter } from './constants.js';
import { $, actions, count, state } from './page.js';

// A grid of n notes to a whole note, in a musician's words.
const kNoteValues = {
  1: 'whole notes', 2: 'half notes', 3: 'half-note triplets', 4: 'quarter notes', 6: 'quarter-note triplets',
  8: '8th notes', 12: '8th-note triplets', 16: '16th notes', 24: '16th-note triplets', 32: '32nd notes',
  48: '32nd-note triplets', 64: '64th notes', 96: '64th-note triplets',
};

// The shortest plain note value that a move of `ticks` stays within.
function moveText(ticks) {
  for (const [value, name] of [[128, 'a 128th'], [64, 'a 64th'], [32, 'a 32nd'], [16, 'a 16th'], [8, 'an 8th'], [4, 'a quarter']]) {
    if (ticks <= (kTicksPerQuarter * 4) / value) return name;
  }
  return `${ticks} ticks`;
}

// `grid`: the conversion's timing figures (PageResult::grid).
export function showTiming(grid) {
  const [shortNow, value, moved, largest, lost, shortLeft] = grid;
  $('timing').hidden = false;
  $('timing-text').textContent = state.grid
    ? `On a grid of ${kNoteValues[state.grid] ?? `1/${state.grid} notes`} (--grid ${state.grid}): ` +
      `${count(shortNow, 'length value')} shorter than a 32nd.`
    : `${count(shortNow, 'length value')} shorter than a 32nd note.`;
  $('suggest-grid').textContent = state.grid ? 'Back to the timing as played' : 'Suggest a grid';
  const advice = $('grid-advice');
  advice.replaceChildren();
  if (grid.length < 6) return;
  if (value === 0) {
    advice.textContent = ' No grid suits this song: it is played freely, and every grid would move its notes ' +
      'by more than a quarter of a step, or lose some.';
    return;
  }
  const words = moved === 0
    ? `Tidy the timing to ${kNoteValues[value]}: no note moves`
    : `Tidy the timing to ${kNoteValues[value]}: ${count(moved, 'note')} ${moved === 1 ? 'moves' : 'move'} by at most ${moveText(largest)}`;
  advice.append(` ${words}${lost ? `, ${count(lost, 'note')} lost` : ''}, ${count(shortLeft, 'short length value')} left. `);
  const apply = document.createElement('button');
  apply.className = 'button use';
  apply.id = 'apply-grid';
  apply.textContent = `Use --grid ${value}`;
  apply.addEventListener('click', () => {
    state.grid = value;
    actions.convert();
  });
  advice.append(apply);
}

$('suggest-grid').addEventListener('click', () => {
  if (state.grid) {
    state.grid = 0;
  } else {
    state.suggestGrid = true;
  }
  actions.convert();
});
