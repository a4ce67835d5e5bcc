// The song's timing: the -q field among the switches, and above the MML the grid field, how
// clean the text's timing is, the grid that suits the song once asked (as the grid line of
// --report says it) and the chart of every grid, each applied in one click.
import { kTicksPerQuarter } from './constants.js';
import { $, accept, actions, count, refuse, state } from './page.js';
import { gridChart } from './records.js';

const kMostSteps = 192;

// A grid of n notes to a whole note, in a musician's words.
const kNoteValues = {
  1: 'whole notes', 2: 'half notes', 3: 'half-note triplets', 4: 'quarter notes', 6: 'quarter-note triplets',
  8: '8th notes', 12: '8th-note triplets', 16: '16th notes', 24: '16th-note triplets', 32: '32nd notes',
  48: '32nd-note triplets', 64: '64th notes', 96: '64th-note triplets',
};
const noteValues = (n) => kNoteValues[n] ?? `1/${n} notes`;

// The shortest plain note value that a move of `ticks` stays within.
function moveText(ticks) {
  for (const [value, name] of [[128, 'a 128th'], [64, 'a 64th'], [32, 'a 32nd'], [16, 'a 16th'], [8, 'an 8th'], [4, 'a quarter'], [2, 'a half note'], [1, 'a whole note']]) {
    if (ticks <= (kTicksPerQuarter * 4) / value) return name;
  }
  return `${ticks} ticks`;
}

// A field of steps to a whole note (-q or --grid): an empty field is none; a whole number from
// 1 to 192 is taken; anything else is refused beside the field, and the last value taken stays,
// with its MML.
function stepsField(id, messageId, none, apply) {
  const field = $(id);
  field.addEventListener('change', () => {
    const text = field.value.trim();
    const steps = /^\d+$/.test(text) ? Number(text) : NaN;
    if (text !== '' && !(steps >= 1 && steps <= kMostSteps)) {
      refuse(field, $(messageId), `"${field.value}" is not a number of steps: give a whole number from 1 to ${kMostSteps} ` +
        `(16 for 16th notes, 12 for 8th-note triplets), or leave the field empty for ${none}.`);
      return;
    }
    accept(field, $(messageId));
    if (!actions.mayReplaceEdit()) {
      field.value = field.defaultValue; // the value the MML in view was made with
      return;
    }
    apply(text === '' ? 0 : steps);
  });
}
stepsField('quantize', 'quantize-message', 'no quantizing', (steps) => {
  state.quantize = steps;
  actions.convert();
});
stepsField('grid', 'grid-message', 'the timing as played', (steps) => {
  state.grid = steps;
  actions.convert();
});

// A grid chosen by a button replaces whatever the field holds, a refused value too.
function takeGrid(value) {
  accept($('grid'), $('grid-message'));
  state.grid = value;
}

function useGrid(value) {
  takeGrid(value);
  actions.convert();
}

function useButton(value, id) {
  const button = document.createElement('button');
  button.className = 'button use';
  if (id) button.id = id;
  // Once used the button is gone: focus goes to the grid's row, or to the suggestion's button.
  button.dataset.focus = id ?? `grid-${value}`;
  button.dataset.focusNext = id ? 'suggest-grid' : `grid-row-${value}`;
  button.textContent = id ? `Use --grid ${value}` : 'Use';
  button.setAttribute('aria-label', `Use --grid ${value}: ${noteValues(value)}`);
  button.addEventListener('click', () => useGrid(value));
  return button;
}

