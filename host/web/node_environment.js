// Under node the program is a process like a native one: it sees the
// process's own environment (NO87, TERM, the locale), not the runtime's
// made-up one, and its standard handles are terminals only when they are.
Module['preRun'] = Module['preRun'] || [];
Module['preRun'].push(function () {
  if (typeof ENV == 'undefined') return;
  // A name set to undefined is left out.
  ['USER', 'LOGNAME', 'PATH', 'PWD', 'HOME', 'LANG', '_'].forEach(function (name) { ENV[name] = undefined; });
  for (var name in process.env) ENV[name] = process.env[name];
});
// The standard handles exist once the runtime is up.
Module['onRuntimeInitialized'] = function () {
  if (typeof FS == 'undefined') return;
  var tty = require('tty');
  for (var fd = 0; fd < 3; ++fd) {
    var stream = FS.getStream(fd);
    if (stream && !tty.isatty(fd)) stream.tty = undefined;
  }
};
