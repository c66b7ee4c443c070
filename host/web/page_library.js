// The program's calls into the page. The page gives the module
// kelvaroPage: { write(bytes), take() -> Uint8Array of queued keys,
// discard(), whenKeys(callback) } (web/page.js).
mergeInto(LibraryManager.library, {
  kelvaro_page_write: function (bytes, count) {
    Module.kelvaroPage.write(HEAPU8.slice(bytes, bytes + count));
  },
  kelvaro_page_wait: function (timeoutMs) {
    return Asyncify.handleSleep(function (wakeUp) {
      var page = Module.kelvaroPage;
      if (page.queued() > 0) {
        wakeUp(page.queued());
        return;
      }
      var timer = null;
      var done = false;
      var finish = function () {
        if (done) return;
        done = true;
        if (timer !== null) clearTimeout(timer);
        wakeUp(page.queued());
      };
      page.whenKeys(finish);
      if (timeoutMs >= 0) timer = setTimeout(finish, timeoutMs);
    });
  },
  kelvaro_page_take: function (bytes, capacity) {
    var keys = Module.kelvaroPage.take(capacity);
    HEAPU8.set(keys, bytes);
    return keys.length;
  },
  kelvaro_page_discard: function () {
    Module.kelvaroPage.discard();
  },
});