// `result`: the conversion in view, with its timing figures (PageResult::grid) and, when
// asked, the chart of every grid.
export function showTiming(result) {
  const [shortNow, value, moved, largest, lost, shortLeft] = result.grid;
  $('timing').hidden = false;
  for (const [id, value] of [['grid', state.grid], ['quantize', state.quantize]]) {
    // The field shows the value in force, unless it holds a value refused meanwhile: that
    // stays, with its message, until it is put right or another song opens.
    $(id).defaultValue = value ? String(value) : '';
    if ($(id).getAttribute('aria-invalid') !== 'true') $(id).value = $(id).defaultValue;
  }
  $('timing-text').textContent = state.grid
    ? `On a grid of ${noteValues(state.grid)} (--grid ${state.grid}): ${count(shortNow, 'length value')} shorter than a 32nd.`
    : shortNow === 0 ? 'No length value is shorter than a 32nd note: the timing is clean.'
      : `${count(shortNow, 'length value')} shorter than a 32nd note: the timing is ragged.`;
  $('suggest-grid').textContent = state.grid ? 'Back to the timing as played' : 'Suggest a grid';
  const advice = $('grid-advice');
  advice.replaceChildren();
  showChart(result, result.grid.length < 6 ? null : value);
  if (result.grid.length < 6) return;
  if (value === 0) {
    advice.textContent = ' No grid suits this song: it is played freely, and every grid would move its notes ' +
      'by more than a quarter of a step, or lose some.';
    return;
  }
  const words = moved === 0
    ? `Tidy the timing to ${kNoteValues[value]}: no note moves`
    : `Tidy the timing to ${kNoteValues[value]}: ${count(moved, 'note')} ${moved === 1 ? 'moves' : 'move'} by at most ${moveText(largest)}`;
  advice.append(` ${words}${lost ? `, ${count(lost, 'note')} lost` : ''}, ${count(shortLeft, 'short length value')} left. ` +
    'Note ends go to the grid too, so a note shorter than a step lasts a step. ');
  advice.append(useButton(value, 'apply-grid'));
}

// The chart of every grid: kept while only the grid changes, since it leaves the run's own
// grid aside.
function showChart(result, suggested) {
  const rows = gridChart(result);
  const key = chartKey();
  if (rows.length) state.chart = { key, rows, suggested };
  const chart = state.chart?.key === key ? state.chart : null;
  $('grid-chart-box').hidden = !chart;
  $('compare-grids').hidden = Boolean(chart);
  if (!chart) return;
  const most = (name) => Math.max(1, ...chart.rows.map((row) => row[name]));
  const cell = (row, text, amount, name) => {
    const td = document.createElement('td');
    td.append(text);
    if (amount !== undefined) {
      const bar = document.createElement('span');
      bar.className = `bar ${name}`;
      bar.style.width = `${(100 * amount) / most(name)}%`;
      td.append(bar);
    }
    row.append(td);
  };
  $('grid-chart').querySelector('tbody').replaceChildren(...chart.rows.map((grid) => {
    const row = document.createElement('tr');
    if (grid.grid === state.grid) row.className = 'current';
    else if (grid.grid === chart.suggested) row.className = 'suggested';
    const th = document.createElement('th');
    th.scope = 'row';
    th.tabIndex = -1;
    th.dataset.focus = `grid-row-${grid.grid}`;
    th.textContent = `${noteValues(grid.grid)} (${grid.grid})`;
    if (grid.grid === chart.suggested) th.append(' · suggested');
    row.append(th);
    cell(row, grid.moved ? `${grid.moved} (≤ ${moveText(grid.largest)})` : 'no start', grid.moved, 'moved');
    cell(row, String(grid.lost), grid.lost, 'lost');
    cell(row, String(grid.shortValues), grid.shortValues, 'shortValues');
    const td = document.createElement('td');
    if (grid.grid !== state.grid) td.append(useButton(grid.grid));
    else td.textContent = 'in use';
    row.append(td);
    return row;
  }));
}

// What the chart depends on: the song and every option but its grid.
function chartKey() {
  return JSON.stringify([state.song, [...document.querySelectorAll('[data-switch]')].map((box) => box.checked),
    [...state.voices], [...state.omit], [...state.leftOut], [...state.kept], [...state.keep], state.fitted]);
}

$('suggest-grid').addEventListener('click', () => {
  if (state.grid) {
    takeGrid(0);
  } else {
    state.suggestGrid = true;
  }
  actions.convert();
});
$('compare-grids').addEventListener('click', () => {
  state.suggestGrid = state.chartGrids = true;
  actions.convert();
});
