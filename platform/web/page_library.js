// The page's side of platform/web/page.h, linked into the browser build with
// --js-library. Each function hands over to Module.page, the object the
// worker's script (web/core-worker.js) passes in when it creates the module:
//   write(bytes)             sends bytes to the page's terminal
//   unshown()                bytes sent that the page has not shown yet
//   whenShown(limit, done)   calls done once at most limit bytes are unshown
//   keys                     an array of the key bytes typed, oldest first
//   whenKeys(ms, done)       calls done once a key byte waits or ms have passed
//   bell()                   sounds and shows the bell
// Program bytes only ever travel as numbers in typed arrays.
mergeInto(LibraryManager.library, {
  pellith_page_write: function (bytes, length) {
    Module['page'].write(HEAPU8.slice(bytes, bytes + length));
  },
  pellith_page_unshown: function () {
    return Module['page'].unshown();
  },
  pellith_page_wait_shown: function (limit) {
    return Asyncify.handleSleep(function (wakeUp) {
      Module['page'].whenShown(limit, function () { wakeUp(); });
    });
  },
  pellith_page_keys_waiting: function () {
    return Module['page'].keys.length;
  },
  pellith_page_take_keys: function (to, capacity) {
    var keys = Module['page'].keys;
    var n = Math.min(capacity, keys.length);
    HEAPU8.set(keys.splice(0, n), to);
    return n;
  },
  pellith_page_wait_keys: function (ms) {
    return Asyncify.handleSleep(function (wakeUp) {
      Module['page'].whenKeys(ms, function () { wakeUp(); });
    });
  },
  pellith_page_bell: function () {
    Module['page'].bell();
  },
});
