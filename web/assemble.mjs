// Puts the page together from the build: page/ (index.html and the files it
// loads) and kelvaro.html, the same page in one file that works from
// file://. Fails unless the font has every character the program can show.
//
//   node assemble.mjs --source DIR --build DIR --out DIR --font TTF --glyphs TOOL.js [--subset PYTHON]
//
// With --subset, the page gets the font cut down to those characters by
// fontTools (python3-fonttools), run by that python.
import { execFileSync } from 'node:child_process';
import { copyFileSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { basename, join } from 'node:path';

const options = {};
for (let i = 2; i + 1 < process.argv.length; i += 2) options[process.argv[i].replace(/^--/, '')] = process.argv[i + 1];
for (const name of ['source', 'build', 'out', 'font', 'glyphs'])
  if (!options[name]) throw new Error(`assemble.mjs: --${name} is missing`);

// The characters a TrueType font maps, from its cmap's Unicode subtables
// (formats 4 and 12).
function fontCharacters(font) {
  const view = new DataView(font.buffer, font.byteOffset, font.byteLength);
  const tables = view.getUint16(4);
  let cmap = -1;
  for (let t = 0; t < tables; ++t) {
    const at = 12 + 16 * t;
    if (String.fromCharCode(...font.subarray(at, at + 4)) === 'cmap') cmap = view.getUint32(at + 8);
  }
  if (cmap < 0) throw new Error('the font has no cmap');
  const covered = new Set();
  const subtables = view.getUint16(cmap + 2);
  for (let s = 0; s < subtables; ++s) {
    const platform = view.getUint16(cmap + 4 + 8 * s);
    const encoding = view.getUint16(cmap + 6 + 8 * s);
    if (!(platform === 0 || (platform === 3 && (encoding === 1 || encoding === 10)))) continue;
    const at = cmap + view.getUint32(cmap + 8 + 8 * s);
    const format = view.getUint16(at);
    if (format === 4) {
      const segments = view.getUint16(at + 6) / 2;
      const ends = at + 14;
      const starts = ends + 2 * segments + 2;
      const deltas = starts + 2 * segments;
      const offsets = deltas + 2 * segments;
      for (let g = 0; g < segments; ++g) {
        const end = view.getUint16(ends + 2 * g);
        const start = view.getUint16(starts + 2 * g);
        const delta = view.getUint16(deltas + 2 * g);
        const offset = view.getUint16(offsets + 2 * g);
        for (let c = start; c <= end && c !== 0xffff; ++c) {
          let glyph;
          if (offset === 0) glyph = (c + delta) & 0xffff;
          else {
            glyph = view.getUint16(offsets + 2 * g + offset + 2 * (c - start));
            if (glyph !== 0) glyph = (glyph + delta) & 0xffff;
          }
          if (glyph !== 0) covered.add(c);
        }
      }
    } else if (format === 12) {
      const groups = view.getUint32(at + 12);
      for (let g = 0; g < groups; ++g) {
        const start = view.getUint32(at + 16 + 12 * g);
        const end = view.getUint32(at + 20 + 12 * g);
        const first = view.getUint32(at + 24 + 12 * g);
        for (let c = start; c <= end; ++c) if (first + (c - start) !== 0) covered.add(c);
      }
    }
  }
  return covered;
}

const shown = execFileSync('node', [options.glyphs], { encoding: 'utf8' })
  .trim().split('\n').map((line) => parseInt(line, 16));
if (shown.length !== 256) throw new Error(`the glyph list has ${shown.length} characters, not 256`);
let fontFile = options.font;
if (options.subset) {
  fontFile = join(options.build, 'kelvaro_mono.ttf');
  const unicodes = [...new Set(shown)].map((c) => c.toString(16)).join(',');
  execFileSync(options.subset, ['-m', 'fontTools.subset', options.font, `--unicodes=${unicodes}`,
    `--output-file=${fontFile}`, '--no-hinting', '--drop-tables+=FFTM'], { stdio: ['ignore', 'inherit', 'inherit'] });
}
// The check is on the font the page gets.
const font = readFileSync(fontFile);
const covered = fontCharacters(font);
const missing = [...new Set(shown)].filter((c) => !covered.has(c));
if (missing.length > 0) {
  console.error(`${basename(fontFile)} lacks characters the program shows: ` +
    missing.map((c) => 'U+' + c.toString(16).toUpperCase().padStart(4, '0')).join(' '));
  process.exit(1);
}

const xterm = join(options.source, 'node_modules', '@xterm', 'xterm');
const files = {
  'xterm.js': join(xterm, 'lib', 'xterm.js'),
  'xterm.css': join(xterm, 'css', 'xterm.css'),
  'kelvaro_page.js': join(options.build, 'kelvaro_page.js'),
  'kelvaro_page.wasm': join(options.build, 'kelvaro_page.wasm'),
  'page.js': join(options.source, 'page.js'),
  'kelvaro_mono.ttf': fontFile,
};
const template = readFileSync(join(options.source, 'page.html'), 'utf8');
const fontFace = (url) => `@font-face { font-family: KelvaroMono; src: url(${url}) format("truetype"); }`;

const page = join(options.out, 'page');
mkdirSync(page, { recursive: true });
for (const [name, from] of Object.entries(files)) copyFileSync(from, join(page, name));
writeFileSync(join(page, 'index.html'), template
  .replace('<!--STYLES-->', `<link rel="stylesheet" href="xterm.css">\n<style>${fontFace('kelvaro_mono.ttf')}</style>`)
  .replace('<!--SCRIPTS-->', ['xterm.js', 'kelvaro_page.js', 'page.js'].map((s) => `<script src="${s}"></script>`).join('\n')));

// A script inside the page must not end its own element early.
const inline = (path) => `<script>\n${readFileSync(path, 'utf8').replace(/<\/script/gi, '<\\/script')}\n</script>`;
writeFileSync(join(options.out, 'kelvaro.html'), template
  .replace('<!--STYLES-->', () => `<style>\n${readFileSync(files['xterm.css'], 'utf8')}\n` +
    `${fontFace('data:font/ttf;base64,' + font.toString('base64'))}\n</style>`)
  .replace('<!--SCRIPTS-->', () => [files['xterm.js'], join(options.build, 'kelvaro_page_inline.js'), files['page.js']]
    .map(inline).join('\n')));
