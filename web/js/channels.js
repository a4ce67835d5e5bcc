// The channels' cards under the map: each channel's parts, notes and cuts, its voices, whether
// Fit may leave it out and which notes it keeps, with advice that keeps every note; and the
// line above them that sums the song's parts, with the button that fixes every channel.
import { kMostVoices } from './constants.js';
import { keptVoices } from './commandline.js';
import { channelTitle } from './instruments.js';
import { $, accept, actions, count, pedalSwitch, refuse, state } from './page.js';
import * as records from './records.js';
import { channelReports, laneCount } from './records.js';

// More voices than a sound chip gives one channel: a channel that needs more only because
// of the hold pedal is better served by ignoring the pedal (-h).
const kManyVoices = 8;

function pedalAsksTooMuch(report) {
  return report.needsWithoutPedal < report.needs && report.needs > kManyVoices;
}

// The parts written for a channel without notes: channel 1's, carrying the tempo changes.
function tempoParts(result) {
  const reported = new Set(channelReports(result.channels).map((report) => report.channel - 1));
  let parts = 0;
  for (let lane = 0; lane < laneCount(result); lane++) parts += reported.has(records.laneChannel(result, lane)) ? 0 : 1;
  return parts;
}

// The tempo part's card: what it is, and the tempos it sets.
function tempoRow(parts, result) {
  const row = document.createElement('div');
  row.className = 'channel tempo';
  row.dataset.channel = '1';
  const tempos = [];
  for (let i = 0; i < records.tempoCount(result); i++) {
    const bpm = records.tempoBpm(result, i);
    if (tempos[tempos.length - 1] !== bpm) tempos.push(bpm);
  }
  const name = document.createElement('span');
  name.className = 'name';
  name.setAttribute('role', 'heading');
  name.setAttribute('aria-level', '3');
  name.textContent = 'Channel 1';
  const about = document.createElement('span');
  about.className = 'instrument';
  about.textContent = ' · tempo changes only';
  name.append(about);
  const counts = document.createElement('span');
  counts.className = 'counts';
  const shown = tempos.slice(0, 8).map((bpm) => `t${bpm}`).join(' → ') + (tempos.length > 8 ? ' …' : '');
  counts.textContent = `${count(parts, 'part')} · carries the song's ${count(tempos.length, 'tempo')}: ${shown}`;
  row.append(name, counts);
  return row;
}

// What to do when no channel with notes is written: when the musician left them all out, that
// is why; otherwise the fit had too few parts, and the tempo's own part (on channel 1, when
// channel 1 has no notes of its own) may take the room a channel needs.
function silent(tempo, left) {
  if (left.every((report) => state.leftOut.has(report.channel))) {
    return ' No channel with notes is written: every channel that has notes is left out here.';
  }
  const carry = tempo && !left.some((report) => report.channel === 1) &&
    !document.querySelector('[data-switch="--tempo first"]')?.checked
    ? ', or tick "carry the tempo in the first part" (--tempo first) so that the tempo takes no part of its own'
    : '';
  return ` No channel with notes is written: give the chip more parts to hear the song${carry}.`;
}

