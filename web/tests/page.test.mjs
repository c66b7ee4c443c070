// The page in a real browser: the program's screens on xterm.js, cell by
// cell, its keys, its ends, and the page around it.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { pathToFileURL } from 'node:url';
import { join } from 'node:path';
import {
  build, expected, launch, openPage, screen, screenIs, servePage, shoot, state, typeLine, waitFor, waitForRow,
  waitForState,
} from './support.mjs';

const titleScreen = [...expected.title, '?'];

let chromium;
let server;
before(async () => {
  chromium = await launch();
  server = await servePage();
});
after(async () => {
  await server.close();
  await chromium.close();
});

describe('the page', () => {
  test('shows the title screen, focused, the font filling the window', async () => {
    const page = await openPage(chromium.browser, server.url);
    await screenIs(page, 1, titleScreen);
    const s = await screen(page);
    assert.deepEqual([s.cursorLine, s.cursorColumn], [18, 3]);
    assert.equal(await page.title(), 'Kelvaro');
    assert.equal(await page.evaluate(() => document.activeElement?.classList.contains('xterm-helper-textarea')), true);
    const fill = await page.evaluate(() => {
      const box = document.querySelector('.xterm-screen').getBoundingClientRect();
      return { width: box.width / window.innerWidth, height: box.height / window.innerHeight };
    });
    assert.ok(fill.width >= 0.9 || fill.height >= 0.9, `the terminal fills ${JSON.stringify(fill)} of the window`);
    assert.ok(fill.width <= 1 && fill.height <= 1, `the terminal overflows: ${JSON.stringify(fill)}`);
    // Light grey on black, in the page's own font.
    const look = await page.evaluate(() => ({
      options: window.kelvaro.term.options.theme,
      font: window.kelvaro.term.options.fontFamily,
      loaded: document.fonts.check('16px KelvaroMono'),
    }));
    assert.equal(look.options.foreground, '#aaaaaa');
    assert.equal(look.options.background, '#000000');
    assert.equal(look.loaded, true);
    await shoot(page, 'title');
    // A smaller window, of another shape: the font follows.
    for (const [width, height] of [[800, 600], [1000, 400]]) {
      await page.setViewport({ width, height });
      await page.waitForFunction(() => {
        const box = document.querySelector('.xterm-screen').getBoundingClientRect();
        const w = box.width / window.innerWidth;
        const h = box.height / window.innerHeight;
        return (w >= 0.9 || h >= 0.9) && w <= 1 && h <= 1;
      });
    }
    await screenIs(page, 1, titleScreen);
    // A click elsewhere takes the focus back to the terminal.
    await page.evaluate(() => document.activeElement.blur());
    await page.mouse.click(5, 5);
    await page.waitForFunction(() => document.activeElement?.classList.contains('xterm-helper-textarea'));
    await page.close();
  });

  test('the report screen, the end and a new run on a key', async () => {
    const page = await openPage(chromium.browser, server.url);
    for (const answer of ['ACME', '80', '100', '20']) await typeLine(page, answer);
    // Rows 1 to 24 hold report lines 3 to 26.
    await screenIs(page, 1, ['', ...expected.acmeReport, '?']);
    await shoot(page, 'report');
    await typeLine(page, 'N');
    const ended = await waitForState(page, 'the end', (s) => s.ended);
    assert.equal(ended.exitStatus, 0);
    assert.equal(await page.$eval('#status', (e) => e.textContent), 'exit status 0');
    // The last screen stays: the name line on row 1, the question on row 22.
    await screenIs(page, 1, [...expected.acmeReport, '? N']);
    const last = await screen(page);
    assert.deepEqual([last.cursorLine, last.cursorColumn], [24, 1]);
    await shoot(page, 'ended');
    await page.keyboard.press('x');
    await screenIs(page, 1, titleScreen);
    assert.equal((await state(page)).runs, 2);
    assert.equal(await page.$eval('#status', (e) => e.textContent), '');
    // The key that started the run is not its first answer.
    await typeLine(page, 'B');
    await waitForRow(page, 18, '? B');
    await page.close();
  });

  test('a division by zero: the error report, the key pause, status 1', async () => {
    const page = await openPage(chromium.browser, server.url);
    for (const answer of ['X', '5', '0', '1']) await typeLine(page, answer);
    await screenIs(page, 1, expected.divisionByZero);
    await shoot(page, 'division-by-zero');
    assert.equal((await state(page)).ended, false, 'the pause waits for a key');
    await page.keyboard.press('x');
    const ended = await waitForState(page, 'the end', (st) => st.ended);
    assert.equal(ended.exitStatus, 1);
    assert.equal(await page.$eval('#status', (e) => e.textContent), 'exit status 1');
    await screenIs(page, 1, expected.divisionByZero);
    const s = await screen(page);
    assert.deepEqual([s.cursorLine, s.cursorColumn], [8, 1]);
    await page.close();
  });

  test('Ctrl+C breaks the run: *Break*, the key pause, status 130', async () => {
    const page = await openPage(chromium.browser, server.url);
    await page.keyboard.type('AB');
    await page.keyboard.down('Control');
    await page.keyboard.press('c');
    await page.keyboard.up('Control');
    await waitFor(page, '*Break*', (s) => s.rows.some((row) => row.includes('*Break*')));
    await shoot(page, 'break');
    assert.equal((await state(page)).ended, false);
    await page.keyboard.press('Enter');
    const ended = await waitForState(page, 'the end', (st) => st.ended);
    assert.equal(ended.exitStatus, 130);
    await page.close();
  });

  test('editing keys: Home, Backspace, Delete, arrows, Insert, Ctrl+End, Esc; glyphs beyond ASCII', async () => {
    const page = await openPage(chromium.browser, server.url);
    const keyboard = page.keyboard;
    const row = async (text, column) => {
      const s = await waitFor(page, `row 18 "${text}", cursor at ${column}`,
        (now) => now.rows[17] === text && now.cursorLine === 18 && now.cursorColumn === column);
      return s;
    };
    await keyboard.type('abc');
    await row('? abc', 6);
    await keyboard.press('Home');
    await keyboard.press('Backspace');
    await row('? bc', 3);
    await keyboard.press('End');
    await keyboard.type('def');
    await row('? bcdef', 8);
    await keyboard.press('Home');
    await keyboard.press('Delete');
    await row('? cdef', 3);
    await keyboard.press('ArrowRight');
    await keyboard.press('ArrowRight');
    await keyboard.down('Control');
    await keyboard.press('End');
    await keyboard.up('Control');
    await row('? cd', 5);
    await keyboard.press('ArrowLeft');
    await keyboard.press('Insert');
    await keyboard.type('x');
    await row('? cxd', 5);
    // Characters of code page 437 beyond ASCII, typed and shown as themselves.
    await keyboard.press('End');
    await keyboard.type('é½');
    await row('? cxdé½', 8);
    // Esc alone, nothing after it: the answer is emptied.
    await keyboard.press('Escape');
    await row('?', 3);
    await typeLine(page, 'ok');
    await waitForRow(page, 19, '  Enter present value of this stock');
    await page.close();
  });

  test('a paste of 300 characters keeps the first 255, with the bell', async () => {
    const page = await openPage(chromium.browser, server.url);
    let paste = '';
    for (let i = 0; i < 300; ++i) paste += 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789'[i % 62];
    const kept = paste.slice(0, 255);
    // The bell flashes the frame's border.
    await page.evaluate(() => {
      window.flashes = 0;
      new MutationObserver(() => {
        if (document.getElementById('frame').classList.contains('bell')) window.flashes += 1;
      }).observe(document.getElementById('frame'), { attributes: true });
    });
    await page.evaluate((text) => {
      const data = new DataTransfer();
      data.setData('text/plain', text);
      document.activeElement.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
    }, paste);
    const s = await waitFor(page, 'the first 255 characters', (now) =>
      now.rows[17] === '? ' + kept.slice(0, 78) && now.rows[18] === kept.slice(78, 158) &&
      now.rows[19] === kept.slice(158, 238) && now.rows[20] === kept.slice(238) && now.rows[21] === '');
    assert.deepEqual([s.cursorLine, s.cursorColumn], [21, 18]);
    const bells = (await waitForState(page, 'the bell', (st) => st.bells > 0)).bells;
    assert.ok(bells <= 45, `${bells} bells`);
    await page.waitForFunction(() => window.flashes > 0);
    await shoot(page, 'paste');
    await page.keyboard.press('Enter');
    await waitForRow(page, 22, '  Enter present value of this stock');
    await page.close();
  });

  test('keys typed ahead in one go, answers and all, are each taken', async () => {
    const page = await openPage(chromium.browser, server.url);
    await page.evaluate(() => {
      const data = new DataTransfer();
      data.setData('text/plain', 'ACME\r80\r100\r20\rN\r');
      document.activeElement.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
    });
    assert.equal((await waitForState(page, 'the end', (st) => st.ended)).exitStatus, 0);
    await screenIs(page, 1, [...expected.acmeReport, '? N']);
    await page.close();
  });

  test('?NO87=value: the value is the first output, the figures the same', async () => {
    const page = await openPage(chromium.browser, `${server.url}?NO87=%20%20soft%20maths`);
    assert.ok((await state(page)).firstOutput.startsWith('soft maths\r\n'), (await state(page)).firstOutput);
    // The first screen clears it.
    assert.ok(!(await screen(page)).rows.some((row) => row.includes('soft maths')));
    for (const answer of ['A', '1', '3', '1']) await typeLine(page, answer);
    await waitFor(page, 'the first figure', (s) => s.rows.some((row) => row.includes("(1)   66.66666 % below it's past 5 year HIGH")));
    await page.close();
    const plain = await openPage(chromium.browser, server.url);
    assert.ok(!(await state(plain)).firstOutput.includes('soft'));
    await plain.close();
  });

  test('a page whose WebAssembly does not load says so in one line', async () => {
    const broken = await servePage(['kelvaro_page.wasm']);
    const page = await openPage(chromium.browser, broken.url, { waitForTitle: false });
    const failed = await waitForState(page, 'the failure', (st) => st.failed !== null);
    const line = await page.$eval('#status', (e) => e.textContent);
    assert.match(line, /^Kelvaro cannot run here: its WebAssembly did not load/);
    assert.ok(!line.includes('\n'), line);
    assert.ok(failed.failed.length > 0);
    await shoot(page, 'no-webassembly');
    await page.close();
    await broken.close();
  });
});

describe('kelvaro.html from file://', () => {
  test('runs from the one file: title, a report, the end', async () => {
    const url = pathToFileURL(join(build, 'kelvaro.html')).href;
    const page = await chromium.browser.newPage();
    // Nothing is fetched but the file itself: the rest is inside it.
    const fetched = [];
    page.on('request', (request) => fetched.push(request.url()));
    await page.goto(url);
    await screenIs(page, 1, titleScreen);
    assert.deepEqual(fetched.filter((u) => u !== url && !u.startsWith('data:')), []);
    for (const answer of ['ACME', '80', '100', '20']) await typeLine(page, answer);
    await screenIs(page, 1, ['', ...expected.acmeReport, '?']);
    await shoot(page, 'single-file-report');
    await typeLine(page, 'N');
    assert.equal((await waitForState(page, 'the end', (s) => s.ended)).exitStatus, 0);
    await page.close();
  });
});
