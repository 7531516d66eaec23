// The page's side of platform/web/page.h, linked into the browser build with
// --js-library. Each function hands over to Module.page, the object the
// worker's script (web/page/core-worker.js) passes in when it creates the
// module:
//   write(bytes)             sends bytes to the page's terminal
//   unshown()                bytes sent that the page has not shown yet
//   whenShown(limit, done)   calls done once at most limit bytes are unshown
//   keys                     an array of the key bytes typed, oldest first
//   whenKeys(ms, done)       calls done once a key byte waits or ms have passed
//   keyWait()                the key wait that takes any key begins
//   bell()                   sounds and shows the bell
// Program bytes only ever travel as numbers in typed arrays.
//
// The functions that sleep do it one of two ways, by build: with Asyncify
// (the wasm unwinds and rewinds its stack), or by returning a promise, which
// the worker's script hands to the browser's JavaScript Promise Integration
// (the engine suspends the wasm stack; the function is marked `suspending`).
mergeInto(LibraryManager.library, {
  // Calls start(done) and sleeps until done(value) is called; returns value
  // (a number, 0 when none).
  $pellithSleep: function (start) {
#if ASYNCIFY
    return Asyncify.handleSleep(function (wakeUp) {
      start(function (value) { wakeUp(value || 0); });
    });
#else
    return new Promise(function (resolve) {
      start(function (value) { resolve(value || 0); });
    });
#endif
  },

  pellith_page_write: function (bytes, length) {
    Module['page'].write(HEAPU8.slice(bytes, bytes + length));
  },
  pellith_page_unshown: function () {
    return Module['page'].unshown();
  },
  pellith_page_wait_shown__deps: ['$pellithSleep'],
  pellith_page_wait_shown__postset: '_pellith_page_wait_shown.suspending = true;',
  pellith_page_wait_shown: function (limit) {
    return pellithSleep(function (done) { Module['page'].whenShown(limit, done); });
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
  pellith_page_wait_keys__deps: ['$pellithSleep'],
  pellith_page_wait_keys__postset: '_pellith_page_wait_keys.suspending = true;',
  pellith_page_wait_keys: function (ms) {
    return pellithSleep(function (done) { Module['page'].whenKeys(ms, done); });
  },
  pellith_page_key_wait: function () {
    Module['page'].keyWait();
  },
  pellith_page_sleep__deps: ['$pellithSleep'],
  pellith_page_sleep__postset: '_pellith_page_sleep.suspending = true;',
  pellith_page_sleep: function (ms) {
    return pellithSleep(function (done) { setTimeout(done, ms); });
  },
  pellith_page_bell: function () {
    Module['page'].bell();
  },
});