export function showChannels(result) {
  const reports = channelReports(result.channels);
  const rows = reports.map((report) => channelRow(report, result.names?.[report.channel - 1] ?? ''));
  // A tempo part is a part: counted here as on the map, in the status line and by Fit.
  const tempo = tempoParts(result);
  if (tempo) rows.unshift(tempoRow(tempo, result));
  $('channels').replaceChildren(...rows);

  // One click gives every channel what it needs; the total is what a sound chip must play.
  // Channels that set their own voice count (controller 55) keep it: the page can't change it.
  const written = reports.reduce((sum, report) => sum + report.parts, tempo);
  const cutting = reports.filter((report) => report.cut > 0 && !report.steered);
  const ignorePedal = cutting.some(pedalAsksTooMuch);
  const voicesOf = (report) => Math.max(1, Math.min(ignorePedal ? report.needsWithoutPedal : report.needs, kMostVoices));
  const after = reports.reduce((sum, report) => sum + (report.steered ? report.parts : voicesOf(report)), tempo);
  $('fix').hidden = reports.length === 0;
  $('fix-all').hidden = cutting.length === 0;
  $('fix-all').textContent = ignorePedal
    ? 'Ignore the hold pedal (-h) and give every channel the voices it needs'
    : 'Give every channel the voices it needs';
  const steeredCuts = reports.some((report) => report.cut > 0 && report.steered);
  const left = reports.filter((report) => report.omitted);
  const leftOut = left.length
    ? ` Left out: ${left.map((report) => `channel ${report.channel}`).join(', ')} ` +
      `(${count(left.reduce((sum, report) => sum + report.notes, 0), 'note')}).`
    : '';
  $('parts-total').textContent = (cutting.length
    ? `The song writes ${count(written, 'part')} now. ` +
      `${ignorePedal ? 'Ignoring the hold pedal and giving' : 'Giving'} every channel the voices it needs keeps ` +
      `every note in ${count(after, 'part')}: what a sound chip must play at once.`
    : `The song writes ${count(written, 'part')}; ` +
      (steeredCuts ? 'the channels that cut notes set their own voice counts (controller 55).'
        : left.length ? 'no note is cut in the channels it writes.' : 'no note is cut.')) +
    leftOut + (left.length && !reports.some((report) => !report.omitted && report.parts > 0) ? silent(tempo, left) : '');
  if (state.pedalCarried && pedalSwitch().checked) {
    $('parts-total').textContent += ' The hold pedal is still ignored (-h), as it was ticked for an earlier song: untick it under Switches to hear the pedal again.';
  }
  if (ignorePedal) {
    $('parts-total').textContent += ' It ignores the hold pedal (-h) for that, which stays on for the songs you open next until you untick it.';
  }
  state.fix = () => {
    state.fit = null;
    state.omit.clear();
    if (ignorePedal) pedalSwitch().checked = true;
    state.pedalIgnored = ignorePedal;
    // Every channel that needs more than one voice gets them: also those that a fit gave
    // their voices or left out, since the fit's choice goes with it.
    for (const report of reports) {
      if (report.steered) continue;
      if (voicesOf(report) > 1 || state.voices.has(report.channel)) state.voices.set(report.channel, voicesOf(report));
    }
    actions.convert();
  };
}

