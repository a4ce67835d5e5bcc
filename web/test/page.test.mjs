// The page in headless Chromium, used as a musician uses it: choose a file, tick switches,
// read the MML, download it, set a channel's voices, play the preview. What the page
// writes must equal what the command line writes, byte for byte.
//
// Environment: MMLIFY_WEB (the built page), MMLIFY_BINARY (the command line), MMLIFY_SOURCE
// (the sources, for the examples), MMLIFY_MAKE_MIDI (the benchmark file generator),
// CHROMIUM (default /usr/bin/chromium).
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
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

before(async () => {
  origin = await serve();
  browser = await puppeteer.launch({
    executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
           '--disable-component-update', '--disable-sync', '--autoplay-policy=no-user-gesture-required'],
  });
});

after(async () => {
  await browser?.close();
  server?.kill();
  rmSync(scratch, { recursive: true, force: true });
});

// A fresh page, with every request it makes recorded.
async function openPage(query = '') {
  const page = await browser.newPage();
  await page.setViewport({ width: 1400, height: 1000 });
  page.requests = [];
  page.on('request', (request) => page.requests.push(request.url()));
  page.errors = [];
  page.on('pageerror', (error) => page.errors.push(String(error)));
  await page.goto(`${origin}/index.html${query}`);
  await page.waitForFunction(() => document.body.dataset.busy === '0');
  const downloads = mkdtempSync(join(scratch, 'downloads_'));
  const session = await page.createCDPSession();
  await session.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
  page.downloads = downloads;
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

async function download(page) {
  const before = new Set(readdirSync(page.downloads));
  await page.click('#download');
  for (let i = 0; i < 200; i++) {
    const name = readdirSync(page.downloads).find((file) => !before.has(file) && !file.endsWith('.crdownload'));
    if (name) return { name, bytes: readFileSync(join(page.downloads, name)) };
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  throw new Error('no download');
}

function mmlify(args) {
  return execFileSync(binary, args, { maxBuffer: 1 << 30 });
}

function sameOrigin(page) {
  const foreign = page.requests.filter((url) => !url.startsWith(`${origin}/`) && !url.startsWith('blob:'));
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

test('the -q field takes what the command line takes and shows its message otherwise', async () => {
  const page = await openPage();
  const melody = join(source, 'examples/melody.mid');
  await choose(page, melody);
  for (const [text, accepted] of [['0', false], ['193', false], ['x', false], ['8', true], [' 4', true], ['', true]]) {
    const outcome = await settle(page, async () => {
      await page.$eval('#quantize', (field, value) => {
        field.value = value;
        field.dispatchEvent(new Event('input'));
      }, text);
    });
    const message = await page.$eval('#quantize-message', (span) => span.textContent);
    if (!accepted) {
      assert.equal(outcome, 'options', text);
      assert.equal(message, 'error: -q[n] / n requires 1 ~ 192');
      assert.equal(await mml(page), '');
      continue;
    }
    assert.equal(message, '', text);
    const expected = mmlify(text === '' ? [melody] : ['-q', text, melody]).toString('latin1');
    assert.equal(await mml(page), expected, text);
  }
  await page.close();
});

test('the voice map draws a lane per part and a bar per note, and counts the cut notes', async () => {
  const page = await openPage();
  await choose(page, join(source, 'examples/chords.mid'));
  const headings = (await mml(page)).match(/^\/\/ ch:\d+ pt:\d+$/gm).length;
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
  assert.deepEqual(await page.evaluate(() => window.mmlifyPage.drawn), { lanes: headings, bars: 12, cut: 0 });

  // Three notes at once on a channel of two voices: one is cut short.
  const three = smf([[0, 0xb0, 55, 2], [0, 0x90, 60, 100], [0, 0x90, 64, 100], [0, 0x90, 67, 100],
                     [480, 0x80, 60, 0], [0, 0x80, 64, 0], [0, 0x80, 67, 0]]);
  await choose(page, fixture('three.mid', three));
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
  assert.deepEqual(await page.evaluate(() => window.mmlifyPage.drawn), { lanes: 2, bars: 3, cut: 1 });
  assert.equal(await page.$eval('.channel[data-channel="1"] .cut', (span) => span.textContent), '1 cut');

  // Clicking a lane brings its part's heading into the MML view.
  const box = await (await page.$('#map canvas')).boundingBox();
  await page.mouse.click(box.x + 200, box.y + 26 + 20 + 34 + 17);
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
  assert.equal(await page.$eval('#mml mark', (mark) => mark.textContent), '// ch:1 pt:2\n');
  await page.close();
});

test('setting a channel to the voices it needs cuts nothing and matches --voices', async () => {
  const page = await openPage();
  const piano = join(source, 'examples/piano.mid');
  await choose(page, piano);
  assert.equal(await page.$eval('.channel[data-channel="1"] .cut', (span) => span.textContent), '8 cut');
  assert.equal(await page.$eval('.channel[data-channel="1"] .needs', (span) => span.textContent), 'needs 3');
  await settle(page, () => page.click('.channel[data-channel="1"] .use'));
  assert.equal(await page.$eval('.channel[data-channel="1"] .cut', (span) => span.textContent), '0 cut');
  assert.equal(await mml(page), mmlify(['--voices', '1=3', piano]).toString('latin1'));
  assert.equal(await page.$eval('#command-line', (code) => code.textContent), 'mmlify --voices 1=3 piano.mid piano.mml');
  assert.ok((await download(page)).bytes.equals(mmlify(['--voices', '1=3', piano])));
  await page.close();
});

test('the preview sounds during the notes, at their pitch, and is silent during the rests', async () => {
  const page = await openPage();
  // Tempo 120: A4 for a quarter (0 to 0.5 s), a quarter's rest, then A5 for a quarter.
  const song = smf([[0, 0xff, 0x51, 3, 0x07, 0xa1, 0x20], [0, 0x90, 69, 100], [480, 0x80, 69, 0],
                    [480, 0x90, 81, 100], [480, 0x80, 81, 0], [0, 0xb0, 7, 100]]);
  await choose(page, fixture('preview.mid', song));
  const windows = await page.evaluate(async () => {
    const rate = 22050;
    const samples = (await window.mmlifyPage.renderPreview(rate)).getChannelData(0);
    // Loudness and the frequency by zero crossings, in the middle of each stretch.
    return [[0.1, 0.4], [0.6, 0.9], [1.1, 1.4]].map(([from, to]) => {
      const part = samples.subarray(Math.round(from * rate), Math.round(to * rate));
      let energy = 0;
      let crossings = 0;
      for (let i = 0; i < part.length; i++) {
        energy += part[i] * part[i];
        if (i && (part[i - 1] < 0) !== (part[i] < 0)) crossings++;
      }
      return { rms: Math.sqrt(energy / part.length), hertz: crossings / 2 / (to - from) };
    });
  });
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
  const files = page.requests.map((url) => new URL(url).pathname).filter((path) => path !== '/index.html');
  for (const path of files) assert.ok(existsSync(join(web, path)), `${path} is one of the page's files`);
  await page.close();
});
