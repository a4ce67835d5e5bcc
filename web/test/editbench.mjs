// Times a key typed into the page's MML editor on a big song, in headless Chromium (Firefox
// with FIREFOX set to its binary): from the key to the next frame, for each of a few keys
// typed in the middle of the text. A benchmark, never a test. A key into a page with a tiny
// song shows what the timing itself costs.
//
// Usage: MMLIFY_WEB=build/web node web/test/editbench.mjs SONG.mid [KEYS]
import { launchBrowser, openSong, servePage } from './headless.mjs';

const [song, keysText = '12'] = process.argv.slice(2);
const web = process.env.MMLIFY_WEB;
if (!song || !web) {
  console.error('usage: MMLIFY_WEB=build/web node web/test/editbench.mjs SONG.mid [KEYS]');
  process.exit(2);
}

const { server, origin } = await servePage(web);
const browser = await launchBrowser();
try {
  const page = await openSong(browser, origin, song, { width: 1280, height: 800 });
  await page.click('#edit');
  await page.waitForFunction(() => document.querySelector('#editor .stack textarea, #mml-edit:not([hidden])'));
  // The caret at a line's end in the middle of the text: of the box in the middle, or of the
  // one text area of a part edited alone.
  const where = await page.evaluate(() => {
    const boxes = [...document.querySelectorAll('#editor .stack textarea')];
    const area = boxes.length ? boxes[boxes.length >> 1] : document.getElementById('mml-edit');
    area.focus();
    const at = Math.max(0, area.value.indexOf('\n', area.value.length >> 1));
    area.setSelectionRange(at, at);
    const length = boxes.length ? boxes.reduce((sum, box) => sum + box.value.length + 1, 0) : area.value.length;
    return { length, boxes: boxes.length };
  });
  const times = [];
  for (let i = 0; i < Number(keysText); i++) {
    const before = await page.evaluate(() => performance.now());
    await page.keyboard.type(i % 2 ? ' ' : 'c');
    const after = await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => setTimeout(() => resolve(performance.now()), 0))));
    times.push(Math.round(after - before));
  }
  const sorted = [...times].sort((a, b) => a - b);
  console.log(`${where.length} characters in ${where.boxes || 1} text area(s): ${times.join(' ')} ms; ` +
              `median ${sorted[sorted.length >> 1]} ms`);
} finally {
  await browser.close();
  server.kill();
}