function channelRow({ channel, parts, notes, cut, needs, steered, needsWithoutPedal, dropped, shortened, program, omitted, unvoiced }, trackName) {
  const row = document.createElement('div');
  row.className = omitted ? 'channel omitted' : 'channel';
  row.dataset.channel = String(channel);
  const add = (parent, tag, className, text) => {
    const element = document.createElement(tag);
    if (className) element.className = className;
    if (text !== undefined) element.textContent = text;
    parent.append(element);
    return element;
  };
  const [title, ...about] = channelTitle(channel, program, trackName).split(' · ');
  const name = add(row, 'span', 'name', title);
  // Each card starts with a heading, so that a screen reader can go from channel to channel.
  name.setAttribute('role', 'heading');
  name.setAttribute('aria-level', '3');
  if (about.length) add(name, 'span', 'instrument', ` · ${about.join(' · ')}`);
  add(row, 'span', 'counts', omitted ? `left out: ${count(notes, 'note')} not written` : `${count(parts, 'part')} · ${count(notes, 'note')}`);
  // A channel left out cuts nothing of what is written. One that keeps its top or bottom line
  // cuts a note where it loses its voice (shortened), or gives it none when it is played: the
  // MML holds nothing of such a note's start (it sounds only if a voice comes free while it
  // is held), and the map draws it dropped, in the channel's first lane.
  const lost = state.keep.has(channel) ? `${unvoiced} given no voice when played, ${cut - unvoiced} shortened`
    : `${dropped} dropped, ${shortened} shortened`;
  if (!omitted) add(row, 'span', cut ? 'cut' : 'cut none', cut ? `${cut} cut: ${lost}` : '0 cut');
  const label = add(row, 'label', 'voices', 'voices ');
  const input = document.createElement('input');
  Object.assign(input, { type: 'text', inputMode: 'numeric', size: 4, placeholder: '1', autocomplete: 'off' });
  input.setAttribute('aria-label', `voices of channel ${channel}`);
  input.dataset.focus = `ch${channel}-voices`;
  const chosenByFit = state.fit ? state.result?.chosen?.[channel - 1] : 0;
  // A channel kept always is named with its voices: the field shows how many.
  const keptWith = state.kept.has(channel) && !state.leftOut.has(channel) ? keptVoices(channel) : 0;
  const shown = state.voices.has(channel) ? state.voices.get(channel) : chosenByFit || keptWith;
  input.defaultValue = shown ? String(shown) : '';
  label.append(input);
  const message = add(row, 'span', 'voices-message');
  message.setAttribute('role', 'alert');
  input.addEventListener('change', () => setVoices(channel, input.value, input, message));
  const chosen = state.voices.get(channel);
  if (chosen !== undefined && chosen > needs && !steered && !omitted) {
    const empty = parts - Math.max(needs, 1);
    message.textContent = `${count(needs, 'voice')} ${needs === 1 ? 'cuts' : 'cut'} nothing here: ` +
      (empty > 0
        ? `the other ${count(empty, 'part')} ${empty === 1 ? 'comes' : 'come'} out empty.`
        : 'the other voices stay silent and are not written.');
  }
  add(row, 'span', 'needs', `needs ${needs}`);
  row.append(channelChoices(channel, program));
  if (steered) {
    add(row, 'span', 'steered', 'The file sets this channel\'s voices itself (with controller 55): from where it does, its count wins over the one here.');
  }
  // A channel whose voices the page can't change (the file sets them, or Fit left it out for
  // want of parts) may still fit once the hold pedal is ignored.
  if ((steered || omitted) && needsWithoutPedal < needs && !pedalSwitch().checked) {
    const advice = add(row, 'p', 'advice');
    advice.append(`The hold pedal keeps ${needs} of its notes sounding at once; ignoring the pedal, ` +
      `${needsWithoutPedal === 1 ? 'one sounds at a time' : `${needsWithoutPedal} sound at once`}${omitted ? ', so Fit may keep it' : ''}.`);
    const button = add(advice, 'button', 'button use', 'Ignore the hold pedal in the whole song (-h)');
    button.setAttribute('aria-label', `Ignore the hold pedal in the whole song (-h), for channel ${channel}`);
    button.dataset.focus = `ch${channel}-pedal`;
    button.dataset.focusNext = `ch${channel}-voices`;
    button.addEventListener('click', () => {
      if (!actions.mayReplaceEdit()) return;
      pedalSwitch().checked = true;
      state.pedalIgnored = true;
      actions.convert();
    });
  }
  if (cut === 0 || steered) return row;

  const advice = add(row, 'p', 'advice');
  // Once taken, an offer is gone: focus goes back to the channel's voices.
  const offer = (text, act, key) => {
    const button = add(advice, 'button', 'button use', text);
    button.dataset.focus = `ch${channel}-${key}`;
    button.dataset.focusNext = `ch${channel}-voices`;
    button.addEventListener('click', () => actions.mayReplaceEdit() && act());
    return button;
  };
  const pedal = needsWithoutPedal !== needs;
  if (needs <= kMostVoices) {
    advice.append(`${count(needs, 'voice')} would keep every note of channel ${channel}.`);
    offer(`Give channel ${channel} ${count(needs, 'voice')}`, () => setVoices(channel, String(needs)), 'give');
  } else {
    advice.append(`Channel ${channel} would need ${needs} voices to keep every note, more than the ${kMostVoices} a channel can have.`);
  }
  if (pedal) {
    advice.append(` The hold pedal keeps its notes sounding after their keys are released${needs > kMostVoices ? '' : ' (that is why it needs so many)'}; ignoring the pedal, ${count(needsWithoutPedal, 'voice')} would do.`);
    if (needsWithoutPedal <= kMostVoices) {
      offer(`Ignore the hold pedal (-h): needs ${needsWithoutPedal}`, () => {
        pedalSwitch().checked = true;
        state.pedalIgnored = true;
        state.voices.set(channel, needsWithoutPedal);
        actions.convert();
      }, 'pedal').setAttribute('aria-label', `Ignore the hold pedal (-h) and give channel ${channel} ${count(needsWithoutPedal, 'voice')}`);
    }
  }
  if (needs > kMostVoices && (!pedal || needsWithoutPedal > kMostVoices)) {
    offer(`Give channel ${channel} the most: ${kMostVoices} voices`, () => setVoices(channel, String(kMostVoices)), 'most');
  }
  return row;
}

