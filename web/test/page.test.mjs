// The page in headless Chromium, used as a musician uses it: choose a file, tick switches,
// read the MML, download it, set a channel's voices, play the preview. What the page
// writes must equal what the command line writes, byte for byte.
//
// Environment: MMLIFY_WEB (the built page), MMLIFY_BINARY (the command line), MMLIFY_SOURCE
// (the sources, for the examples), MMLIFY_MAKE_MIDI (the benchmark file generator),
// CHROMIUM (default /usr/bin/chromium).
import assert from 'node:assert/strict';
import { execFileSync, spawn, spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import puppeteer from 'puppeteer-core';

const web = process.env.MMLIFY_WEB;
const binary = process.env.MMLIFY_BINARY;
const source = process.env.MMLIFY_SOURCE;
const makeMidi = process.env.MMLIFY_MAKE_MIDI;
const scratch = mkdtempSync(join(tmpdir(), 'mmlify_page_'));

let server;
let origin;
let browser;

// Serves the built page as the README says, with Python's static server.
function serve() {
  return new Promise((resolve, reject) => {
    server = spawn('python3', ['-u', '-m', 'http.server', '0', '--bind', '127.0.0.1', '--directory', web], {
      stdio: ['ignore', 'pipe', 'ignore'],
    });
    server.on('error', reject);
    server.stdout.on('data', (chunk) => {
      const port = /port (\d+)/.exec(String(chunk));
      if (port) resolve(`http://127.0.0.1:${port[1]}`);
    });
  });
}

// The page's tests run in Chromium, or in Firefox when FIREFOX names its binary.
const firefox = process.env.FIREFOX;
const firefoxDownloads = mkdtempSync(join(scratch, 'firefox_downloads_'));

before(async () => {
  origin = await serve();
  browser = firefox
    ? await puppeteer.launch({
        browser: 'firefox',
        executablePath: firefox,
        headless: true,
        extraPrefsFirefox: {
          'browser.download.dir': firefoxDownloads,
          'browser.download.folderList': 2,
          'browser.download.useDownloadDir': true,
          'browser.download.always_ask_before_handling_new_types': false,
          'media.autoplay.default': 0,
          'media.autoplay.blocking_policy': 0,
          'network.proxy.type': 0,
          'app.update.enabled': false,
        },
      })
    : await puppeteer.launch({
        executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium',
        headless: true,
        args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
               '--disable-component-update', '--disable-sync', '--autoplay-policy=no-user-gesture-required'],
      });
});

// Where the page's downloads land: a folder of the page's own in Chromium, one for all in Firefox.
async function allowDownloads(page) {
  if (firefox) {
    page.downloads = firefoxDownloads;
    return;
  }
  const downloads = mkdtempSync(join(scratch, 'downloads_'));
  const session = await page.createCDPSession();
  await session.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
  page.downloads = downloads;
}

after(async () => {
  await browser?.close();
  server?.kill();
  rmSync(scratch, { recursive: true, force: true });
});

// A fresh page, with every request it makes recorded.
// With `touch`, the page is told of a touch screen, as a phone's or a tablet's.
async function openPage(query = '', { touch = false } = {}) {
  const page = await browser.newPage();
  await page.setViewport({ width: 1400, height: 1000, hasTouch: touch });
  page.requests = [];
  page.on('request', (request) => page.requests.push(request.url()));
  page.errors = [];
  page.on('pageerror', (error) => page.errors.push(String(error)));
  await page.goto(`${origin}/index.html${query}`);
  await page.waitForFunction(() => document.body.dataset.busy === '0');
  await allowDownloads(page);
  return page;
}

// Runs `act` on the page and waits until the conversion it starts has finished.
async function settle(page, act) {
  const before = Number(await page.$eval('body', (body) => body.dataset.conversions));
  await act();
  await page.waitForFunction(
    (count) => Number(document.body.dataset.conversions) > count && document.body.dataset.busy === '0',
    { timeout: 60000 },
    before,
  );
  return page.$eval('body', (body) => body.dataset.outcome);
}

async function choose(page, path) {
  const input = await page.$('#file');
  return settle(page, () => input.uploadFile(path));
}

// Ticks exactly the switches among `options` (e.g. ['-l', '-p', '-b']), as a user clicks.
async function setSwitches(page, options) {
  await page.$eval('#switches', (details) => (details.open = true));
  for (const box of await page.$$('[data-switch]')) {
    const [name, checked] = await box.evaluate((element) => [element.dataset.switch, element.checked]);
    if (checked !== options.includes(name)) await settle(page, () => box.click());
  }
}

// The whole text of the MML view.
async function mml(page) {
  return page.evaluate(() => window.mmlifyPage.mml);
}

// The lines that the MML view shows now.
async function shown(page) {
  return page.$eval('#mml .mml-lines', (lines) => lines.textContent);
}

