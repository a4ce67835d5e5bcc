// The status line, announced once per change, with the running time beside it (not
// announced); and the marks on the page's body that tell a conversion's end.
import { $, state } from './page.js';

let ticking = 0;

export function busy(text) {
  const started = performance.now();
  document.querySelector('.spinner').hidden = false;
  clearInterval(ticking);
  $('status-text').textContent = text;
  const show = () => ($('status-time').textContent = `${((performance.now() - started) / 1000).toFixed(1)} s`);
  show();
  ticking = setInterval(show, 100);
}

export function idle(text) {
  clearInterval(ticking);
  document.querySelector('.spinner').hidden = true;
  $('status-time').textContent = '';
  $('status-text').textContent = text;
}

// `outcome`: 'done', 'error', 'rejected' or 'options'.
export function finish(outcome) {
  state.conversions++;
  document.body.dataset.busy = '0';
  document.body.dataset.outcome = outcome;
  document.body.dataset.conversions = String(state.conversions);
}
