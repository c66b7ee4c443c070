// What the browser tests share: the page served from 127.0.0.1, Debian's
// chromium driven by puppeteer-core, and the page's terminal read cell by
// cell from xterm.js's buffer.
import { execFileSync } from 'node:child_process';
import { createServer } from 'node:http';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { extname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import puppeteer from 'puppeteer-core';

// The web build: KELVARO_WEB_BUILD, or build/web of the source tree.
export const build = resolve(process.env.KELVARO_WEB_BUILD ?? fileURLToPath(new URL('../../build/web', import.meta.url)));
export const screenshots = join(build, 'screenshots');
mkdirSync(screenshots, { recursive: true });

// The screens the terminal tests expect (tests/support/expected_screens.cpp).
export const expected = JSON.parse(execFileSync('node', [join(build, 'web', 'expected_screens_dump.js')], { encoding: 'utf8' }));

const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.wasm': 'application/wasm', '.ttf': 'font/ttf' };

// Serves the page folder; missing names the files to answer 404 for.
export function servePage(missing = []) {
  const folder = join(build, 'page');
  const server = createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, 'http://127.0.0.1').pathname).replace(/^\/$/, '/index.html');
    const path = join(folder, name);
    if (!path.startsWith(folder) || missing.includes(name.slice(1)) || !existsSync(path)) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'content-type': types[extname(path)] ?? 'application/octet-stream' }).end(readFileSync(path));
  });
  return new Promise((done) => server.listen(0, '127.0.0.1', () => done({
    url: `http://127.0.0.1:${server.address().port}/`,
    close: () => new Promise((closed) => server.close(closed)),
  })));
}

function chromium() {
  if (process.env.KELVARO_CHROMIUM) return process.env.KELVARO_CHROMIUM;
  return execFileSync('sh', ['-c', 'command -v chromium || command -v chromium-browser'], { encoding: 'utf8' }).trim();
}

export async function launch() {
  const profile = mkdtempSync(join(tmpdir(), 'kelvaro-chromium-'));
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', `--user-data-dir=${profile}`, '--window-size=1280,800'];
  // The sandbox cannot start as root; anyone else keeps it.
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({ executablePath: chromium(), headless: true, args, defaultViewport: null });
  return {
    browser,
    close: async () => { await browser.close(); rmSync(profile, { recursive: true, force: true }); },
  };
}

// A page at url, with the program's title screen up.
export async function openPage(browser, url, { waitForTitle = true } = {}) {
  const page = await browser.newPage();
  await page.setViewport({ width: 1280, height: 800 });
  await page.goto(url);
  if (waitForTitle) await waitForRow(page, 18, '?');
  return page;
}

// The terminal's 25 rows, trailing blanks dropped (as a terminal test reads them), and its cursor (1-based).
export function screen(page) {
  return page.evaluate(() => {
    const buffer = window.kelvaro.term.buffer.active;
    const rows = [];
    for (let y = 0; y < 25; ++y) rows.push(buffer.getLine(buffer.viewportY + y).translateToString(true).replace(/ +$/, ''));
    return { rows, cursorLine: buffer.cursorY + 1, cursorColumn: buffer.cursorX + 1 };
  });
}

export async function waitFor(page, what, test, timeout = 10000) {
  const deadline = Date.now() + timeout;
  let last;
  for (;;) {
    last = await screen(page);
    if (test(last)) return last;
    if (Date.now() > deadline) throw new Error(`waited for ${what}; the screen:\n${last.rows.map((r) => `|${r}|`).join('\n')}`);
    await new Promise((r) => setTimeout(r, 20));
  }
}

export function waitForRow(page, row, text) {
  return waitFor(page, `row ${row} to be "${text}"`, (s) => s.rows[row - 1] === text);
}

// Every row: the lines from row first on, blank elsewhere.
export function screenIs(page, first, lines) {
  return waitFor(page, `the screen from row ${first}:\n${lines.join('\n')}`, (s) =>
    s.rows.every((row, i) => {
      const index = i + 1 - first;
      return row === (index >= 0 && index < lines.length ? lines[index] : '');
    }));
}

export function state(page) {
  return page.evaluate(() => ({ ...window.kelvaro.state }));
}

export async function waitForState(page, what, test, timeout = 10000) {
  const deadline = Date.now() + timeout;
  for (;;) {
    const now = await state(page);
    if (test(now)) return now;
    if (Date.now() > deadline) throw new Error(`waited for ${what}; the page's state: ${JSON.stringify(now)}`);
    await new Promise((r) => setTimeout(r, 20));
  }
}

export async function typeLine(page, text) {
  await page.keyboard.type(text);
  await page.keyboard.press('Enter');
}

export function shoot(page, name) {
  return page.screenshot({ path: join(screenshots, `${name}.png`) });
}
