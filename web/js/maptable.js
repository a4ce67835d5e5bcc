// The voice map as a table, for screen readers and keyboards, and the way from a part on the
// map or in the table to its place in the MML.
import { showInEditor } from './editor.js';
import { noteName } from './notes.js';
import { $, mmlView, voiceMap } from './page.js';
import * as records from './records.js';
import { laneCount } from './records.js';

// The map as text, for screen readers and keyboards: a row for every written part.
export function showMapText(result) {
  const rows = [];
  for (let lane = 0; lane < laneCount(result); lane++) {
    const notes = records.laneNoteCount(result, lane);
    const cut = records.laneCut(result, lane);
    const dropped = records.laneDropped(result, lane);
    const low = records.laneLowest(result, lane);
    const high = records.laneHighest(result, lane);
    const row = document.createElement('tr');
    const channel = records.laneChannel(result, lane) + 1;
    const part = records.lanePart(result, lane) + 1;
    for (const cell of [channel, part, notes, cut, dropped, notes ? noteName(low) : '', notes ? noteName(high) : '']) {
      const td = document.createElement('td');
      td.textContent = String(cell);
      row.append(td);
    }
    const td = document.createElement('td');
    const show = document.createElement('button');
    show.className = 'link';
    show.textContent = 'show';
    show.setAttribute('aria-label', `show channel ${channel} part ${part} in the MML`);
    const heading = records.laneHeading(result, lane);
    show.addEventListener('click', () => showPart(heading));
    td.append(show);
    row.append(td);
    rows.push(row);
  }
  $('map-text').querySelector('tbody').replaceChildren(...rows);
}

// Brings the MML panel on screen with the part's heading at the top of its view; while the
// MML is edited, the part comes into the editor.
function showPart(heading) {
  if (showInEditor(heading)) return $('mml-panel').scrollIntoView({ block: 'nearest' });
  mmlView.reveal(heading); // MML is ASCII: the heading's byte offset is its place in the text
  $('mml-panel').scrollIntoView({ block: 'nearest' });
  $('mml').focus({ preventScroll: true });
}

voiceMap.onLaneClick = showPart;
