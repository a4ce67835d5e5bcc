// Opening a song: the file chooser, the examples and a file dropped anywhere on the page. A
// new song opens as the command line converts it; only the switches stay. Nothing is ever
// sent anywhere.
import { $, accept, actions, pedalSwitch, sizeText, state } from './page.js';

// Once a song is open the switches fold below it and the examples fold away: the song comes
// first.
function foldSwitches() {
  if (document.body.dataset.song) return;
  document.body.dataset.song = '1';
  document.querySelector('main').after($('options'));
  $('switches').open = false;
  $('examples').open = false;
}

async function open(file) {
  if (!actions.mayReplaceEdit()) return;
  foldSwitches();
  state.name = file.name || 'song.mid';
  state.song++;
  state.voices.clear();
  state.omit.clear();
  state.leftOut.clear();
  state.kept.clear();
  state.keep.clear();
  state.grid = 0;
  // -h that the page ticked stays named for every song it stays on for.
  state.pedalCarried = (state.pedalIgnored || state.pedalCarried) && pedalSwitch().checked;
  state.pedalIgnored = false;
  state.muted.clear();
  state.solo.clear();
  state.fit = null;
  // A value refused belongs to the song it was refused on: the fields go back to the values
  // in force (the grid to none, the parts to the last fitted) without their messages.
  for (const [id, message, value] of [['grid', 'grid-message', ''], ['quantize', 'quantize-message', state.quantize ? String(state.quantize) : ''],
    ['fit-parts', 'fit-message', $('fit-parts').defaultValue]]) {
    $(id).value = value;
    accept($(id), $(message));
  }
  $('file-name').textContent = `${state.name} (${sizeText(file.size)})`;
  // The page never reads the file itself: the converter's worker reads it, off the page's
  // thread (a big song's bytes read here held the page up before its conversion began), and
  // says so when it can't.
  state.file = file;
  return actions.convert();
}

$('file').addEventListener('change', () => {
  if ($('file').files.length) open($('file').files[0]);
  $('file').value = '';
});
for (const button of document.querySelectorAll('[data-example]')) {
  button.addEventListener('click', async () => {
    const name = `${button.dataset.example}.mid`;
    // The page in one file carries the examples inside it.
    const carried = globalThis.mmlifyExamples?.[name];
    const bytes = carried
      ? Uint8Array.from(atob(carried), (c) => c.charCodeAt(0))
      : await (await fetch(`examples/${name}`)).arrayBuffer();
    const wanted = (button.dataset.switches ?? '').split(' ');
    for (const box of document.querySelectorAll('[data-switch]')) box.checked = wanted.includes(box.dataset.switch);
    await open(new File([bytes], name));
    // The examples fold away with the button: focus goes to the question the song opens with.
    const lost = document.activeElement === document.body || document.activeElement === button;
    if (lost && !$('examples').open && !$('chip').hidden) $('chip-title').focus();
  });
}

// A file dropped anywhere on the page is opened.
let dragDepth = 0;
document.addEventListener('dragenter', (event) => {
  event.preventDefault();
  if (++dragDepth === 1) $('drop-overlay').hidden = false;
});
document.addEventListener('dragleave', () => {
  if (--dragDepth === 0) $('drop-overlay').hidden = true;
});
document.addEventListener('dragover', (event) => event.preventDefault());
document.addEventListener('drop', (event) => {
  event.preventDefault();
  dragDepth = 0;
  $('drop-overlay').hidden = true;
  if (event.dataTransfer.files.length) open(event.dataTransfer.files[0]);
});
