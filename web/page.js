// The page around the program: one 80 by 25 terminal, the keys typed on it
// queued for the program, the end of a run said under it, and a key after
// the end starting the next run. The program's calls into the page are
// host/web/page_library.js; it finds them in kelvaroPage.
(function () {
  'use strict';
  var columns = 80;
  var rows = 25;
  var statusLine = document.getElementById('status');
  var frame = document.getElementById('frame');
  var parameters = new URLSearchParams(window.location.search);
  var no87 = parameters.has('NO87') ? parameters.get('NO87') : null;

  // What the tests and the curious can look at.
  var state = { runs: 0, running: false, ended: false, exitStatus: null, bells: 0, failed: null, firstOutput: '' };
  window.kelvaro = { state: state };

  function fail(what) {
    state.failed = String(what);
    statusLine.textContent = 'Kelvaro cannot run here: its WebAssembly did not load (' + what + ')';
  }
  if (typeof WebAssembly !== 'object' || typeof Terminal !== 'function' || typeof createKelvaro !== 'function') {
    fail(typeof WebAssembly !== 'object' ? 'this browser has no WebAssembly' : 'a script is missing');
    return;
  }

  var term = new Terminal({
    cols: columns,
    rows: rows,
    scrollback: 0,
    fontFamily: 'KelvaroMono, monospace',
    fontSize: 16,
    lineHeight: 1,
    letterSpacing: 0,
    cursorBlink: true,
    theme: { foreground: '#aaaaaa', background: '#000000', cursor: '#aaaaaa', cursorAccent: '#000000' },
  });
  window.kelvaro.term = term;

  // The keys, as the UTF-8 bytes a terminal sends, until the program takes
  // them; a paste arrives as its characters typed.
  var keys = [];
  var waiter = null;
  var encoder = new TextEncoder();
  var page = {
    write: function (bytes) {
      // The start of a run's output, as text, for a look at what came first.
      if (state.firstOutput.length < 64) state.firstOutput += String.fromCharCode.apply(null, bytes.subarray(0, 64));
      term.write(bytes);
    },
    queued: function () { return keys.length; },
    take: function (capacity) { return Uint8Array.from(keys.splice(0, Math.min(capacity, keys.length))); },
    discard: function () { keys.length = 0; },
    whenKeys: function (callback) { waiter = callback; },
  };

  term.onData(function (data) {
    if (state.ended) {
      start();  // the key that starts a run is not one of its keys
      return;
    }
    var bytes = encoder.encode(data);
    for (var i = 0; i < bytes.length; ++i) keys.push(bytes[i]);
    if (waiter) {
      var wake = waiter;
      waiter = null;
      wake();
    }
  });
  term.onBell(function () {
    state.bells += 1;
    frame.classList.add('bell');
    setTimeout(function () { frame.classList.remove('bell'); }, 150);
  });

  // The largest font whose 80 by 25 cells fit the window, the line under
  // the terminal left free.
  function fit() {
    var screen = term.element && term.element.querySelector('.xterm-screen');
    if (!screen) return;
    var width = window.innerWidth - 8;
    var height = window.innerHeight - statusLine.offsetHeight - 8;
    for (var pass = 0; pass < 4; ++pass) {
      var size = term.options.fontSize;
      var box = screen.getBoundingClientRect();
      if (box.width === 0 || box.height === 0) return;
      var scale = Math.min(width / box.width, height / box.height);
      var next = Math.max(6, Math.floor(size * scale * 2) / 2);
      if (next === size) break;
      term.options.fontSize = next;
    }
    // Rounding of the cells may still overflow: step down until it fits.
    while (term.options.fontSize > 6) {
      var fitted = screen.getBoundingClientRect();
      if (fitted.width <= width && fitted.height <= height) break;
      term.options.fontSize = term.options.fontSize - 0.5;
    }
  }

  function start() {
    state.runs += 1;
    state.running = true;
    state.ended = false;
    state.exitStatus = null;
    state.firstOutput = '';
    keys.length = 0;
    waiter = null;
    statusLine.textContent = '';
    term.reset();
    term.focus();
    var module = {
      kelvaroPage: page,
      noInitialRun: false,
      preRun: [function (m) { if (no87 !== null) m.ENV.NO87 = no87; }],
      print: function (text) { console.log(text); },
      printErr: function (text) { console.warn(text); },
      onExit: function (status) {
        state.running = false;
        state.ended = true;
        state.exitStatus = status;
        statusLine.textContent = 'exit status ' + status;
      },
    };
    createKelvaro(module).catch(function (reason) {
      state.running = false;
      fail(reason && reason.message ? reason.message : reason);
    });
  }

  function begin() {
    term.open(document.getElementById('terminal'));
    fit();
    window.addEventListener('resize', fit);
    document.addEventListener('mousedown', function () { setTimeout(function () { term.focus(); }, 0); });
    start();
  }
  // The font first, so that the cells are measured in it.
  if (document.fonts && document.fonts.load) {
    document.fonts.load('16px KelvaroMono').then(begin, begin);
  } else {
    begin();
  }
})();
