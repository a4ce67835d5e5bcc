// What the page's benchmarks and its picture start with: the built page served as the
// README says, with Python's static server, and a headless browser to open it.
import { spawn } from 'node:child_process';
import puppeteer from 'puppeteer-core';

// Serves the folder `web`; resolves with the server and the origin it serves at.
export function servePage(web) {
  return new Promise((resolve, reject) => {
    const server = spawn('python3', ['-u', '-m', 'http.server', '0', '--bind', '127.0.0.1', '--directory', web], {
      stdio: ['ignore', 'pipe', 'ignore'],
    });
    server.on('error', reject);
    server.stdout.on('data', (chunk) => {
      const port = /port (\d+)/.exec(String(chunk));
      if (port) resolve({ server, origin: `http://127.0.0.1:${port[1]}` });
    });
  });
}

// Headless Chromium (CHROMIUM names its binary), or Firefox when FIREFOX names its binary.
export function launchBrowser() {
  const firefox = process.env.FIREFOX;
  if (firefox) return puppeteer.launch({ browser: 'firefox', executablePath: firefox, headless: true });
  return puppeteer.launch({
    executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-sync'],
  });
}

// A fresh page of `browser` at `viewport`, the song at `song` opened in it and converted.
export async function openSong(browser, origin, song, viewport) {
  const page = await browser.newPage();
  await page.setViewport(viewport);
  await page.goto(`${origin}/index.html`);
  await page.waitForFunction(() => document.body.dataset.busy === '0');
  await (await page.$('#file')).uploadFile(song);
  await page.waitForFunction(() => document.body.dataset.outcome === 'done' && document.body.dataset.busy === '0', {
    timeout: 600000,
  });
  return page;
}
