// Times the page on a big song, as a musician meets it, in headless Chromium (or Firefox with
// FIREFOX set): from choosing the file to the MML shown and to the first frame of the voice
// map drawn, the conversion's own time as the page states it, the frames drawn meanwhile,
// and the longest pause between frames in the seconds after the first screen. A benchmark,
// never a test.
//
// Usage: MMLIFY_WEB=build/web node web/test/bench.mjs SONG.mid [RUNS]
// Each run opens a fresh page, as a first visit does, and chooses the file two seconds later
// (CHOOSING=ms for another pause).
import { launchBrowser, servePage } from './headless.mjs';

const [song, runsText = '3'] = process.argv.slice(2);
const web = process.env.MMLIFY_WEB;
if (!song || !web) {
  console.error('usage: MMLIFY_WEB=build/web node web/test/bench.mjs SONG.mid [RUNS]');
  process.exit(2);
}
const kAfterwards = 2000; // ms watched after the first screen
// ms between the page's start and the file chosen, as a musician takes to choose one: the
// worker readies the converter meanwhile (warmup.js).
const kChoosing = Number(process.env.CHOOSING ?? 2000);

// Marks the page's moments as they happen, in its own clock: the file chosen, the first MML
// line in view, the conversion's end, the first frame with the map's lanes; and every frame.
function watch() {
  const marks = { frames: [], chosen: 0, shown: 0, done: 0, drawn: 0 };
  window.benchMarks = marks;
  document.addEventListener('change', (event) => {
    if (event.target.id === 'file') marks.chosen = performance.now();
  }, true);
  new MutationObserver(() => {
    if (marks.chosen && !marks.shown && document.querySelector('.mml-lines').textContent) marks.shown = performance.now();
  }).observe(document.querySelector('.mml-lines'), { childList: true, characterData: true, subtree: true });
  new MutationObserver(() => {
    if (marks.chosen && !marks.done && document.body.dataset.busy === '0') marks.done = performance.now();
  }).observe(document.body, { attributes: true, attributeFilter: ['data-busy'] });
  const frame = (now) => {
    marks.frames.push(now);
    if (marks.done && !marks.drawn && window.mmlifyPage.drawn.lanes > 0) marks.drawn = performance.now();
    requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
}

const { server, origin } = await servePage(web);
const browser = await launchBrowser();
try {
  for (let run = 0; run < Number(runsText); run++) {
    const page = await browser.newPage();
    await page.setViewport({ width: 1400, height: 1000 });
    await page.goto(`${origin}/index.html`);
    await page.waitForFunction(() => document.body.dataset.busy === '0');
    await new Promise((resolve) => setTimeout(resolve, kChoosing));
    await page.evaluate(watch);
    await (await page.$('#file')).uploadFile(song);
    await page.waitForFunction(() => window.benchMarks.drawn > 0, { timeout: 600000, polling: 50 });
    await new Promise((resolve) => setTimeout(resolve, kAfterwards));
    const marks = await page.evaluate(() => window.benchMarks);
    const status = await page.$eval('#status-text', (line) => line.textContent);
    const stated = /converted in ([\d.]+) s/.exec(status)?.[1];
    const frames = marks.frames;
    const during = frames.filter((at) => at > marks.chosen && at < marks.done).length;
    let pause = 0;
    for (let i = 1; i < frames.length; i++) {
      if (frames[i - 1] >= marks.drawn) pause = Math.max(pause, frames[i] - frames[i - 1]);
    }
    const ms = (at) => `${Math.round(at - marks.chosen)} ms`;
    console.log(`run ${run}: MML shown ${ms(marks.shown)}, first map frame ${ms(marks.drawn)}, ` +
                `converted in ${stated} s as the page says; ${during} frames while converting; ` +
                `longest pause between frames in the ${kAfterwards / 1000} s after: ${Math.round(pause)} ms`);
    await page.close();
  }
} finally {
  await browser.close();
  server.kill();
}
