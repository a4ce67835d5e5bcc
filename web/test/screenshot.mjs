// Takes the README's picture of the page: a MIDI file open, scrolled to the voices, hovering a
// note.
// Usage: node screenshot.mjs WEB_DIR MIDI_FILE OUT.png
import { launchBrowser, openSong, servePage } from './headless.mjs';

const [web, midi, out] = process.argv.slice(2);
const { server, origin } = await servePage(web);
const browser = await launchBrowser();
try {
  const page = await openSong(browser, origin, midi, { width: 1280, height: 760 });
  await new Promise((resolve) => setTimeout(resolve, 300));
  await page.evaluate(() => window.scrollTo(0, document.getElementById('status').offsetTop - 8));
  await new Promise((resolve) => setTimeout(resolve, 200));
  const box = await (await page.$('#map canvas')).boundingBox();
  // A note of the second channel's lane, under its heading.
  const [first, second] = await page.evaluate(() => window.mmlifyPage.lanes);
  await page.mouse.move(box.x + box.width * 0.3, box.y + 26 + 18 + first.height + 18 + second.height / 2);
  await new Promise((resolve) => setTimeout(resolve, 200));
  await page.screenshot({ path: out });
} finally {
  await browser.close();
  server.kill();
}