// General MIDI programs 33 to 40 are the basses; channel 10 plays the drums, whose kick and
// snare are the lowest notes.
function suggestsBottom(channel, program) {
  return channel === 10 || (program >= 32 && program <= 39);
}

// Whether Fit may leave the channel out, and which notes it keeps when it holds more than its
// voices; a suggestion is only a button until the musician takes it.
function channelChoices(channel, program) {
  const choices = document.createElement('span');
  choices.className = 'choices';
  const select = (label, key, options, value, onChange) => {
    const wrapper = document.createElement('label');
    wrapper.append(`${label} `);
    const element = document.createElement('select');
    element.dataset.focus = `ch${channel}-${key}`;
    element.setAttribute('aria-label', `${label} (channel ${channel})`);
    for (const [optionValue, text] of options) element.append(new Option(text, optionValue, false, optionValue === value));
    // Kept as it was when the musician keeps the MML they edited.
    element.addEventListener('change', () => {
      if (actions.mayReplaceEdit()) onChange(element.value);
      else element.value = value;
    });
    wrapper.append(element);
    choices.append(wrapper);
    return element;
  };
  const place = state.leftOut.has(channel) ? 'out' : state.kept.has(channel) ? 'keep' : 'auto';
  select('in the song', 'place', [['auto', 'Fit decides'], ['keep', 'always'], ['out', 'left out']], place, (value) => {
    state.leftOut.delete(channel);
    state.kept.delete(channel);
    // A fit's choice to leave it out, kept as --omit once voices were set by hand, goes too.
    state.omit.delete(channel);
    if (value === 'out') state.leftOut.add(channel);
    if (value === 'keep') state.kept.add(channel);
    actions.convert();
  }).className = 'place';
  const rule = state.keep.get(channel) ?? 'newest';
  select('keeps', 'rule', [['newest', 'the newest notes'], ['top', 'the top line'], ['bottom', 'the bottom line']],
    rule, (value) => {
      if (value === 'newest') state.keep.delete(channel);
      else state.keep.set(channel, value);
      actions.convert();
    }).className = 'rule';
  if (rule === 'newest' && suggestsBottom(channel, program)) {
    const button = document.createElement('button');
    button.className = 'button use suggestion';
    button.textContent = channel === 10 ? 'Keep kick and snare: bottom line' : 'Keep the bass line: bottom line';
    button.setAttribute('aria-label', `${button.textContent} of channel ${channel} (--keep ${channel}=bottom)`);
    button.dataset.focus = `ch${channel}-suggestion`;
    button.dataset.focusNext = `ch${channel}-rule`;
    button.addEventListener('click', () => {
      if (!actions.mayReplaceEdit()) return;
      state.keep.set(channel, 'bottom');
      actions.convert();
    });
    choices.append(button);
  }
  return choices;
}

// `input` and `message`: the field the value was typed into, and the place beside it that
// says why a value is refused.
function setVoices(channel, value, input = null, message = null) {
  if (!actions.mayReplaceEdit()) {
    if (input) input.value = input.defaultValue; // the edit stays, with the voices it was made with
    return;
  }
  const text = value.trim();
  // Once a count is set by hand, the fit's choice becomes the --voices list it stands for.
  if (state.fit && state.result?.chosen) {
    state.result.chosen.forEach((voices, index) => voices && !state.voices.has(index + 1) && state.voices.set(index + 1, voices));
    for (const report of channelReports(state.result.channels)) if (report.omitted) state.omit.add(report.channel);
    state.fit = null;
  }
  if (text === '') {
    state.voices.delete(channel);
  } else if (/^\d+$/.test(text) && Number(text) <= kMostVoices) {
    state.voices.set(channel, Number(text));
  } else {
    if (message) {
      refuse(input, message, `"${value}" is not a voice count: give a whole number from 0 to ${kMostVoices} ` +
        '(0 counts as 1), or leave the field empty for the file\'s own count.');
    }
    return;
  }
  if (message) accept(input, message);
  actions.convert();
}

