// The page's side of the debugger's run loop (debug_run.cpp), linked into
// pellith-debug with --js-library. Module.page (web/page/core-worker.js)
// gives:
//   report(state)          sends the machine's state to the page
//   whenCommand(done)      calls done({command, breakpoints}) once the page
//                          sends Step ('step') or Continue ('continue')
//   takePauseRequest()     true once after the page asked for a pause
mergeInto(LibraryManager.library, {
  pellith_debug_report: function (json, length) {
    Module['page'].report(JSON.parse(UTF8ToString(json, length)));
  },
  pellith_debug_wait_command__deps: ['$pellithSleep'],
  pellith_debug_wait_command__postset: '_pellith_debug_wait_command.suspending = true;',
  pellith_debug_wait_command: function (breakpoints) {
    return pellithSleep(function (done) {
      Module['page'].whenCommand(function (message) {
        HEAPU8.fill(0, breakpoints, breakpoints + 256);
        for (var i = 0; i < message.breakpoints.length; ++i)
          HEAPU8[breakpoints + (message.breakpoints[i] & 255)] = 1;
        done(message.command === 'continue' ? 2 : 1);
      });
    });
  },
  pellith_debug_pause_requested: function () {
    return Module['page'].takePauseRequest() ? 1 : 0;
  },
});