// The file a click on `button` downloads.
async function download(page, button = '#download') {
  const before = new Set(readdirSync(page.downloads));
  await page.click(button);
  // Firefox makes the file under its final name at once and fills a .part file beside it:
  // the download is whole once that is gone and the file has kept its bytes for a few polls
  // (on a busy machine a write may pause for longer than one).
  let last = null;
  let steady = 0;
  for (let i = 0; i < 400; i++) {
    const files = readdirSync(page.downloads);
    const name = files.find((file) => !before.has(file) && !/\.(crdownload|part)$/.test(file));
    if (name && !files.some((file) => file.startsWith(`${name}.`) && /\.(crdownload|part)$/.test(file))) {
      const bytes = readFileSync(join(page.downloads, name));
      steady = last && last.equals(bytes) ? steady + 1 : 0;
      if (steady >= 4) return { name, bytes };
      last = bytes;
    }
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  throw new Error('no download');
}

function mmlify(args) {
  return execFileSync(binary, args, { maxBuffer: 1 << 30 });
}

// data: and blob: URLs (the page's own icon, the download, a browser's built-in font) reach
// no server.
function sameOrigin(page) {
  const foreign = page.requests.filter((url) => !url.startsWith(`${origin}/`) && !/^(blob|data):/.test(url));
  assert.deepEqual(foreign, [], 'the page asks nothing of another origin');
}

// A Standard MIDI File of format 0 at 480 ticks per quarter note from events given as
// [delta, ...bytes].
function smf(events) {
  const data = [];
  for (const [delta, ...bytes] of [...events, [0, 0xff, 0x2f, 0]]) {
    const quantity = [delta & 0x7f];
    for (let rest = delta >>> 7; rest; rest >>>= 7) quantity.unshift((rest & 0x7f) | 0x80);
    data.push(...quantity, ...bytes);
  }
  const length = [24, 16, 8, 0].map((shift) => (data.length >>> shift) & 0xff);
  return Buffer.from([0x4d, 0x54, 0x68, 0x64, 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xe0, 0x4d, 0x54, 0x72, 0x6b, ...length, ...data]);
}

// Declines every dialog the page opens from now on, and keeps what each asked.
// Answers the page's questions, no unless `asked.yes` is set; `asked` lists them.
function declineDialogs(page) {
  const asked = [];
  page.on('dialog', (dialog) => {
    asked.push(dialog.message());
    if (asked.yes) dialog.accept();
    else dialog.dismiss();
  });
  return asked;
}

function fixture(name, bytes) {
  const path = join(scratch, name);
  writeFileSync(path, bytes);
  return path;
}

test('every example converts to its committed MML, in the view and in the download', async () => {
  const page = await openPage();
  const lines = readFileSync(join(source, 'examples/switches'), 'utf8').trim().split('\n');
  for (const line of lines) {
    const [name, ...options] = line.trim().split(/\s+/);
    await setSwitches(page, options);
    assert.equal(await choose(page, join(source, `examples/${name}.mid`)), 'done', name);
    const golden = readFileSync(join(source, `examples/${name}.mml`));
    assert.equal(await mml(page), golden.toString('latin1'), name);
    assert.equal(await shown(page), golden.toString('latin1'), `${name}: every line is in view`);
    const file = await download(page);
    assert.equal(file.name, `${name}.mml`);
    assert.ok(file.bytes.equals(golden), `${name}: the download holds the same bytes`);
    const command = await page.$eval('#command-line', (code) => code.textContent);
    const ordered = ['-v', '-e', '-l', '-b', '-p', '-o', '-h'].filter((option) => options.includes(option));
    assert.equal(command, ['mmlify', ...ordered, `${name}.mid`, `${name}.mml`].join(' '));
  }
  sameOrigin(page);
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('a generated file of over a megabyte with every switch equals the command line', async () => {
  const path = join(scratch, 'generated.mid');
  execFileSync(makeMidi, ['realistic', '1.2', path]);
  const page = await openPage();
  await setSwitches(page, ['-v', '-e', '-l', '-b', '-p']);
  const started = Date.now();
  assert.equal(await choose(page, path), 'done');
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
  console.log(`# converted and drawn ${readFileSync(path).length} bytes in ${Date.now() - started} ms`);
  const expected = mmlify(['-v', '-e', '-l', '-b', '-p', path]);
  assert.ok((await download(page)).bytes.equals(expected), 'the download equals the command line');
  assert.equal(await mml(page), expected.toString('latin1'));
  assert.ok(expected.toString('latin1').startsWith(await shown(page)), 'the view shows the beginning');
  sameOrigin(page);
  await page.close();
});

test('a rejected file shows the reader message, and the next file still converts', async () => {
  const page = await openPage();
  const quarter = readFileSync(join(source, 'examples/melody.mid'));
  const cases = [
    [fixture('cut.mid', quarter.subarray(0, quarter.length - 5)), 'SMFIO: TrackChunk Truncated, abort...'],
    [fixture('picture.png', Buffer.from('89504e470d0a1a0a0000000d49484452', 'hex')), 'SMFIO: HeaderChunk Illegal, abort...'],
  ];
  for (const [path, message] of cases) {
    assert.equal(await choose(page, path), 'rejected');
    assert.equal(await page.$eval('#error', (error) => (error.hidden ? '' : error.textContent)), message);
    assert.equal(await mml(page), '');
    assert.equal(await page.$eval('#download', (button) => button.disabled), true);
    assert.equal(await choose(page, join(source, 'examples/melody.mid')), 'done');
    assert.equal(await mml(page), readFileSync(join(source, 'examples/melody.mml'), 'latin1'));
  }
  await page.close();
});

test('running out of memory says so, and the next file converts normally', async () => {
  const path = join(scratch, 'large.mid');
  execFileSync(makeMidi, ['realistic', '4', path]);
  const page = await openPage('?memory=16');
  assert.equal(await choose(page, path), 'error');
  assert.equal(await page.$eval('#error', (error) => error.textContent), 'Out of memory, abort...');
  assert.equal(await choose(page, join(source, 'examples/chords.mid')), 'done');
  assert.equal(await mml(page), readFileSync(join(source, 'examples/chords.mml'), 'latin1'));
  await page.close();
});

test('the -q and grid fields take a whole number of steps, and refuse anything else beside the field, keeping the MML', async () => {
  const page = await openPage();
  const melody = join(source, 'examples/melody.mid');
  await choose(page, melody);
  for (const [id, flag] of [['quantize', '-q'], ['grid', '--grid']]) {
    let last = await mml(page);
    for (const [text, accepted] of [['0', false], ['193', false], ['x', false], ['7.5', false], ['12x', false],
                                    ['8', true], [' 4', true], ['', true]]) {
      // Typing alone converts nothing: the value is judged once it is complete.
      const before = await page.$eval('body', (body) => body.dataset.conversions);
      const enter = () => page.$eval(`#${id}`, (field, value) => {
        field.value = value;
        field.dispatchEvent(new Event('input'));
        field.dispatchEvent(new Event('change'));
      }, text);
      if (!accepted) {
        await enter();
        assert.equal(await page.$eval('body', (body) => body.dataset.conversions), before, text);
        assert.match(await page.$eval(`#${id}-message`, (span) => span.textContent), /whole number from 1 to 192/, text);
        assert.equal(await page.$eval(`#${id}`, (field) => field.getAttribute('aria-invalid')), 'true', text);
        assert.equal(await mml(page), last, 'the last MML stays');
        continue;
      }
      assert.equal(await settle(page, enter), 'done');
      assert.equal(await page.$eval(`#${id}-message`, (span) => span.textContent), '', text);
      assert.equal(await page.$eval(`#${id}`, (field) => field.getAttribute('aria-invalid')), null, text);
      last = mmlify(text === '' ? [melody] : [flag, text.trim(), melody]).toString('latin1');
      assert.equal(await mml(page), last, text);
    }
  }
  // A refusal belongs to the song it was made on: the next song's fields show the values in
  // force, with no message and no mark.
  for (const [id, text] of [['grid', '999'], ['quantize', '12x']]) {
    await page.$eval(`#${id}`, (field, value) => {
      field.value = value;
      field.dispatchEvent(new Event('change'));
    }, text);
  }
  await page.$eval('#fit-parts', (field) => (field.value = ''));
  await page.click('#fit');
  assert.match(await page.$eval('#fit-message', (span) => span.textContent), /^Give the number of parts your chip plays/);
  // Another conversion of the same song leaves each refusal in its field until it is put right.
  await page.$eval('#switches', (details) => (details.open = true));
  await settle(page, () => page.click('[data-switch="-v"]'));
  for (const [id, text] of [['grid', '999'], ['quantize', '12x'], ['fit-parts', '']]) {
    assert.deepEqual(await page.$eval(`#${id}`, (field) => [field.value, field.getAttribute('aria-invalid')]), [text, 'true'], id);
  }
  await settle(page, () => page.click('[data-switch="-v"]'));
  await choose(page, join(source, 'examples/band.mid'));
  for (const id of ['grid', 'quantize', 'fit-parts']) {
    const [value, invalid, message] = await page.$eval(`#${id}`, (field) =>
      [field.value, field.getAttribute('aria-invalid'), document.getElementById(`${field.id.replace('-parts', '')}-message`).textContent]);
    assert.deepEqual([invalid, message], [null, ''], id);
    assert.match(value, id === 'fit-parts' ? /^\d+$/ : /^$/, id);
  }
  await page.close();
});

test('the voice map draws a lane per part and a bar per note, and counts the cut notes', async () => {
  const page = await openPage();
  await choose(page, join(source, 'examples/chords.mid'));
  const headings = (await mml(page)).match(/^\/\/ ch:\d+ pt:\d+$/gm).length;
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
  assert.deepEqual(await page.evaluate(() => window.mmlifyPage.drawn), { lanes: headings, bars: 12, shortened: 0, dropped: 0, tempos: 1, summed: 0 });

  // Three notes on a channel of two voices: the third cuts the first, at once (dropped: it
  // never sounds) or after a while (shortened). The counts add up to the report's cut.
  for (const [later, drawn, counts] of [[0, { dropped: 1, shortened: 0 }, '1 cut: 1 dropped, 0 shortened'],
                                        [240, { dropped: 0, shortened: 1 }, '1 cut: 0 dropped, 1 shortened']]) {
    const three = smf([[0, 0xb0, 55, 2], [0, 0x90, 60, 100], [0, 0x90, 64, 100], [later, 0x90, 67, 100],
                       [480, 0x80, 60, 0], [0, 0x80, 64, 0], [0, 0x80, 67, 0]]);
    const path = fixture('three.mid', three);
    await choose(page, path);
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
    assert.deepEqual(await page.evaluate(() => window.mmlifyPage.drawn), { lanes: 2, bars: 3, tempos: 0, summed: 0, ...drawn });
    assert.equal(await page.$eval('.channel[data-channel="1"] .cut', (span) => span.textContent), counts);
    assert.match(spawnSync(binary, ['--report', path]).stderr.toString(), / cut:1 /);
  }

  // Clicking a lane brings its part's heading into the MML view.
  const box = await (await page.$('#map canvas')).boundingBox();
  const [first, second] = await page.evaluate(() => window.mmlifyPage.lanes);
  await page.mouse.click(box.x + 200, box.y + 26 + 18 + first.height + second.height / 2);
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
  assert.equal(await page.$eval('#mml mark', (mark) => mark.textContent), '// ch:1 pt:2\n');
  await page.close();
});

test('setting a channel to the voices it needs cuts nothing and matches --voices', async () => {
  const page = await openPage();
  const piano = join(source, 'examples/piano.mid');
  await choose(page, piano);
  assert.equal(await page.$eval('.channel[data-channel="1"] .cut', (span) => span.textContent), '8 cut: 8 dropped, 0 shortened');
  assert.equal(await page.$eval('.channel[data-channel="1"] .needs', (span) => span.textContent), 'needs 3');
  await settle(page, () => page.click('.channel[data-channel="1"] .use'));
  assert.equal(await page.$eval('.channel[data-channel="1"] .cut', (span) => span.textContent), '0 cut');
  assert.equal(await mml(page), mmlify(['--voices', '1=3', piano]).toString('latin1'));
  assert.equal(await page.$eval('#command-line', (code) => code.textContent), 'mmlify --voices 1=3 piano.mid piano.mml');
  assert.ok((await download(page)).bytes.equals(mmlify(['--voices', '1=3', piano])));
  await page.close();
});

// The preview rendered offline: its loudness and its frequency by zero crossings in each of
// the stretches [from, to] (seconds).
function loudness(page, stretches) {
  return page.evaluate(async (spans) => {
    const rate = 22050;
    const samples = (await window.mmlifyPage.renderPreview(rate)).getChannelData(0);
    return spans.map(([from, to]) => {
      const part = samples.subarray(Math.round(from * rate), Math.round(to * rate));
      let energy = 0;
      let crossings = 0;
      for (let i = 0; i < part.length; i++) {
        energy += part[i] * part[i];
        if (i && (part[i - 1] < 0) !== (part[i] < 0)) crossings++;
      }
      return { rms: Math.sqrt(energy / Math.max(1, part.length)), hertz: crossings / 2 / (to - from) };
    });
  }, stretches);
}

test('the preview sounds during the notes, at their pitch, and is silent during the rests', async () => {
  const page = await openPage();
  // Tempo 120: A4 for a quarter (0 to 0.5 s), a quarter's rest, then A5 for a quarter.
  const song = smf([[0, 0xff, 0x51, 3, 0x07, 0xa1, 0x20], [0, 0x90, 69, 100], [480, 0x80, 69, 0],
                    [480, 0x90, 81, 100], [480, 0x80, 81, 0], [0, 0xb0, 7, 100]]);
  await choose(page, fixture('preview.mid', song));
  // In the middle of each stretch.
  const windows = await loudness(page, [[0.1, 0.4], [0.6, 0.9], [1.1, 1.4]]);
  assert.ok(windows[0].rms > 0.05, 'the first note sounds');
  assert.ok(Math.abs(windows[0].hertz - 440) < 10, `the first note is an A4: ${windows[0].hertz} Hz`);
  assert.ok(windows[1].rms < 0.001, 'the rest is silent');
  assert.ok(windows[2].rms > 0.05, 'the second note sounds');
  assert.ok(Math.abs(windows[2].hertz - 880) < 15, `the second note is an A5: ${windows[2].hertz} Hz`);
  await page.close();
});

test('the page is served from its own files only', async () => {
  const page = await openPage();
  await choose(page, join(source, 'examples/tempo_loop.mid'));
  sameOrigin(page);
  const files = page.requests.filter((url) => url.startsWith(`${origin}/`))
    .map((url) => new URL(url).pathname).filter((path) => path !== '/index.html');
  for (const path of files) assert.ok(existsSync(join(web, path)), `${path} is one of the page's files`);
  await page.close();
});

// A pedal held down under a run of single notes: every one keeps sounding.
function pedalRun(notes) {
  const events = [[0, 0xb0, 64, 127]];
  for (let i = 0; i < notes; i++) events.push([0, 0x90, 40 + (i % 60), 90], [60, 0x80, 40 + (i % 60), 0]);
  return smf(events);
}

test('the hold pedal advice ignores the pedal in one click, and no button offers more voices than a channel has', async () => {
  const page = await openPage();
  const path = fixture('pedal.mid', pedalRun(300));
  const report = spawnSync(binary, ['--report', path]).stderr.toString();
  assert.match(report, /^ch:1 parts:1 notes:300 cut:299 needs:300 nohold:1\ngrid: [^\n]*\n$/);
  await choose(page, path);
  const advice = await page.$eval('.channel[data-channel="1"] .advice', (p) => p.textContent);
  assert.match(advice, /300 voices/);
  assert.match(advice, /more than the 255/);
  assert.match(advice, /hold pedal/);
  // The voices offered (the chips' choices offer parts, and name chips by their numbers).
  const offers = await page.$$eval('#voices-panel button', (buttons) => buttons.map((button) => button.textContent));
  for (const offer of offers) {
    for (const number of offer.match(/\d+/g) ?? []) assert.ok(Number(number) <= 255, `"${offer}" offers too many voices`);
  }
  const [ignore] = await page.$$('.channel[data-channel="1"] .use');
  const texts = await page.$$eval('.channel[data-channel="1"] .use', (buttons) => buttons.map((b) => b.textContent));
  assert.deepEqual(texts, ['Ignore the hold pedal (-h): needs 1']);
  await settle(page, () => ignore.click());
  assert.equal(await page.$eval('[data-switch="-h"]', (box) => box.checked), true);
  assert.equal(await page.$eval('#command-line', (code) => code.textContent), 'mmlify -h --voices 1=1 pedal.mid pedal.mml');
  assert.equal(await mml(page), mmlify(['-h', '--voices', '1=1', path]).toString('latin1'));
  assert.equal(await page.$eval('.channel[data-channel="1"] .cut', (span) => span.textContent), '0 cut');
  await page.close();
});

test('one click gives every channel the voices it needs, in one conversion', async () => {
  const page = await openPage();
  // Channel 1: three notes at once; channel 2: two; channel 3: one at a time.
  const path = fixture('fix.mid', smf([[0, 0x90, 60, 90], [0, 0x90, 64, 90], [0, 0x90, 67, 90], [0, 0x91, 48, 90],
    [0, 0x91, 55, 90], [0, 0x92, 72, 90], [480, 0x80, 60, 0], [0, 0x80, 64, 0], [0, 0x80, 67, 0], [0, 0x81, 48, 0],
    [0, 0x81, 55, 0], [0, 0x82, 72, 0]]));
  await choose(page, path);
  assert.match(await page.$eval('#parts-total', (span) => span.textContent),
    /writes 3 parts now\. Giving every channel the voices it needs keeps every note in 6 parts/);
  const before = Number(await page.$eval('body', (body) => body.dataset.conversions));
  await settle(page, () => page.click('#fix-all'));
  assert.equal(Number(await page.$eval('body', (body) => body.dataset.conversions)), before + 1);
  assert.equal(await page.$eval('#command-line', (code) => code.textContent), 'mmlify --voices 1=3,2=2 fix.mid fix.mml');
  assert.equal(await mml(page), mmlify(['--voices', '1=3,2=2', path]).toString('latin1'));
  assert.deepEqual(await page.$$eval('.channel .cut', (spans) => spans.map((span) => span.textContent)), ['0 cut', '0 cut', '0 cut']);
  assert.match(await page.$eval('#parts-total', (span) => span.textContent), /writes 6 parts; no note is cut/);

  // After a fit that gave one channel its voices and left another out, every channel still
  // gets the voices it needs: the fit's choice goes with it.
  await choose(page, join(source, 'examples/band.mid'));
  // The status line counts the notes the parts write: those dropped are the song's, not the MML's.
  const table = await page.$$eval('#map-text tbody tr', (rows) => rows.map((row) => [...row.cells].map((cell) => cell.textContent)));
  const [notes, dropped] = [2, 4].map((column) => table.reduce((sum, row) => sum + Number(row[column]), 0));
  assert.ok(dropped > 0);
  assert.match(await page.$eval('#status-text', (s) => s.textContent), new RegExp(`written, ${notes - dropped} notes \\(${dropped} more dropped for want of a voice\\): \\d+ of the song's \\d+ notes kept whole\\.`));
  await settle(page, () => page.click('.chip-choice[data-parts="4"]'));
  await settle(page, () => page.click('#fix-all'));
  const line = await page.$eval('#command-line', (code) => code.textContent);
  assert.equal(line, 'mmlify -h --voices 2=3,10=2 band.mid band.mml');
  assert.deepEqual(await page.$$eval('.channel .cut', (spans) => spans.map((span) => span.textContent)), ['0 cut', '0 cut', '0 cut', '0 cut']);

  // A fit that leaves every channel with notes out says when the tempo's own part took the
  // room: not where channel 1, which carries the tempo, is itself left out.
  await settle(page, () => page.$eval('[data-switch="-h"]', (box) => box.click())); // ticked by the fix above, for the songs that follow
  for (const [song, carry] of [['chords.mid', true], ['hold.mid', false]]) {
    await choose(page, join(source, 'examples', song));
    await settle(page, () => page.click('.chip-choice[data-parts="3"]'));
    const total = await page.$eval('#parts-total', (span) => span.textContent);
    assert.match(total, /No channel with notes is written/, song);
    assert.equal(total.includes('carry the tempo in the first part'), carry, song);
  }
  // Left out by the musician, the only channel with notes: that is what the line says.
  await choose(page, join(source, 'examples/melody.mid'));
  await settle(page, () => page.select('.channel[data-channel="1"] select.place', 'out'));
  const total = await page.$eval('#parts-total', (span) => span.textContent);
  assert.match(total, /every channel that has notes is left out here/);
  assert.doesNotMatch(total, /more parts/);
  await page.close();
});

test('by keyboard alone: open a file, name every control by its channel, read the map as a table', async () => {
  const page = await openPage();
  // Tab from the top of the page reaches the file picker first.
  await page.keyboard.press('Tab');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'file');
  await choose(page, join(source, 'examples/chords.mid'));
  // The status line changes once for the result, not with every tick of the clock.
  const names = await page.$$eval('#channels input, #channels button, #map-text button',
    (controls) => controls.map((control) => control.getAttribute('aria-label') ?? control.textContent));
  for (const name of names) assert.match(name, /channel \d+/i, name);
  const table = await page.$$eval('#map-text tbody tr', (rows) => rows.map((row) => row.textContent));
  const headings = (await mml(page)).match(/^\/\/ ch:\d+ pt:\d+$/gm).length;
  assert.equal(table.length, headings);
  await page.click('#map-text summary');
  const [channel, part] = await page.$eval('#map-text tbody tr:nth-child(2)',
    (row) => [...row.cells].slice(0, 2).map((cell) => cell.textContent));
  await page.focus('#map-text tbody tr:nth-child(2) button');
  await page.keyboard.press('Enter');
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
  assert.equal(await page.$eval('#mml mark', (mark) => mark.textContent), `// ch:${channel} pt:${part}\n`);
  await page.close();
});

test('the status line is announced once per change', async () => {
  const page = await openPage();
  const path = join(scratch, 'status.mid');
  execFileSync(makeMidi, ['realistic', '3', path]);
  await page.evaluate(() => {
    window.statusChanges = [];
    new MutationObserver(() => window.statusChanges.push(document.getElementById('status-text').textContent))
      .observe(document.getElementById('status-text'), { childList: true, characterData: true, subtree: true });
  });
  await choose(page, path);
  const changes = await page.evaluate(() => window.statusChanges);
  assert.ok(changes.length <= 3, `announced ${changes.length} times: ${changes.join(' | ')}`);
  await page.close();
});

test('refused values and rejected files say why, in words', async () => {
  const page = await openPage();
  await choose(page, join(source, 'examples/piano.mid'));
  for (const value of ['256', '-1', '1.5', 'abc']) {
    const before = await page.$eval('body', (body) => body.dataset.conversions);
    await page.$eval('.channel[data-channel="1"] input', (input, text) => {
      input.value = text;
      input.dispatchEvent(new Event('change'));
    }, value);
    assert.equal(await page.$eval('body', (body) => body.dataset.conversions), before, value);
    assert.match(await page.$eval('.channel[data-channel="1"] .voices-message', (m) => m.textContent), /0 to 255/, value);
  }
  await settle(page, () => page.$eval('.channel[data-channel="1"] input', (input) => {
    input.value = '5';
    input.dispatchEvent(new Event('change'));
  }));
  assert.match(await page.$eval('.channel[data-channel="1"] .voices-message', (m) => m.textContent),
    /3 voices cut nothing here: the other 2 parts come out empty/);
  assert.match(await page.$eval('#status-text', (s) => s.textContent), /: 5 parts written, 12 notes: every note of the song kept whole\./);
  await choose(page, join(source, 'examples/melody.mid'));
  assert.match(await page.$eval('#status-text', (s) => s.textContent), /: 1 part written, /);
  assert.equal(await choose(page, fixture('empty.mid', Buffer.alloc(0))), 'rejected');
  assert.equal(await page.$eval('#error', (e) => e.textContent), 'SMFIO: HeaderChunk Illegal, abort...');
  assert.equal(await page.$eval('#error-help', (e) => (e.hidden ? '' : e.textContent)), 'The file is empty.');
  assert.equal(await choose(page, fixture('picture.png', Buffer.from('89504e470d0a1a0a', 'hex'))), 'rejected');
  assert.match(await page.$eval('#error-help', (e) => (e.hidden ? '' : e.textContent)), /not a Standard MIDI File/);
  await page.close();
});

test('an example is one click away, and the switches say what they do', async () => {
  const page = await openPage();
  // By keyboard: the examples fold away, and focus goes to the question the song opens with.
  await page.focus('[data-example="melody"]');
  assert.equal(await settle(page, () => page.keyboard.press('Enter')), 'done');
  await page.waitForFunction(() => document.activeElement.id === 'chip-title');
  assert.equal(await mml(page), readFileSync(join(source, 'examples/melody.mml'), 'latin1'));
  const help = await page.$$eval('.switch', (switches) => switches.map((item) => item.querySelector('small')?.textContent ?? ''));
  for (const text of help) assert.ok(text.length > 10, 'every switch explains itself');
  sameOrigin(page);
  await page.close();
});

test('the map is in view beside sixteen channels, and a lane brings its part on screen on a phone', async () => {
  const events = [];
  for (let channel = 0; channel < 16; channel++) events.push([0, 0x90 | channel, 60, 90], [0, 0x90 | channel, 64, 90]);
  for (let channel = 0; channel < 16; channel++) events.push([channel ? 0 : 1920, 0x80 | channel, 60, 0], [0, 0x80 | channel, 64, 0]);
  const path = fixture('sixteen.mid', smf(events));
  const page = await openPage();
  await page.setViewport({ width: 1280, height: 800 });
  await choose(page, path);
  const top = await page.$eval('#map', (map) => map.getBoundingClientRect().top);
  assert.ok(top < 600, `the map starts ${top} px down`);
  // Sixteen channels' lanes fit in the map at a laptop's size, with no scrolling down.
  const [lanes, view] = await page.$eval('#map', (map) => [map.scrollHeight, map.clientHeight]);
  assert.ok(lanes <= view, `the lanes take ${lanes} px of the map's ${view}`);

  await page.setViewport({ width: 390, height: 844 });
  await page.evaluate(() => document.getElementById('map').scrollIntoView());
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
  const box = await (await page.$('#map canvas')).boundingBox();
  await page.mouse.click(box.x + 200, box.y + 26 + 20 + 17);
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
  const panel = await page.$eval('#mml-panel', (section) => section.getBoundingClientRect().toJSON());
  assert.ok(panel.bottom > 0 && panel.top < 844, `the MML panel is on screen: ${panel.top} to ${panel.bottom}`);
  assert.equal(await page.$eval('#mml mark', (mark) => mark.textContent), '// ch:1 pt:1\n');

  // The hover text stays inside the map, also near its right edge, and is whole: a long one
  // wraps.
  await page.setViewport({ width: 1280, height: 800 });
  await page.evaluate(() => document.getElementById('map').scrollIntoView());
  await page.click('#whole-song');
  // The map lays its rows out again for the new width in the frames that follow.
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
  const map = await (await page.$('#map')).boundingBox();
  await page.mouse.move(map.x + map.width - 30, map.y + 26 + 20 + 16);
  const tip = await page.$eval('.map-tooltip', (t) => (t.hidden ? null : t.getBoundingClientRect().toJSON()));
  assert.ok(tip, 'hovering a note names it');
  assert.ok(tip.right <= map.x + map.width && tip.left >= map.x, `the hover text is inside the map: ${tip.left} to ${tip.right}`);
  assert.ok(tip.bottom <= map.y + map.height && tip.top >= map.y, `the hover text is inside the map: ${tip.top} to ${tip.bottom}`);
  assert.ok(await page.$eval('.map-tooltip', (t) => t.scrollWidth <= t.clientWidth), 'the hover text is whole');
  await page.close();
});


test('bars follow the time signature; channels are named by their track and instrument', async () => {
  // 3/4 throughout; "Melody" on a piano (program 0) on channel 1, holding a note through
  // bars 3 and 4; a drum on channel 10.
  const name = [...Buffer.from('Melody')];
  const path = fixture('waltz.mid', smf([[0, 0xff, 0x58, 4, 3, 2, 24, 8], [0, 0xff, 0x03, name.length, ...name],
    [0, 0xc0, 0], [0, 0x90, 60, 90], [1440, 0x80, 60, 0], [1440, 0x90, 67, 90], [2880, 0x80, 67, 0],
    [0, 0x99, 36, 100], [240, 0x89, 36, 0]]));
  const page = await openPage();
  await page.setViewport({ width: 1280, height: 800 });
  await choose(page, path);
  assert.equal(await page.$eval('.channel[data-channel="1"] .name', (n) => n.textContent), 'Channel 1 · Acoustic Grand Piano · Melody');
  assert.equal(await page.$eval('.channel[data-channel="10"] .name', (n) => n.textContent), 'Channel 10 · drums');
  await page.evaluate(() => document.getElementById('map').scrollIntoView());
  await page.click('#whole-song');
  const map = await (await page.$('#map')).boundingBox();
  // The held note runs from 2880 to 5760 of a song of about 6000 ticks: three quarters across.
  await page.mouse.move(map.x + 64 + (map.width - 72) * 0.75, map.y + 26 + 20 + 17);
  const tip = await page.$eval('.map-tooltip', (t) => (t.hidden ? '' : t.textContent));
  assert.match(tip, /^o5g · bar 3, beat 1 · dotted whole note, 2880 ticks \(from 2880\)/);
  await page.close();
});

// Headless Firefox has no sound output here: a live AudioContext closes its tab. The preview
// rendered offline is tested in both browsers.
const liveAudio = firefox ? { skip: 'headless Firefox has no sound output for a live AudioContext' } : {};

test('playback shows where it is, pauses, starts where the ruler is clicked, and stops on any change', liveAudio, async () => {
  const page = await openPage();
  await page.setViewport({ width: 1280, height: 800 });
  // A4 on channel 1 for two bars, then a drum hit on channel 10.
  const path = fixture('band.mid', smf([[0, 0x90, 69, 100], [3840, 0x80, 69, 0], [0, 0x99, 36, 100], [60, 0x89, 36, 0]]));
  await choose(page, path);
  await page.click('#play');
  await new Promise((resolve) => setTimeout(resolve, 1300));
  const playing = await page.evaluate(() => window.mmlifyPage.playhead);
  assert.ok(playing > 480, `the playhead moves: ${playing}`);
  assert.equal(await page.$eval('#play', (b) => b.textContent), 'Pause');
  assert.match(await page.$eval('#elapsed', (e) => e.textContent), /^0:0[1-2] \/ \d+:\d\d$/);
  await page.click('#play');
  const paused = await page.evaluate(() => window.mmlifyPage.playhead);
  await new Promise((resolve) => setTimeout(resolve, 300));
  assert.equal(await page.evaluate(() => window.mmlifyPage.playhead), paused, 'paused, the playhead stays');

  // A click on the ruler moves the playhead there.
  await page.evaluate(() => document.getElementById('map').scrollIntoView());
  await page.click('#whole-song');
  const box = await (await page.$('#map canvas')).boundingBox();
  await page.mouse.click(box.x + 64 + (box.width - 72) / 2, box.y + 10);
  const clicked = await page.evaluate(() => window.mmlifyPage.playhead);
  assert.ok(Math.abs(clicked - 1920) < 200, `the ruler puts the playhead at ${clicked}`);

  // Any change stops playing and puts the playhead back.
  await page.click('#play');
  await page.$eval('#switches', (details) => (details.open = true));
  await settle(page, () => page.click('[data-switch="-v"]'));
  assert.equal(await page.$eval('#play', (b) => b.textContent), 'Play');
  assert.equal(await page.evaluate(() => window.mmlifyPage.playhead), 0);
  await page.close();
});

test('solo and mute choose the channels heard, and the drums sound as noise', async () => {
  const page = await openPage();
  // A4 on channel 1 for the first second, a drum hit on channel 10 at the second second.
  const path = fixture('drums.mid', smf([[0, 0xff, 0x51, 3, 0x07, 0xa1, 0x20], [0, 0x90, 69, 100], [960, 0x80, 69, 0],
    [960, 0x99, 38, 100], [120, 0x89, 38, 0]]));
  await choose(page, path);
  const [note, drum] = await loudness(page, [[0.2, 0.8], [2.0, 2.04]]);
  assert.ok(note.rms > 0.05 && drum.rms > 0.02, 'both sound');
  assert.ok(drum.hertz > 2000, `the drum is noise: ${drum.hertz} crossings a second`);
  await page.click('#map [data-focus="map-solo-10"]');
  const [soloNote, soloDrum] = await loudness(page, [[0.2, 0.8], [2.0, 2.04]]);
  assert.ok(soloNote.rms < 0.001 && soloDrum.rms > 0.02, 'solo: the drums alone');
  await page.click('#map [data-focus="map-solo-10"]');
  await page.click('#map [data-focus="map-mute-10"]');
  const [mutedNote, mutedDrum] = await loudness(page, [[0.2, 0.8], [2.0, 2.04]]);
  assert.ok(mutedNote.rms > 0.05 && mutedDrum.rms < 0.001, 'mute: the drums left out');
  await page.close();
});

test('starting playback on a large file never holds the page up', liveAudio, async () => {
  const path = join(scratch, 'large-play.mid');
  execFileSync(makeMidi, ['realistic', '6', path]);
  const page = await openPage();
  assert.equal(await choose(page, path), 'done');
  const longest = await page.evaluate(async () => {
    let last = performance.now();
    let longest = 0;
    let counting = true;
    const tick = () => {
      const now = performance.now();
      longest = Math.max(longest, now - last);
      last = now;
      if (counting) requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
    document.getElementById('play').click();
    await new Promise((resolve) => setTimeout(resolve, 1500));
    counting = false;
    document.getElementById('play').click();
    return longest;
  });
  console.log(`# the longest frame after Play took ${Math.round(longest)} ms`);
  assert.ok(longest < 400, `the longest frame after Play took ${longest} ms`);
  await page.close();
});

test('Fit chooses the voices for a number of parts, as --fit does, and charts the notes kept', async () => {
  const page = await openPage();
  const band = join(source, 'examples/band.mid');
  await settle(page, () => page.click('[data-example="band"]'));
  await page.$eval('#fit-parts', (field) => (field.value = '9'));
  await settle(page, () => page.click('#fit'));
  assert.equal(await page.$eval('#command-line', (code) => code.textContent), 'mmlify --fit 9 band.mid band.mml');
  assert.equal(await mml(page), mmlify(['--fit', '9', band]).toString('latin1'));
  const report = spawnSync(binary, ['--fit', '9', '--report', band]).stderr.toString();
  const list = /fit: --voices (\S+)/.exec(report)[1];
  const fields = await page.$$eval('.channel', (rows) =>
    rows.map((row) => `${row.dataset.channel}=${row.querySelector('input').value}`).join(','));
  assert.equal(fields, list, 'the voice fields show the choice');
  // Each point of the chart is what --fit N --report says.
  const points = await page.$$eval('#fit-chart .point', (circles) => circles.map((c) => [Number(c.dataset.parts), Number(c.dataset.kept)]));
  const notes = [...report.matchAll(/notes:(\d+)/g)].reduce((sum, match) => sum + Number(match[1]), 0);
  assert.ok(points.length >= 5);
  for (const [parts, kept] of points) {
    const line = spawnSync(binary, ['--fit', String(parts), '--report', band]).stderr.toString();
    const [, cut, omitted] = /^fit: .* cut:(\d+)(?: omitted:(\d+))?$/m.exec(line);
    assert.equal(kept, notes - Number(cut) - Number(omitted ?? 0), `${parts} parts`);
  }
  // The status line counts the notes kept whole as the chart does, at every budget, and
  // names the channels left out.
  for (const parts of [3, 1]) {
    await settle(page, () => page.click(`#fit-chart .point[data-parts="${parts}"]`));
    const kept = await page.$eval(`#fit-chart .point[data-parts="${parts}"]`, (point) => point.dataset.kept);
    const left = await page.$$eval('.channel.omitted', (rows) => rows.map((row) => row.dataset.channel));
    const named = left.length === 1 ? `channel ${left[0]}` : `channels ${left.slice(0, -1).join(', ')} and ${left.at(-1)}`;
    assert.ok(left.length > 0, `${parts} parts leave channels out`);
    assert.match(await page.$eval('#status-text', (s) => s.textContent),
      new RegExp(`: ${kept} of the song's ${notes} notes kept whole; left out: ${named}\\.$`));
  }
  // The arrows step along the points, and a click beside the line, where no point is, fits
  // to the nearest: on a phone the points are too close to tap one by one.
  await page.$eval('#fit-chart .point[data-parts="3"]', (point) => point.focus());
  await page.keyboard.press('ArrowRight');
  assert.equal(await page.evaluate(() => document.activeElement.dataset.parts), '4');
  await page.keyboard.press('ArrowLeft');
  await page.keyboard.press('ArrowLeft');
  assert.equal(await page.evaluate(() => document.activeElement.dataset.parts), '2');
  const [pointX, pointY] = await page.$eval('#fit-chart .point[data-parts="5"]', (point) => {
    const box = point.getBoundingClientRect();
    return [box.x + box.width / 2, box.y + box.height / 2];
  });
  const [chartTop, chartBottom] = await page.$eval('#fit-chart svg', (svg) => [svg.getBoundingClientRect().top, svg.getBoundingClientRect().bottom]);
  const beside = pointY - chartTop > chartBottom - pointY ? chartTop + 4 : chartBottom - 4;
  await settle(page, () => page.mouse.click(pointX, beside));
  assert.equal(await page.$eval('#command-line', (code) => code.textContent), 'mmlify --fit 5 band.mid band.mml');
  // Focus is on the point fitted to, Tab's one stop in the chart.
  assert.equal(await page.evaluate(() => document.activeElement.dataset.parts), '5');
  assert.deepEqual(await page.$$eval('#fit-chart .point[tabindex="0"]', (stops) => stops.map((stop) => stop.dataset.parts)), ['5']);
  // The chart starts at one part: channel 1's, which carries the tempo.
  assert.equal(points[0][0], 1);
  await page.close();
});

test('Fit leaves channels out where the chip has too few parts, says which, and keeps them out when edited', async () => {
  const page = await openPage();
  const band = join(source, 'examples/band.mid');
  await settle(page, () => page.click('[data-example="band"]'));
  // The field starts with a real number of parts: Fit works at once.
  assert.equal(await page.$eval('#fit-parts', (field) => field.value), '8');
  await settle(page, () => page.click('#fit'));
  assert.equal(await mml(page), mmlify(['--fit', '8', band]).toString('latin1'));
  await page.$eval('#fit-parts', (field) => (field.value = '3'));
  await settle(page, () => page.click('#fit'));
  assert.equal(await mml(page), mmlify(['--fit', '3', band]).toString('latin1'));
  const left = await page.$$eval('.channel.omitted', (rows) => rows.map((row) => row.dataset.channel));
  assert.deepEqual(left, ['2', '3']);
  assert.match(await page.$eval('#parts-total', (p) => p.textContent), /Left out: channel 2, channel 3 \(32 notes\)\./);
  assert.match(await page.$eval('#status-text', (s) => s.textContent), /kept whole; left out: channels 2 and 3\.$/);
  // A voice count set by hand keeps the channels left out, as --omit.
  const field = await page.$('.channel[data-channel="1"] input');
  await field.evaluate((input) => (input.value = ''));
  await field.type('2');
  await settle(page, () => field.press('Tab'));
  // Focus is where Tab took it, though the cards were drawn afresh.
  assert.equal(await page.evaluate(() => document.activeElement.dataset.focus), 'ch1-place');
  assert.equal(await page.$eval('#command-line', (code) => code.textContent),
    'mmlify --voices 1=2,10=2 --omit 2,3 band.mid band.mml');
  assert.equal(await mml(page), mmlify(['--voices', '1=2,10=2', '--omit', '2,3', band]).toString('latin1'));
  // Kept by hand, a channel the fit left out comes back, named with the voices its field shows.
  await settle(page, () => page.select('.channel[data-channel="3"] select.place', 'keep'));
  assert.equal(await page.$eval('#command-line', (code) => code.textContent),
    'mmlify --voices 1=2,3=1,10=2 --omit 2 band.mid band.mml');
  assert.equal(await page.$eval('.channel[data-channel="3"] input', (input) => input.value), '1');
  assert.doesNotMatch(await page.$eval('.channel[data-channel="3"]', (row) => row.className), /omitted/);

  // A song without tempo changes can be left out whole: the status says so, and the chart
  // still starts at one part, the fewest a chip plays.
  const held = join(scratch, 'held-fit.mid');
  execFileSync(makeMidi, ['held-notes', '0.05', held]);
  await choose(page, held);
  await settle(page, () => page.click('.chip-choice[data-parts="8"]'));
  assert.match(await page.$eval('#status-text', (s) => s.textContent),
    /converted: every channel with notes is left out \(channel 1\), so the MML holds no part\.$/);
  assert.equal(await page.$eval('#fit-chart .point', (point) => point.dataset.parts), '1');

  // A channel the file steers, left out for the pedal's sake, is offered the pedal ignored:
  // then it fits.
  await choose(page, join(source, 'examples/hold.mid'));
  await settle(page, () => page.click('.chip-choice[data-parts="3"]'));
  assert.match(await page.$eval('.channel[data-channel="1"] .counts', (counts) => counts.textContent), /^left out: 8 notes/);
  await page.focus('.channel[data-channel="1"] [data-focus="ch1-pedal"]');
  await settle(page, () => page.keyboard.press('Enter'));
  assert.equal(await page.$eval('#command-line', (code) => code.textContent), 'mmlify -h --fit 3 hold.mid hold.mml');
  assert.equal(await mml(page), mmlify(['-h', '--fit', '3', join(source, 'examples/hold.mid')]).toString('latin1'));
  assert.equal(await page.$eval('.channel[data-channel="1"] .counts', (counts) => counts.textContent), '1 part · 8 notes');
  await page.close();
});

test('Tidy text writes what --tidy writes', async () => {
  const path = join(scratch, 'tidy.mid');
  execFileSync(makeMidi, ['realistic', '0.05', path]);
  const page = await openPage();
  await setSwitches(page, ['-v', '-l']);
  assert.equal(await choose(page, path), 'done');
  const plain = await mml(page);
  await setSwitches(page, ['-v', '-l', '--tidy']);
  assert.equal(await page.$eval('#command-line', (code) => code.textContent), 'mmlify -v -l --tidy tidy.mid tidy.mml');
  assert.equal(await mml(page), mmlify(['-v', '-l', '--tidy', path]).toString('latin1'));
  assert.ok((await mml(page)).length < plain.length, 'the tidy text is shorter');
  await page.close();
});

test('the tempo rides in the first part written, as --tempo first has it', async () => {
  const page = await openPage();
  const chords = join(source, 'examples/chords.mid');
  await settle(page, () => page.click('[data-example="chords"]'));
  assert.match(await mml(page), /\/\/ ch:1 pt:1\nt100r1\^1\n;/, 'channel 1 carries the tempo in a part of its own');
  const box = await page.$('[data-switch="--tempo first"]');
  await settle(page, () => box.click());
  assert.equal(await page.$eval('#command-line', (code) => code.textContent), 'mmlify --tempo first chords.mid chords.mml');
  assert.equal(await mml(page), mmlify(['--tempo', 'first', chords]).toString('latin1'));
  assert.doesNotMatch(await mml(page), /ch:1 pt:1/);
  await page.close();
});

test('the page in one file works opened from disk, asks for nothing, and writes the command line bytes', async () => {
  const path = join(scratch, 'one-file.mid');
  execFileSync(makeMidi, ['realistic', '1.1', path]);
  const page = await browser.newPage();
  const requests = [];
  page.on('request', (request) => requests.push(request.url()));
  page.errors = [];
  page.on('pageerror', (error) => page.errors.push(String(error)));
  await allowDownloads(page);
  await page.goto(`file://${join(web, 'mmlify.html')}`);
  await page.waitForFunction(() => document.body.dataset.busy === '0');
  assert.equal(await settle(page, () => page.click('[data-example="melody"]')), 'done');
  assert.equal(await mml(page), readFileSync(join(source, 'examples/melody.mml'), 'latin1'));
  await setSwitches(page, ['-v', '-e', '-l', '-b', '-p']);
  assert.equal(await choose(page, path), 'done');
  const expected = mmlify(['-v', '-e', '-l', '-b', '-p', path]);
  assert.equal(await mml(page), expected.toString('latin1'));
  assert.ok((await download(page)).bytes.equals(expected), 'the download equals the command line');
  // The page itself, its worker made from a blob, and the download: nothing else.
  const asked = requests.filter((url) => !/^(blob|data):/.test(url) && url !== `file://${join(web, 'mmlify.html')}`);
  assert.deepEqual(asked, []);
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('each channel keeps, leaves out or lets Fit decide, and keeps the newest notes, the top or the bottom line', async () => {
  const page = await openPage('', { touch: true });
  const band = join(source, 'examples/band.mid');
  await choose(page, band);
  const commandLine = () => page.$eval('#command-line', (code) => code.textContent);
  // A song opens as the command line converts it: no rule, nothing left out; the bass
  // (program 34) and the drums (channel 10) are offered the bottom line, nothing more.
  assert.equal(await commandLine(), 'mmlify band.mid band.mml');
  const rules = await page.$$eval('.channel select.rule', (selects) => selects.map((s) => s.value));
  assert.deepEqual(rules, ['newest', 'newest', 'newest', 'newest']);
  const offered = await page.$$eval('.channel', (rows) =>
    rows.filter((row) => row.querySelector('.suggestion')).map((row) => row.dataset.channel));
  assert.deepEqual(offered, ['3', '10']);
  // The drums' suggestion taken by touch, the bass's by keyboard.
  const drums = await page.$('.channel[data-channel="10"] .suggestion');
  await drums.evaluate((button) => button.scrollIntoView({ block: 'center' }));
  const box = await drums.boundingBox();
  await settle(page, () => page.touchscreen.tap(box.x + box.width / 2, box.y + box.height / 2));
  assert.equal(await commandLine(), 'mmlify --keep 10=bottom band.mid band.mml');
  await page.focus('.channel[data-channel="3"] .suggestion');
  await settle(page, () => page.keyboard.press('Enter'));
  assert.equal(await commandLine(), 'mmlify --keep 3=bottom,10=bottom band.mid band.mml');
  assert.equal(await page.$$eval('.suggestion', (buttons) => buttons.length), 0);
  // The piano keeps its top line; the strings are left out.
  await settle(page, () => page.select('.channel[data-channel="1"] select.rule', 'top'));
  await settle(page, () => page.select('.channel[data-channel="2"] select.place', 'out'));
  assert.equal(await commandLine(), 'mmlify --omit 2 --keep 1=top,3=bottom,10=bottom band.mid band.mml');
  assert.equal(await mml(page), mmlify(['--omit', '2', '--keep', '1=top,3=bottom,10=bottom', band]).toString('latin1'));
  assert.match(await page.$eval('.channel[data-channel="2"]', (row) => row.className), /omitted/);
  // Kept, the drums are never left out by Fit: they are named with their voices.
  await settle(page, () => page.select('.channel[data-channel="2"] select.place', 'auto'));
  await settle(page, () => page.select('.channel[data-channel="10"] select.place', 'keep'));
  await page.$eval('#fit-parts', (field) => (field.value = '3'));
  await settle(page, () => page.click('#fit'));
  const words = (await commandLine()).split(' ').slice(1, -2);
  assert.deepEqual(words.slice(0, 4), ['--fit', '3', '--voices', '10=1'], 'named with the voices it has now');
  assert.equal(await mml(page), mmlify([...words, band]).toString('latin1'));
  const report = spawnSync(binary, [...words, '--report', band]).stderr.toString();
  assert.doesNotMatch(/fit: .*/.exec(report)[0], /--omit \S*10/);
  assert.doesNotMatch(await page.$eval('.channel[data-channel="10"]', (row) => row.className), /omitted/);
  // A new song opens with the command line's defaults again.
  await choose(page, join(source, 'examples/piano.mid'));
  assert.equal(await commandLine(), 'mmlify piano.mid piano.mml');
  // On one voice the top line gives a chord's lower notes no voice, and a higher note struck
  // over it shortens its top: the MML and the map hold nothing of the first, so the card
  // counts them apart, as many in all as --report cuts.
  const chord = fixture('topline.mid', smf([[0, 0x90, 60, 90], [0, 0x90, 64, 90], [0, 0x90, 67, 90], [240, 0x90, 71, 90],
    [240, 0x80, 60, 0], [0, 0x80, 64, 0], [0, 0x80, 67, 0], [0, 0x80, 71, 0]]));
  await choose(page, chord);
  await settle(page, () => page.select('.channel[data-channel="1"] select.rule', 'top'));
  assert.match(spawnSync(binary, ['--keep', 'top', '--report', chord]).stderr.toString(), /^ch:1 parts:1 notes:4 cut:3 /);
  assert.equal(await page.$eval('.channel[data-channel="1"] .cut', (span) => span.textContent), '3 cut: 2 given no voice when played, 1 shortened');
  // In no part, the notes given no voice are drawn as dropped in the channel's lane.
  await frames(page);
  const drawn = await page.evaluate(() => window.mmlifyPage.drawn);
  assert.deepEqual([drawn.dropped, drawn.shortened], [2, 1], JSON.stringify(drawn));
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('giving every channel the voices it needs says how many parts first, and that -h stays on for the next song', async () => {
  const page = await openPage();
  const band = join(source, 'examples/band.mid');
  await choose(page, band);
  const before = await page.$eval('#parts-total', (p) => p.textContent);
  const [, parts] = /keeps every note in (\d+) parts/.exec(before);
  assert.match(before, /ignores the hold pedal \(-h\)/);
  // By keyboard: focus goes to what the fix revealed, never to the page's body.
  await page.focus('#fix-all');
  await settle(page, () => page.keyboard.press('Enter'));
  assert.equal(await page.evaluate(() => document.activeElement.id), 'parts-total');
  assert.equal(await page.$eval('[data-switch="-h"]', (box) => box.checked), true);
  const written = (await mml(page)).match(/^\/\/ ch:/gm).length;
  assert.equal(written, Number(parts), 'as many parts as it said');
  await choose(page, join(source, 'examples/hold.mid'));
  assert.equal(await page.$eval('[data-switch="-h"]', (box) => box.checked), true);
  assert.match(await page.$eval('#parts-total', (p) => p.textContent), /still ignored \(-h\)/);
  // Named for every song it stays on for, until the musician unticks it.
  await choose(page, join(source, 'examples/ragtime.mid'));
  assert.match(await page.$eval('#parts-total', (p) => p.textContent), /still ignored \(-h\)/);
  await page.$eval('#switches', (details) => (details.open = true));
  await settle(page, () => page.click('[data-switch="-h"]'));
  await choose(page, band);
  assert.doesNotMatch(await page.$eval('#parts-total', (p) => p.textContent), /still ignored/);
  await page.close();
});

test('the timing: how many short length values, the grid that suits the song as --report finds it, and one click to use it', async () => {
  const page = await openPage();
  const played = join(source, 'examples/played.mid');
  await choose(page, played);
  const timing = () => page.$eval('#timing', (p) => p.textContent.trim());
  // One voice: no grid suits, since chord tones a few ticks apart would meet.
  await settle(page, () => page.click('#suggest-grid'));
  assert.match(spawnSync(binary, ['--report', played]).stderr.toString(), /^grid: none$/m);
  assert.match(await timing(), /No grid suits this song/);
  // With the four voices the piano needs, the eighth-note grid, with the figures of --report.
  await settle(page, async () => {
    await page.$eval('.channel[data-channel="1"] .voices input', (input) => { input.value = '4'; });
    await page.$eval('.channel[data-channel="1"] .voices input', (input) => input.dispatchEvent(new Event('change')));
  });
  const [, short] = /^(\d+) length values shorter than a 32nd note/.exec(await timing());
  const line = /^grid: --grid (\d+) moved:(\d+) largest:(\d+) lost:(\d+) short:(\d+)$/m.exec(
    spawnSync(binary, ['--report', '--voices', '1=4', played]).stderr.toString());
  assert.ok(line);
  await page.focus('#suggest-grid');
  await settle(page, () => page.keyboard.press('Enter'));
  const advice = await timing();
  assert.match(advice, new RegExp(`Tidy the timing to 8th notes: ${line[2]} notes move by at most a 128th, ${line[5]} short length values left`));
  assert.equal(line[1], '8');
  assert.ok(Number(short) > 0);
  await settle(page, () => page.click('#apply-grid'));
  assert.equal(await page.$eval('#command-line', (code) => code.textContent), 'mmlify --grid 8 --voices 1=4 played.mid played.mml');
  assert.equal(await mml(page), mmlify(['--grid', '8', '--voices', '1=4', played]).toString('latin1'));
  assert.match(await timing(), new RegExp(`On a grid of 8th notes \\(--grid 8\\): ${line[5]} length values`));
  // And back to the timing as played.
  await settle(page, () => page.click('#suggest-grid'));
  assert.equal(await page.$eval('#command-line', (code) => code.textContent), 'mmlify --voices 1=4 played.mid played.mml');
  assert.deepEqual(page.errors, []);
  await page.close();
});

test("the page's code: one binary search, which finds what a scan finds, and modules that import in no circle", async () => {
  const js = join(source, 'web', 'js');
  const { partitionPoint, lastAtOrBefore } = await import(join(js, 'search.js'));
  let seed = 7;
  const random = (n) => (seed = (seed * 1103515245 + 12345) % 2147483648) % n;
  for (let round = 0; round < 300; round++) {
    const values = Array.from({ length: random(12) }, () => random(20)).sort((a, b) => a - b);
    const target = random(22) - 1;
    const scan = values.findIndex((value) => !(value < target));
    assert.equal(partitionPoint(0, values.length, (i) => values[i] < target), scan === -1 ? values.length : scan);
    const atOrBefore = values.filter((value) => value <= target).length - 1;
    assert.equal(lastAtOrBefore(values.length, (i) => values[i], target), Math.max(0, atOrBefore));
  }
  const modules = Object.fromEntries(readdirSync(js).filter((name) => name.endsWith('.js'))
    .map((name) => [name, readFileSync(join(js, name), 'utf8')]));
  for (const [name, text] of Object.entries(modules)) {
    if (name !== 'search.js') assert.doesNotMatch(text, /while \(low < high\)/, `${name} searches on its own`);
  }
  // The page in one file runs each module once, when it is first imported: a circle can't run.
  const imports = (name) => [...modules[name].matchAll(/^import .*'\.\/(\w+\.js)';$/gm)].map((match) => match[1]);
  const visiting = new Set();
  const done = new Set();
  const visit = (name, path) => {
    assert.ok(!visiting.has(name), `modules import in a circle: ${[...path, name].join(' → ')}`);
    if (done.has(name)) return;
    visiting.add(name);
    for (const next of imports(name)) if (next !== 'constants.js') visit(next, [...path, name]);
    visiting.delete(name);
    done.add(name);
  };
  for (const name of Object.keys(modules)) visit(name, []);
});

test('a song opens with the question of the chip: its parts in one click, the switches folded below the song', async () => {
  const page = await openPage('', { touch: true });
  assert.equal(await page.$eval('#chip', (section) => section.hidden), true, 'no question before a song');
  assert.equal(await page.$eval('#switches', (details) => details.open), true, 'the switches are open before a song');
  const band = join(source, 'examples/band.mid');
  await choose(page, band);
  // Chip first, then the map; the switches below the song, folded, with the command line in view.
  const inOrder = (ids) => page.evaluate((list) => list.map((id) => document.getElementById(id))
    .every((element, i, all) => i === 0 || (all[i - 1].compareDocumentPosition(element) & Node.DOCUMENT_POSITION_FOLLOWING)), ids);
  assert.ok(await inOrder(['chip', 'map', 'switches', 'command-line']), 'the chip, the map, then the switches');
  assert.ok(await inOrder(['chip', 'mml', 'switches']), 'the chip, the MML, then the switches');
  assert.equal(await page.$eval('#switches', (details) => details.open), false);
  assert.equal(await page.$eval('#fit-parts', (field) => field.value), '8');
  // A chip's number by touch, another by keyboard: each fits as --fit does, and stays marked.
  for (const [parts, act] of [['4', () => page.tap('.chip-choice[data-parts="4"]')],
                              ['9', async () => { await page.focus('.chip-choice[data-parts="9"]'); await page.keyboard.press('Enter'); }]]) {
    await settle(page, act);
    assert.equal(await mml(page), mmlify(['--fit', parts, band]).toString('latin1'));
    assert.deepEqual(await page.$$eval('.chip-choice[aria-pressed="true"]', (choices) => choices.map((c) => c.dataset.parts)), [parts]);
    assert.equal(await page.evaluate(() => document.activeElement.dataset.parts), parts, 'focus stays on the choice');
  }
  assert.match(await page.$eval('.chip-choice[data-parts="3"]', (c) => c.getAttribute('aria-label')), /^fit to 3 parts: AY-3-8910$/);
  // At phone size the map starts in the first screen.
  await page.setViewport({ width: 390, height: 844, hasTouch: true });
  await page.evaluate(() => window.scrollTo(0, 0));
  const top = await page.$eval('#map', (map) => map.getBoundingClientRect().top);
  assert.ok(top < 844, `the map starts ${top} px down on a phone`);
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('the chart of every grid: each figure as --grid and --report give it, one click to use one, and focus kept', async () => {
  const page = await openPage();
  const played = join(source, 'examples/played.mid');
  await choose(page, played);
  await settle(page, () => page.click('#compare-grids'));
  const rows = await page.$$eval('#grid-chart tbody tr', (trs) => trs.map((tr) => [...tr.cells].map((cell) => cell.textContent)));
  assert.deepEqual(rows.map((row) => /\((\d+)\)/.exec(row[0])[1]), ['1', '2', '3', '4', '6', '8', '12', '16', '24', '32', '48', '64', '96']);
  // At phone width the chart scrolls inside its panel: the page never grows wider than the screen.
  await page.setViewport({ width: 390, height: 844 });
  assert.ok(await page.evaluate(() => document.documentElement.scrollWidth <= 390), 'the page fits a phone');
  await page.setViewport({ width: 1400, height: 1000 });
  // Each grid's short values are those of the command line's document on that grid: lengths
  // (after a note, a rest or "^") shorter than a 32nd note.
  const shortValues = (text) => [...text.replace(/^\/\/.*$/gm, '').matchAll(/(?:[a-g]\+?|r|\^)(\d+)(\.*)/g)]
    .filter(([, n, dots]) => (1920 / Number(n)) * (2 - 1 / 2 ** dots.length) < 60).length;
  for (const [label, , , short] of rows) {
    const grid = /\((\d+)\)/.exec(label)[1];
    assert.equal(Number(short), shortValues(mmlify(['--grid', grid, played]).toString('latin1')), `short values on --grid ${grid}`);
  }
  // The suggested grid's row says what the grid line of --report says.
  const line = /^grid: (.*)$/m.exec(spawnSync(binary, ['--report', played]).stderr.toString())[1];
  const suggested = rows.find((row) => / · suggested/.test(row[0]));
  if (line === 'none') {
    assert.equal(suggested, undefined);
  } else {
    const [, grid, moved, , lost, short] = /--grid (\d+) moved:(\d+) largest:(\d+) lost:(\d+) short:(\d+)/.exec(line);
    assert.match(suggested[0], new RegExp(`\\(${grid}\\)`));
    assert.deepEqual([parseInt(suggested[1], 10) || 0, Number(suggested[2]), Number(suggested[3])], [Number(moved), Number(lost), Number(short)]);
  }
  // The lost notes, on a song where a coarse grid makes starts meet on one voice: none on the
  // grid its notes are written on.
  const lostOn = Object.fromEntries(rows.map((row) => [/\((\d+)\)/.exec(row[0])[1], Number(row[2])]));
  assert.ok(lostOn['1'] > 0, 'whole notes swallow the rag');
  // By keyboard: use the 8th-note grid; the MML is the command line's, and focus stays on its row.
  await page.focus('#grid-chart button[data-focus="grid-8"]');
  await settle(page, () => page.keyboard.press('Enter'));
  assert.equal(await mml(page), mmlify(['--grid', '8', played]).toString('latin1'));
  assert.equal(await page.$eval('#grid', (field) => field.value), '8');
  assert.equal(await page.evaluate(() => document.activeElement.dataset.focus), 'grid-row-8');
  assert.match(await page.$eval('#grid-chart tr.current th', (th) => th.textContent), /8th notes \(8\)/);
  // A channel's choice keeps focus on it, though the cards are drawn afresh.
  await page.focus('.channel[data-channel="1"] select.rule');
  await settle(page, () => page.select('.channel[data-channel="1"] select.rule', 'top'));
  assert.equal(await page.evaluate(() => document.activeElement.dataset.focus), 'ch1-rule');
  assert.equal(await page.evaluate(() => document.activeElement.value), 'top');
  // The chart depends on the voices: another rule takes it away until asked again.
  assert.equal(await page.$eval('#grid-chart-box', (box) => box.hidden), true);
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('a tempo part counts as a part everywhere; repeated tempos are one mark; times read as bar and beat; the song has a length; About this MML', async () => {
  // Channel 1 only changes the tempo (120, 120 again, then 100); channel 2 plays a note three
  // fifths into the second beat, and another.
  const tempo = (microseconds) => [0xff, 0x51, 3, (microseconds >> 16) & 0xff, (microseconds >> 8) & 0xff, microseconds & 0xff];
  const path = fixture('tempo-only.mid', smf([
    [0, ...tempo(500000)], [0, 0x91, 60, 100], [480, ...tempo(500000)], [288, 0x81, 60, 0], [0, 0x91, 64, 100],
    [192, ...tempo(600000)], [480, 0x81, 64, 0],
  ]));
  const page = await openPage();
  await choose(page, path);
  const text = await mml(page);
  const written = (text.match(/^\/\/ ch:\d+ pt:\d+$/gm) ?? []).length;
  assert.equal(written, 2, text);
  // The status line, the cards and the map count the same parts.
  assert.match(await page.$eval('#status-text', (s) => s.textContent), /: 2 parts written/);
  assert.match(await page.$eval('#parts-total', (p) => p.textContent), /The song writes 2 parts/);
  assert.match(await page.$eval('.channel.tempo', (row) => row.textContent), /Channel 1 · tempo changes only.*1 part · carries the song's 2 tempos: t120 → t100/);
  assert.equal(await page.evaluate(() => window.mmlifyPage.drawn.lanes), 2);
  await page.click('#whole-song');
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
  assert.equal(await page.evaluate(() => window.mmlifyPage.drawn.tempos), 2, 'one mark for each change of tempo');
  // The second note starts 3/5 into beat 2 of bar 1.
  const map = await (await page.$('#map canvas')).boundingBox();
  let tip = null;
  for (let x = map.x + 70; x < map.x + map.width && !tip; x += 4) {
    await page.mouse.move(x, map.y + 26 + 20 + 20 + 20 + 16);
    tip = await page.$eval('.map-tooltip', (t) => (t.hidden || !/o5e/.test(t.textContent) ? null : t.textContent));
  }
  assert.match(tip ?? '', /^o5e · bar 1, beat 2 ⅗ · /);
  assert.match(await page.$eval('#elapsed', (e) => e.textContent), /^0:00 \/ 0:0[1-2]$/);
  // About this MML: the commands this text uses, middle C among them; none it does not use.
  const about = await page.$eval('#about-list', (list) => list.textContent);
  assert.match(about, /#REV;/);
  assert.match(about, /middle C \(MIDI note 60\) is o5c/);
  assert.match(about, /tempo, in quarter notes per minute/);
  assert.doesNotMatch(about, /detune|pan|loop/);
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('the MML workbench: an edited note moves on the map, plays, and reaches Download and Download MIDI; an error is marked where it is', async () => {
  const page = await openPage();
  const melody = join(source, 'examples/melody.mid');
  await choose(page, melody);
  const converted = await mml(page);
  await page.click('#edit');
  // The document edited whole, a text area for each part and one for the header above them:
  // joined by line ends, they are the text.
  const inPart = () => page.evaluate(() => document.activeElement.classList.contains('part-edit'));
  const text = () => page.$$eval('.part-edit', (areas) => areas.map((area) => area.value).join('\n') + '\n');
  // The caret at `offset` of the whole text, in the part that holds it; and where it is.
  const caret = (offset) => page.$$eval('.part-edit', (areas, at) => {
    let area = 0;
    while (area + 1 < areas.length && at > areas[area].value.length) at -= areas[area++].value.length + 1;
    areas[area].focus();
    areas[area].setSelectionRange(at, at);
  }, offset);
  const caretAt = () => page.evaluate(() => {
    const areas = [...document.querySelectorAll('.part-edit')];
    const area = areas.indexOf(document.activeElement);
    return areas.slice(0, area).reduce((at, before) => at + before.value.length + 1, 0) + document.activeElement.selectionStart;
  });
  assert.ok(await inPart());
  assert.equal(await page.$$eval('.part-edit', (areas) => areas.length), 1 + (converted.match(/^\/\/ ch:/gm) ?? []).length);
  assert.equal(await text(), converted);
  const reads = () => page.$eval('body', (body) => Number(body.dataset.reads ?? 0));
  const typed = async (act) => {
    const before = await reads();
    await act();
    await page.waitForFunction((count) => Number(document.body.dataset.reads ?? 0) > count, { timeout: 20000 }, before);
  };
  const highest = () => page.$eval('#map-text tbody tr td:nth-child(7)', (cell) => cell.textContent);
  const before = await highest();
  // The first part's first note goes up an octave: ">" typed before it, at the keyboard.
  const at = converted.indexOf('o', converted.indexOf('// ch:1 pt:1'));
  const noteAt = at + /^o\d+/.exec(converted.slice(at))[0].length;
  await caret(noteAt);
  await typed(() => page.keyboard.type('>'));
  const edited = converted.slice(0, noteAt) + '>' + converted.slice(noteAt);
  assert.equal(await text(), edited);
  assert.notEqual(await highest(), before, 'the map follows the text');
  assert.match(await page.$eval('#edit-status', (p) => p.textContent), /marks of cut notes .* hidden/);
  // Play sounds the text as read: the preview renders the edited notes.
  const rendered = await page.evaluate(async () => {
    const buffer = await window.mmlifyPage.renderPreview(8000, { seconds: 1 });
    return buffer.getChannelData(0).some((sample) => Math.abs(sample) > 0.01);
  });
  assert.ok(rendered, 'the edited text sounds');
  // Download gives the text as edited; Download MIDI the file --to-midi writes of it.
  const { bytes } = await download(page);
  assert.equal(bytes.toString('latin1'), edited);
  const mmlPath = join(scratch, 'edited.mml');
  writeFileSync(mmlPath, edited);
  const { bytes: midi } = await download(page, '#download-midi');
  assert.ok(midi, 'a MIDI file is downloaded');
  assert.ok(midi.equals(execFileSync(binary, ['--to-midi', mmlPath, '-'])), 'the MIDI file is what --to-midi writes');
  // A part chosen in the map's table puts the caret at its heading in the editor.
  await page.$eval('#map-text tbody tr:first-child button', (button) => button.click());
  assert.ok(await inPart());
  assert.equal(await caretAt(), edited.indexOf('// ch:1 pt:1'));
  // The arrow keys go on from a part into the header above it (the channel's banner goes
  // with its part) and back, as in one text; Ctrl+End goes to the end of the whole.
  const heading = edited.indexOf('// ch:1 pt:1');
  const banner = edited.lastIndexOf('\n', heading - 2) + 1;
  assert.match(edited.slice(banner, heading), /^\/\/=+ Channel 1 =+\n$/);
  await page.keyboard.press('ArrowUp');
  await page.keyboard.press('ArrowUp');
  assert.equal(await caretAt(), edited.lastIndexOf('\n', banner - 2) + 1);
  assert.equal(await page.evaluate(() => document.activeElement.dataset.block), '0');
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('ArrowDown');
  assert.equal(await caretAt(), heading);
  // Page Down from the header's one line goes on into the part below it, and Page Up back.
  await page.keyboard.down('Control');
  await page.keyboard.press('Home');
  await page.keyboard.up('Control');
  assert.equal(await caretAt(), 0);
  await page.keyboard.press('PageDown');
  assert.equal(await page.evaluate(() => document.activeElement.dataset.block), '1');
  assert.ok(await caretAt() > heading);
  await page.keyboard.press('PageUp');
  assert.equal(await caretAt(), 0);
  await page.keyboard.down('Control');
  await page.keyboard.press('End');
  await page.keyboard.up('Control');
  assert.equal(await caretAt(), edited.length - 1);
  // Each line's number stands beside it: the lines follow on from part to part.
  const rows = await page.$$eval('.part-edit', (areas) => areas.map((area) => Math.round(area.getBoundingClientRect().height / 18)));
  assert.equal(rows.reduce((sum, count) => sum + count, 0), edited.split('\n').length - 1);
  // Not MML: the reader's message with its line and column, the line marked, no MIDI file;
  // the last good reading stays on the map.
  await caret(noteAt + 1);
  await typed(() => page.keyboard.type('x'));
  assert.match(await page.$eval('#edit-status', (p) => p.textContent), /^line \d+, column \d+: /);
  // The message stands above the text, shown as an error, where the editor starts.
  const [above, isError] = await page.$eval('#edit-status', (p) =>
    [p.getBoundingClientRect().bottom <= document.getElementById('editor').getBoundingClientRect().top, p.classList.contains('error')]);
  assert.deepEqual([above, isError], [true, true]);
  assert.equal(await page.$eval('#editor .error-mark', (m) => m.hidden), false);
  assert.equal(await page.$eval('#download-midi', (b) => b.disabled), true);
  assert.notEqual(await highest(), before);
  await typed(() => page.keyboard.press('Backspace'));
  assert.equal(await page.$eval('#download-midi', (b) => b.disabled), false);
  // A switch asks before it discards the edit; declined, the edit stays.
  const asked = declineDialogs(page);
  await page.$eval('#switches', (details) => (details.open = true));
  await page.click('[data-switch="-v"]');
  await page.click('[data-switch="-v"]');
  assert.equal(asked.length, 2);
  assert.match(asked[0], /replaces the MML you edited/);
  assert.equal(await page.$eval('[data-switch="-v"]', (box) => box.checked), false, 'a declined switch goes back');
  assert.equal(await text(), edited);
  // So do a channel's choices and its voices.
  const commandLine = await page.$eval('#command-line', (code) => code.textContent);
  await page.select('.channel[data-channel="1"] select.place', 'out');
  assert.equal(await page.$eval('.channel[data-channel="1"] select.place', (select) => select.value), 'auto');
  await page.$eval('.channel[data-channel="1"] input', (input) => {
    input.value = '3';
    input.dispatchEvent(new Event('change'));
  });
  assert.equal(await page.$eval('.channel[data-channel="1"] input', (input) => input.value), '');
  assert.equal(asked.length, 4);
  assert.equal(await page.$eval('#command-line', (code) => code.textContent), commandLine);
  assert.equal(await text(), edited);
  // Back to the converted MML, once the musician agrees to lose the edit.
  await page.click('#back-to-converted');
  assert.equal(asked.length, 5);
  assert.match(asked[4], /edits you made are lost/);
  assert.equal(await text(), edited, 'declined, the edit stays');
  asked.yes = true;
  await page.click('#back-to-converted');
  assert.equal(await mml(page), converted);
  assert.equal(await highest(), before);
  assert.deepEqual(page.errors, []);
  await page.close();
});

// Two frames, so that what a change asked to be drawn has been drawn.
const frames = (page) => page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));

test('the map is a piano roll: a row for each semitone of a lane\'s range, folding by click or key, cut notes summed per bar when zoomed out', async () => {
  const page = await openPage();
  await page.setViewport({ width: 1280, height: 800 });
  await choose(page, join(source, 'examples/band.mid'));
  await frames(page);
  // Four channels of one lane each: every lane has room for 3 px a semitone, and all of
  // them fit in a laptop's screen.
  const lanes = await page.evaluate(() => window.mmlifyPage.lanes);
  assert.equal(lanes.length, 4);
  for (const lane of lanes) {
    assert.ok(lane.semitone >= 3, `lane ${lane.lane}: ${lane.semitone} px a semitone`);
    assert.equal(lane.high >= lane.low, true);
  }
  const mapHeight = await page.$eval('#map', (map) => map.scrollHeight);
  assert.ok(mapHeight < 700, `the lanes fit in a laptop's screen: ${mapHeight} px`);

  // A lane folds to a strip and back, by click and by keyboard, and focus stays on its button.
  const fold = '#map [data-focus="map-fold-1:0"]';
  assert.equal(await page.$eval(fold, (b) => b.getAttribute('aria-expanded')), 'true');
  await page.click(fold);
  await frames(page);
  assert.deepEqual(await page.evaluate(() => window.mmlifyPage.lanes.filter((l) => l.folded).map((l) => [l.lane, l.height])), [[1, 12]]);
  assert.equal(await page.evaluate(() => document.activeElement.dataset.focus), 'map-fold-1:0');
  await page.keyboard.press('Enter');
  await frames(page);
  assert.equal(await page.evaluate(() => window.mmlifyPage.lanes.some((l) => l.folded)), false, 'unfolded by Enter');
  assert.equal(await page.$eval(fold, (b) => b.getAttribute('aria-expanded')), 'true');

  // Zooming keeps the playhead where it is on the screen.
  const canvasBox = await (await page.$('#map canvas')).boundingBox();
  await page.mouse.click(canvasBox.x + 400, canvasBox.y + 12);
  const playheadX = () => page.$eval('.map-playhead', (mark) => mark.getBoundingClientRect().left);
  const before = await playheadX();
  await page.$eval('#zoom', (zoom) => {
    zoom.value = String(Number(zoom.value) + 15);
    zoom.dispatchEvent(new Event('input'));
  });
  assert.ok(Math.abs((await playheadX()) - before) < 2, `the playhead stays at ${before}: ${await playheadX()}`);

  // Zoomed far out, the cut notes of each bar are one mark with their count, which hover names.
  await page.$eval('#zoom', (zoom) => {
    zoom.value = '0';
    zoom.dispatchEvent(new Event('input'));
  });
  await frames(page);
  const drawn = await page.evaluate(() => window.mmlifyPage.drawn);
  assert.ok(drawn.summed > 0 && drawn.dropped === 0 && drawn.shortened === 0, JSON.stringify(drawn));
  const box = await (await page.$('#map canvas')).boundingBox();
  const [mark] = await page.evaluate(() => window.mmlifyPage.marks);
  await page.mouse.move(box.x + (mark.x + mark.right) / 2, box.y + (mark.top + mark.bottom) / 2);
  const named = await page.$eval('.map-tooltip', (tip) => (tip.hidden ? null : tip.textContent));
  assert.match(named ?? '', /^bars? [\d–]+: \d+ notes? cut \(\d+ dropped, \d+ shortened\): o\d/);
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('mute and solo on the lanes: a muted channel is greyed and not heard, by mouse, keyboard and touch; a channel left out is shown as left out', async () => {
  const page = await openPage('', { touch: true });
  await choose(page, join(source, 'examples/band.mid'));
  const heard = async () => new Set((await page.evaluate(() => window.mmlifyPage.schedule(40))).map(([lane]) => lane));
  const channels = async () => (await page.evaluate(() => window.mmlifyPage.headings)).filter((h) => h.heard).map((h) => h.channel);
  assert.deepEqual(await channels(), [1, 2, 3, 10]);
  assert.equal((await heard()).size, 4);
  await page.click('#map [data-focus="map-mute-10"]');
  assert.equal(await page.$eval('#map [data-focus="map-mute-10"]', (b) => b.getAttribute('aria-pressed')), 'true');
  assert.deepEqual(await channels(), [1, 2, 3]);
  assert.equal((await heard()).size, 3);
  // By keyboard: solo channel 3, then let it go.
  await page.focus('#map [data-focus="map-solo-3"]');
  await page.keyboard.press(' ');
  assert.deepEqual(await channels(), [3]);
  await page.keyboard.press('Enter');
  assert.deepEqual(await channels(), [1, 2, 3]);
  // By touch: the drums back.
  await page.tap('#map [data-focus="map-mute-10"]');
  assert.deepEqual(await channels(), [1, 2, 3, 10]);

  // Fit 3 leaves a channel out: its heading says so, and nothing of it plays.
  await settle(page, () => page.click('.chip-choice[data-parts="3"]'));
  const headings = await page.evaluate(() => window.mmlifyPage.headings);
  const leftOut = headings.filter((h) => h.leftOut).map((h) => h.channel);
  assert.ok(leftOut.length > 0, JSON.stringify(headings));
  const fit = spawnSync(binary, ['--fit', '3', '--report', join(source, 'examples/band.mid')]).stderr.toString();
  const omitted = /^fit: .*--omit ([\d,]+)/m.exec(fit)[1].split(',').map(Number);
  assert.deepEqual(leftOut, omitted.filter((channel) => channel !== 1), 'the channels --fit 3 leaves out');
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('a loop chosen on the ruler by mouse, touch or keys plays over and over; the file itself plays every note, from the same place', async () => {
  const page = await openPage('', { touch: true });
  await page.setViewport({ width: 1280, height: 800, hasTouch: true });
  // Three notes on a channel of two voices, the third cutting the first the moment it begins;
  // then two bars of a note each.
  const path = fixture('loop.mid', smf([[0, 0xb0, 55, 2], [0, 0x90, 60, 100], [0, 0x90, 64, 100], [0, 0x90, 67, 100],
    [960, 0x80, 60, 0], [0, 0x80, 64, 0], [0, 0x80, 67, 0], [0, 0x90, 72, 100], [1920, 0x80, 72, 0],
    [0, 0x90, 74, 100], [1920, 0x80, 74, 0]]));
  await choose(page, path);
  await page.evaluate(() => document.getElementById('map').scrollIntoView());

  // Keys: two beats on, [ ; four more, ] : the loop runs from tick 960 to 2880.
  await page.focus('#map');
  for (const key of ['ArrowRight', 'ArrowRight', '[', 'ArrowRight', 'ArrowRight', 'ArrowRight', 'ArrowRight', ']']) await page.keyboard.press(key);
  assert.deepEqual(await page.evaluate(() => window.mmlifyPage.loop), { from: 960, to: 2880 });
  assert.match(await page.$eval('#loop-text', (t) => t.textContent), /^Looping from bar 1, beat 3 to bar 2, beat 3\.$/);
  // Playing from the start of the loop: the stretch over and over, a second long at 120.
  await page.keyboard.press('Home');
  const looped = await page.evaluate(() => window.mmlifyPage.schedule(3.5));
  const starts = looped.map(([, begin, , pitch]) => `${pitch}@${begin.toFixed(2)}`);
  assert.deepEqual(starts, ['72@0.00', '72@2.00'], 'the stretch is two seconds of o6c, again and again');
  assert.ok(looped.every(([, begin, end]) => end - begin <= 2.0001), 'a note stops at the loop\'s end');
  // The offline render sounds in the second round as in the first.
  const rendered = await page.evaluate(async () => {
    const buffer = await window.mmlifyPage.renderPreview(8000, { seconds: 3 });
    const samples = buffer.getChannelData(0);
    const rms = (from, to) => Math.sqrt(samples.slice(from * 8000, to * 8000).reduce((sum, v) => sum + v * v, 0) / ((to - from) * 8000));
    return [rms(0.2, 0.8), rms(2.2, 2.8)];
  });
  assert.ok(rendered[0] > 0.05 && Math.abs(rendered[0] - rendered[1]) < 0.01, `both rounds sound alike: ${rendered}`);
  await page.keyboard.press('Backspace');
  assert.equal(await page.evaluate(() => window.mmlifyPage.loop), null);

  // A drag along the ruler by mouse, and by touch, chooses the stretch.
  const box = await (await page.$('#map canvas')).boundingBox();
  const perTick = await page.evaluate(() => 1);
  assert.ok(perTick);
  await page.mouse.move(box.x + 200, box.y + 12);
  await page.mouse.down();
  await page.mouse.move(box.x + 300, box.y + 12, { steps: 4 });
  await page.mouse.up();
  const dragged = await page.evaluate(() => window.mmlifyPage.loop);
  assert.ok(dragged && dragged.to > dragged.from, JSON.stringify(dragged));
  await page.click('#loop-clear');
  assert.equal(await page.evaluate(() => window.mmlifyPage.loop), null);
  if (page.touchscreen.touchMove) {
    await page.touchscreen.touchStart(box.x + 150, box.y + 12);
    await page.touchscreen.touchMove(box.x + 250, box.y + 12);
    await page.touchscreen.touchMove(box.x + 350, box.y + 12);
    await page.touchscreen.touchEnd();
    const touched = await page.evaluate(() => window.mmlifyPage.loop);
    assert.ok(touched && touched.to > touched.from, `a drag by touch: ${JSON.stringify(touched)}`);
    await page.click('#loop-clear');
  }

  // The dropped note's hover gives its length in the song, from the file's own notes.
  const lanes = await page.evaluate(() => window.mmlifyPage.lanes);
  let tip = '';
  for (let i = 0; i < 20 && !/dropped/.test(tip); i++) {
    await page.mouse.move(box.x + 66, box.y + lanes[0].y + 4 + (i % 10) * ((lanes[0].height + lanes[1].height) / 10));
    tip = await page.$eval('.map-tooltip', (t) => (t.hidden ? '' : t.textContent));
  }
  // The file's notes are found in a worker of their own the first time: the text follows.
  await page.waitForFunction(() => /ticks in the song/.test(document.querySelector('.map-tooltip').textContent), { timeout: 20000 });
  tip = await page.$eval('.map-tooltip', (t) => t.textContent);
  assert.match(tip, /dotted half note, 1440 ticks in the song|half note, 960 ticks in the song/);
  assert.match(tip, /dropped/);

  // The file: all three notes of the chord sound, whole, and the place stays.
  await page.focus('#map');
  await page.keyboard.press('ArrowRight');
  const parts = await page.evaluate(() => window.mmlifyPage.schedule(0.4));
  await page.click('#hear-file');
  await page.waitForFunction(() => !document.getElementById('hear-file').hasAttribute('aria-busy'));
  assert.equal(await page.$eval('#hear-file', (b) => b.getAttribute('aria-pressed')), 'true');
  assert.equal(await page.evaluate(() => window.mmlifyPage.playhead), 480, 'the place stays');
  const file = await page.evaluate(() => window.mmlifyPage.schedule(0.4));
  assert.deepEqual(file.map(([, begin, end, pitch]) => [pitch, begin, Number(end.toFixed(3))]).sort((a, b) => a[0] - b[0]),
    [[60, 0, 0.5], [64, 0, 0.5], [67, 0, 0.5]], 'from beat 2: the chord\'s last beat, all three notes');
  assert.equal(parts.length, 2, 'the chip plays two of them');
  await page.click('#hear-parts');
  assert.equal((await page.evaluate(() => window.mmlifyPage.schedule(0.4))).length, 2);
  assert.deepEqual(page.errors, []);
  await page.close();
});

test("the map's colours stay apart for the common colour blindnesses, in light and dark mode", async () => {
  // Machado, Oliveira and Fernandes (2009) at full severity, in linear RGB; distances in CIELAB.
  const kinds = {
    normal: [[1, 0, 0], [0, 1, 0], [0, 0, 1]],
    protanopia: [[0.152286, 1.052583, -0.204868], [0.114503, 0.786281, 0.099216], [-0.003882, -0.048116, 1.051998]],
    deuteranopia: [[0.367322, 0.860646, -0.227968], [0.280085, 0.672501, 0.047413], [-0.01182, 0.04294, 0.968881]],
    tritanopia: [[1.255528, -0.076749, -0.178779], [-0.078411, 0.930809, 0.147602], [0.004733, 0.691367, 0.3039]],
  };
  const linear = (c) => (c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4);
  const lab = ([r, g, b]) => {
    const f = (t) => (t > 0.008856 ? Math.cbrt(t) : 7.787 * t + 16 / 116);
    const x = (0.4124 * r + 0.3576 * g + 0.1805 * b) / 0.95047;
    const yy = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    const z = (0.0193 * r + 0.1192 * g + 0.9505 * b) / 1.08883;
    return [116 * f(yy) - 16, 500 * (f(x) - f(yy)), 200 * (f(yy) - f(z))];
  };
  const seen = (hex, matrix) => {
    const rgb = [1, 3, 5].map((i) => linear(parseInt(hex.slice(i, i + 2), 16) / 255));
    return matrix.map((row) => Math.min(1, Math.max(0, row.reduce((sum, m, j) => sum + m * rgb[j], 0))));
  };
  const css = readFileSync(join(source, 'web/style.css'), 'utf8');
  const dark = css.slice(css.indexOf('@media (prefers-color-scheme: dark)'));
  const light = css.slice(0, css.indexOf('@media (prefers-color-scheme: dark)'));
  for (const [mode, text] of [['light', light], ['dark', dark]]) {
    const value = (name) => new RegExp(`--map-${name}: (#[0-9a-f]{6})`).exec(text)[1];
    const colours = Object.fromEntries(['note', 'cut', 'dropped', 'lane'].map((name) => [name, value(name)]));
    for (const [kind, matrix] of Object.entries(kinds)) {
      const names = Object.keys(colours);
      for (let i = 0; i < names.length; i++) {
        for (let j = i + 1; j < names.length; j++) {
          const [a, b] = [lab(seen(colours[names[i]], matrix)), lab(seen(colours[names[j]], matrix))];
          const distance = Math.hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
          assert.ok(distance >= 30, `${mode}, ${kind}: ${names[i]} and ${names[j]} are only ${distance.toFixed(0)} apart`);
        }
      }
    }
  }
});

test('the boxes of a document edited whole: joined by line ends they are the text, each part with its banner, long parts cut at line ends', async () => {
  const { blocksAt } = await import(join(source, 'web', 'js', 'stack.js'));
  let seed = 11;
  const random = (n) => (seed = (seed * 1103515245 + 12345) % 2147483648) % n;
  const lines = (count) => Array.from({ length: count }, () => 'c4e4g4>c4'.slice(0, 1 + random(9)) + '\n').join('');
  for (let round = 0; round < 300; round++) {
    const header = random(4) === 0 ? '' : '#REV;\n' + lines(random(2));
    const parts = Array.from({ length: 1 + random(5) }, (_, i) =>
      `${random(2) ? `//=== Channel ${i + 1} ===\n` : ''}// ch:${i + 1} pt:1\n${lines(random(30))};\n`);
    const text = header + parts.join('');
    const starts = parts.map((part, i) => header.length + parts.slice(0, i).join('').length + part.indexOf('// ch:'));
    const longest = 8 + random(40);
    const blocks = blocksAt(text, starts, longest);
    assert.equal(blocks.map((block) => block.text).join('\n') + '\n', text, `round ${round}`);
    // Each part's boxes, its banner first; the header's above them, when there is one.
    const begun = blocks.filter((block) => !block.continued).map((block) => block.part);
    assert.deepEqual(begun, [...(header ? [-1] : []), ...parts.map((_, i) => i)]);
    for (const [i, part] of parts.entries()) {
      assert.equal(blocks.filter((block) => block.part === i).map((block) => block.text).join('\n') + '\n', part);
    }
    // No box longer than the limit, but for a line longer than it.
    for (const block of blocks) {
      assert.ok(block.text.length <= longest || !block.text.includes('\n'), `round ${round}: ${JSON.stringify(block.text)}`);
    }
  }
  // A heading that is not at a line's start: the text can't be cut into boxes.
  assert.equal(blocksAt('#REV;\nc4// ch:1 pt:1\n;\n', [8]), null);
});

test('one part at a time: the pieces, the splices, the line numbers and the map\'s headings agree with the whole text', async () => {
  const { PartEdits, lineEnds } = await import(join(source, 'web', 'js', 'parts.js'));
  let seed = 5;
  const random = (n) => (seed = (seed * 1103515245 + 12345) % 2147483648) % n;
  const lines = (count) => Array.from({ length: count }, () => 'c4e4'.slice(0, 1 + random(4)) + '\n').join('');
  for (let round = 0; round < 200; round++) {
    // A document of a header and blocks, each from its heading to the next.
    const header = lines(random(3));
    const blocks = Array.from({ length: 1 + random(5) }, (_, i) => `// ch:${i + 1} pt:1\n${lines(random(4))};\n`);
    const text = header + blocks.join('');
    const starts = blocks.map((_, i) => header.length + blocks.slice(0, i).join('').length);
    const lineOf = (offset) => lineEnds(text.slice(0, offset)) + 1;
    const edits = new PartEdits(text, starts, lineOf);
    const edited = [...blocks];
    for (let change = random(4); change > 0; change--) {
      const block = random(blocks.length);
      edited[block] = random(3) === 0 ? blocks[block] : `// ch:${block + 1} pt:1\n${lines(random(4))}é;\n`;
      edits.set(block, edited[block]);
    }
    const whole = header + edited.join('');
    assert.equal(edits.whole(), whole);
    assert.equal(edits.pieces().join(''), whole);
    assert.equal(edits.isChanged(), edited.some((block, i) => block !== blocks[i]));
    // The splices put the changed blocks' bytes where they go.
    const { bytes, splices } = edits.splices();
    const converted = Buffer.from(text);
    const pieces = [];
    let kept = 0;
    let used = 0;
    for (let i = 0; i < splices.length; i += 3) {
      pieces.push(converted.subarray(kept, splices[i]), Buffer.from(bytes.subarray(used, used + splices[i + 2])));
      kept = splices[i + 1];
      used += splices[i + 2];
    }
    pieces.push(converted.subarray(kept));
    const read = Buffer.concat(pieces);
    assert.ok(read.equals(Buffer.from(whole)), `round ${round}: the splices make the whole text`);
    for (let block = 0; block < blocks.length; block++) {
      const at = header.length + edited.slice(0, block).join('').length;
      const first = lineEnds(whole.slice(0, at)) + 1;
      assert.equal(edits.firstLine(block), first, `round ${round}: block ${block} starts at line ${first}`);
      assert.equal(edits.text(block), edited[block]);
      // A heading on the map of that reading (a byte offset) names its block.
      const heading = Buffer.byteLength(whole.slice(0, at));
      assert.equal(edits.blockOfRead(splices, heading), block);
      assert.equal(edits.blockOfRead(splices, heading + 3), block);
      for (let line = first; line < first + lineEnds(edited[block]); line++) assert.equal(edits.blockAtLine(line), block);
    }
    if (lineEnds(header) > 0) assert.equal(edits.blockAtLine(1), -1, 'the header is in no block');
  }
});

test('the MML workbench one part at a time: the part chosen on the map or in the list, its own line numbers, edits kept from part to part, and the whole text downloaded', async () => {
  // The page lets a test lower the length above which a document is edited a part at a time.
  const page = await openPage('?longest-edit=300');
  await choose(page, join(source, 'examples/band.mid'));
  const converted = await mml(page);
  const block = (text, channel) => {
    const from = text.indexOf(`// ch:${channel} pt:1`);
    const next = text.indexOf('// ch:', from + 1);
    return text.slice(from, next < 0 ? text.length : next);
  };
  const value = () => page.$eval('#mml-edit', (area) => area.value);
  const firstNumber = () => page.$eval('#editor .gutter', (gutter) => gutter.textContent.split('\n')[0]);
  const statusText = () => page.$eval('#edit-status', (p) => p.textContent);
  const reads = () => page.$eval('body', (body) => Number(body.dataset.reads ?? 0));
  const typed = async (act) => {
    const before = await reads();
    await act();
    await page.waitForFunction((count) => Number(document.body.dataset.reads ?? 0) > count, { timeout: 20000 }, before);
  };
  const caret = (offset) => page.$eval('#mml-edit', (area, at) => {
    area.focus();
    area.setSelectionRange(at, at);
  }, offset);
  const highest = (row) => page.$eval(`#map-text tbody tr:nth-child(${row}) td:nth-child(7)`, (cell) => cell.textContent);

  // Edit: the part in view (the first), from its heading on line 3 to the next heading.
  await page.click('#edit');
  assert.equal(await page.$eval('#edit-part', (p) => p.hidden), false);
  assert.equal(await page.evaluate(() => document.activeElement.id), 'mml-edit');
  assert.equal(await value(), block(converted, 1));
  assert.equal(await firstNumber(), '3');
  assert.match(await statusText(), /one part at a time.*Editing channel 1, part 1: lines 3 to 12 of the whole MML/);
  // An octave up for its first note moves it on the map.
  const before = await highest(1);
  let expected = converted;
  const noteAt = block(converted, 1).indexOf('o5') + 2;
  await caret(noteAt);
  await typed(() => page.keyboard.type('>'));
  expected = expected.replace('o5c4', 'o5>c4');
  assert.notEqual(await highest(1), before, 'the map follows the part');

  // Chosen in the list: channel 2's part, numbered from its heading's line; the first keeps its edit.
  await page.select('#edit-part-choice', '1');
  assert.equal(await value(), block(expected, 2));
  assert.equal(await firstNumber(), '13');
  assert.match(await page.$eval('#edit-part-choice option:first-child', (o) => o.textContent), /Channel 1, part 1 \(edited\)/);
  // Not MML: the place is the line in the whole text, marked on its row of the part.
  const thirdLine = block(expected, 2).indexOf('e1');
  await caret(thirdLine);
  await typed(() => page.keyboard.type('x'));
  assert.match(await statusText(), /^line 15, column 1: /);
  assert.equal(await page.$eval('#editor .error-mark', (m) => !m.hidden && m.style.top), '44px');
  assert.equal(await page.$eval('#download-midi', (b) => b.disabled), true);
  await typed(() => page.keyboard.press('Backspace'));
  assert.equal(await page.$eval('#download-midi', (b) => b.disabled), false);

  // Chosen on the map: channel 3's lane brings its part; a line break moves the later parts' numbers.
  await page.evaluate(() => document.getElementById('map').scrollIntoView());
  const box = await (await page.$('#map canvas')).boundingBox();
  const lanes = await page.evaluate(() => window.mmlifyPage.lanes);
  await page.mouse.click(box.x + 200, box.y + 26 + 3 * 18 + lanes[0].height + lanes[1].height + lanes[2].height / 2);
  assert.equal(await value(), block(expected, 3));
  assert.equal(await page.evaluate(() => document.activeElement.id), 'mml-edit');
  assert.equal(await firstNumber(), '23');
  const secondLine = block(expected, 3).indexOf('\n') + 1;
  await caret(secondLine);
  await typed(() => page.keyboard.press('Enter'));
  expected = expected.replace('// ch:3 pt:1\n', '// ch:3 pt:1\n\n');
  // An error left in channel 3 is told where it is when another part is in the editor.
  await caret(secondLine);
  await typed(() => page.keyboard.type('x'));
  await typed(() => page.select('#edit-part-choice', '3'));
  assert.equal(await firstNumber(), '34');
  assert.match(await statusText(), /^line 24, column 1: .*That line is in channel 3, part 1, not in the part you are editing/);
  assert.equal(await page.$eval('#editor .error-mark', (m) => m.hidden), true);
  await page.select('#edit-part-choice', '2');
  await caret(secondLine + 1);
  await typed(() => page.keyboard.press('Backspace'));
  assert.equal(await value(), block(expected, 3));

  // Download, Download MIDI and Play give the whole text with every edit.
  const { bytes } = await download(page);
  assert.equal(bytes.toString('latin1'), expected);
  const mmlPath = join(scratch, 'edited-parts.mml');
  writeFileSync(mmlPath, expected);
  const { bytes: midi } = await download(page, '#download-midi');
  assert.ok(midi.equals(execFileSync(binary, ['--to-midi', mmlPath, '-'])), 'the MIDI file is what --to-midi writes');
  const rendered = await page.evaluate(async () => {
    const buffer = await window.mmlifyPage.renderPreview(8000, { seconds: 1 });
    return buffer.getChannelData(0).some((sample) => Math.abs(sample) > 0.01);
  });
  assert.ok(rendered, 'the edited text sounds');

  // A conversion asks before it discards the edits; Stop editing restores the converted MML.
  const asked = declineDialogs(page);
  await page.$eval('#switches', (details) => (details.open = true));
  await page.click('[data-switch="-v"]');
  assert.equal(asked.length, 1);
  asked.yes = true;
  await page.click('#back-to-converted');
  assert.equal(asked.length, 2);
  assert.equal(await mml(page), converted);
  assert.equal(await page.$eval('#edit-part', (p) => p.hidden), true);
  assert.equal(await highest(1), before);
  assert.deepEqual(page.errors, []);
  await page.close();
});
