// Under node, the process's own descriptors (standard input and output, the
// files it opens) have no operations of the runtime's: a wait finds them
// ready, and the read or write that follows blocks as the system's does.
// The runtime's pipes say for themselves.
mergeInto(LibraryManager.library, {
  __syscall_poll__deps: ['$FS'],
  __syscall_poll: function (fds, nfds, timeout) {
    var nonzero = 0;
    for (var i = 0; i < nfds; i++) {
      var pollfd = fds + 8 * i;
      var fd = HEAP32[pollfd >> 2];
      var events = HEAP16[(pollfd + 4) >> 1];
      var mask = 32; // POLLNVAL
      var stream = FS.getStream(fd);
      if (stream) {
        mask = 5; // POLLIN | POLLOUT
        if (stream.stream_ops && stream.stream_ops.poll) mask = stream.stream_ops.poll(stream);
      }
      mask &= events | 8 | 16; // POLLERR, POLLHUP
      if (mask) nonzero++;
      HEAP16[(pollfd + 6) >> 1] = mask;
    }
    return nonzero;
  },
});
