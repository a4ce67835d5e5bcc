// Fit: the converter chooses the voices within a number of parts (--fit N), and the chart of
// the notes kept at every number of parts.
import { kMostFitParts } from './constants.js';
import { $, accept, actions, count, refuse, state } from './page.js';
import * as records from './records.js';
import { channelReports } from './records.js';

// Notes kept whole against the number of parts, from the fewest parts to every channel's
// needs, with the budget fitted to marked. A click on a point fits to it, and so does a click
// or tap anywhere on the chart, to the nearest point: the points are too close to tap one by
// one on a phone. The notes run up the chart to the most that any budget keeps, so that a
// song that keeps few of its notes still shows where more parts stop paying.
export function showFitChart(result) {
  for (const choice of document.querySelectorAll('.chip-choice')) {
    choice.setAttribute('aria-pressed', String(Number(choice.dataset.parts) === state.fitted));
  }
  // A chart of one point offers no choice. A song without tempo changes can be left out
  // whole, but a chip plays one part at least.
  const points = records.fitCurve(result).filter(([parts]) => parts >= 1);
  $('fit-chart').hidden = points.length < 2;
  const svg = $('fit-chart').querySelector('svg');
  if (points.length < 2) return svg.replaceChildren();
  const notes = channelReports(result.channels).reduce((sum, report) => sum + report.notes, 0);
  const kept = points.map(([parts, cut]) => [parts, notes - cut]);
  const [width, height, pad] = [320, 120, 18];
  const lowest = kept[0][0];
  const span = Math.max(1, kept[kept.length - 1][0] - lowest);
  const x = (parts) => pad + ((parts - lowest) / span) * (width - 2 * pad);
  const top = Math.max(1, ...kept.map(([, keep]) => keep));
  const y = (keep) => height - pad - (keep / top) * (height - 2 * pad);
  const make = (tag, attributes, text) => {
    const element = document.createElementNS('http://www.w3.org/2000/svg', tag);
    for (const [name, value] of Object.entries(attributes)) element.setAttribute(name, String(value));
    if (text !== undefined) element.textContent = text;
    return element;
  };
  const children = [make('polyline', { class: 'line', points: kept.map(([p, k]) => `${x(p)},${y(k)}`).join(' ') })];
  // One stop for Tab, the point fitted to (or the first): the arrows move along the others.
  const stop = kept.some(([parts]) => parts === state.fit) ? state.fit : lowest;
  for (const [parts, keep] of kept) {
    const point = make('circle', { class: parts === state.fit ? 'point chosen' : 'point', cx: x(parts), cy: y(keep), r: 3.5 });
    point.dataset.parts = String(parts);
    point.dataset.kept = String(keep);
    point.append(make('title', {}, `${count(parts, 'part')}: ${keep} of ${count(notes, 'note')} kept whole`));
    point.setAttribute('tabindex', parts === stop ? '0' : '-1');
    point.dataset.focus = `fit-${parts}`;
    point.setAttribute('role', 'button');
    point.setAttribute('aria-label', `fit to ${count(parts, 'part')}: ${keep} of ${count(notes, 'note')} kept whole`);
    point.addEventListener('click', () => fitTo(String(parts)));
    point.addEventListener('keydown', (event) => {
      if (event.key === 'Enter' || event.key === ' ') {
        event.preventDefault();
        fitTo(String(parts));
      }
      // The arrows step along the line, a point at a time.
      const step = { ArrowLeft: -1, ArrowDown: -1, ArrowRight: 1, ArrowUp: 1 }[event.key];
      const next = step && svg.querySelector(`.point[data-parts="${parts + step}"]`);
      if (next) {
        event.preventDefault();
        point.setAttribute('tabindex', '-1');
        next.setAttribute('tabindex', '0');
        next.focus();
      }
    });
    children.push(point);
  }
  children.push(make('text', { x: pad, y: height - 4 }, count(lowest, 'part')));
  children.push(make('text', { x: width - pad, y: height - 4, 'text-anchor': 'end' }, count(kept[kept.length - 1][0], 'part')));
  children.push(make('text', { x: 2, y: 10 }, top === notes ? count(notes, 'note') : `${top} of ${count(notes, 'note')}`));
  svg.replaceChildren(...children);
  svg.setAttribute('aria-label',
    `Notes kept whole against parts: ${kept.map(([p, k]) => `${count(p, 'part')} ${k}`).join(', ')} (of ${count(notes, 'note')})`);
  svg.onclick = (event) => {
    if (event.target.closest('.point')) return; // the point fits itself
    const box = svg.getBoundingClientRect();
    const along = ((event.clientX - box.left) / box.width) * width; // the chart stretches to its box
    const nearest = Math.min(Math.max(Math.round(lowest + ((along - pad) / (width - 2 * pad)) * span), lowest), kept[kept.length - 1][0]);
    // Focus goes to the point fitted to, as a click on it would take it.
    svg.querySelector(`.point[data-parts="${nearest}"]`)?.focus();
    fitTo(String(nearest));
  };
}

// Fits to the parts that `text` gives, or says beside the field why it can't.
function fitTo(text) {
  const parts = text.trim();
  if (!/^\d+$/.test(parts) || Number(parts) < 1 || Number(parts) > kMostFitParts) {
    const wanted = `a whole number from 1 to ${kMostFitParts}`;
    refuse($('fit-parts'), $('fit-message'), parts === ''
      ? `Give the number of parts your chip plays: ${wanted}.`
      : `"${text}" is not a number of parts: give ${wanted}.`);
    return;
  }
  if (!actions.mayReplaceEdit()) {
    $('fit-parts').value = $('fit-parts').defaultValue; // the edit stays, with the fit it was made with
    return;
  }
  accept($('fit-parts'), $('fit-message'));
  $('fit-parts').value = parts;
  state.fit = Number(parts);
  state.voices.clear();
  state.omit.clear();
  actions.convert();
}
$('fit').addEventListener('click', () => fitTo($('fit-parts').value));
// The common chips' numbers of parts, one click each.
for (const choice of document.querySelectorAll('.chip-choice')) {
  choice.setAttribute('aria-label', `fit to ${choice.dataset.parts} parts: ${choice.querySelector('small').textContent}`);
  choice.addEventListener('click', () => fitTo(choice.dataset.parts));
}
$('fit-parts').addEventListener('keydown', (event) => {
  if (event.key === 'Enter') fitTo($('fit-parts').value);
});
