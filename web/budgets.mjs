// Measures the page in chromium: the time from the start of loading to the
// title screen's last line, the bytes transferred, the time from a key to
// its glyph on the terminal, and the JavaScript heap. Prints one line each;
// judges nothing (bench/web_budgets runs it).
import { launch, servePage } from './tests/support.mjs';

const { browser, close } = await launch();
const server = await servePage();
const loads = [];
const bytes = [];
for (let i = 0; i < 5; ++i) {
  const page = await browser.newPage();
  const session = await page.createCDPSession();
  await session.send('Network.enable');
  await session.send('Network.setCacheDisabled', { cacheDisabled: true });
  let transferred = 0;
  session.on('Network.loadingFinished', (event) => { transferred += event.encodedDataLength; });
  const started = Date.now();
  await page.goto(server.url);
  await page.waitForFunction(() => {
    const buffer = window.kelvaro?.term?.buffer.active;
    return buffer && buffer.getLine(17)?.translateToString(true).startsWith('?');
  }, { polling: 'raf' });
  loads.push(Date.now() - started);
  bytes.push(transferred);
  if (i < 4) await page.close();
}
const page = (await browser.pages()).at(-1);
const latencies = [];
for (let i = 0; i < 20; ++i) {
  const letter = String.fromCharCode(65 + i);
  const started = await page.evaluate(() => performance.now());
  await page.keyboard.type(letter);
  const shown = await page.waitForFunction((want) => {
    const line = window.kelvaro.term.buffer.active.getLine(17).translateToString(true);
    return line.endsWith(want) ? performance.now() : false;
  }, { polling: 'raf' }, letter);
  latencies.push((await shown.jsonValue()) - started);
}
const heap = await page.metrics();
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
console.log(`load to title screen: median ${median(loads)} ms of ${loads.length} (${loads.join(' ')})`);
console.log(`transferred: ${median(bytes)} bytes, the cache off`);
console.log(`key to glyph: median ${median(latencies).toFixed(1)} ms, worst ${Math.max(...latencies).toFixed(1)} ms of ${latencies.length}`);
console.log(`JavaScript heap: ${(heap.JSHeapUsedSize / 1048576).toFixed(1)} MiB used of ${(heap.JSHeapTotalSize / 1048576).toFixed(1)} MiB`);
await server.close();
await close();
