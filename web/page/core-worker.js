// One pellith process, in a Web Worker: the page creates one for every run
// (and one more that only reads and converts text) and ends it with
// terminate(). The query names the build: "?core=jspi" the one that sleeps
// through the browser's JavaScript Promise Integration, "?core=asyncify" the
// one that sleeps with Asyncify, "?core=debug-jspi" and "?core=debug-asyncify"
// those whose run loop steps under the debugger's control. With "&codec" the
// worker only reads and converts text, and skips the run loop's warm-up.
//
// The page compiles each build's WebAssembly once and hands the compiled
// module to every worker of that build: the core is fetched once a page.
//
// Messages from the page:
//   {type: 'module', module}     the build's compiled WebAssembly, first of all
//   {type: 'run', name, bytes}   writes the program file, types its name and
//                                Enter at the file-name prompt, starts main
//   {type: 'keys', bytes}        key bytes typed on the page's terminal
//   {type: 'shown', count}       the page has shown that many output bytes
//   {type: 'debug', command, breakpoints}   for the debugger's run loop
//   {type: 'encode', id, text} / {type: 'decode', id, bytes, crlfLines}
//   {type: 'read', id, text} / {type: 'explain', id, at}   the editor's view
//                                of its text (web/core/source_view.cpp)
// Messages to the page:
//   {type: 'ready'}, {type: 'output', bytes}, {type: 'bell'},
//   {type: 'exit', code}, {type: 'paused', state}, {type: 'codec', id, ...},
//   {type: 'waiting', for: 'line' or 'key'} when the program begins to wait
//   for an answer typed at a question or for the key that ends it, and
//   {type: 'running'} when it goes on, {type: 'failed', message} when the
//   core itself failed (it ends no other way than by exit)
'use strict';

// The cores' file names, with a hash of their content: put in by the build.
/* global PELLITH_CORES, createPellith */
const query = new URLSearchParams(self.location.search);
const build = query.get('core') in PELLITH_CORES ? query.get('core') : 'asyncify';
const suspending = build === 'jspi' || build === 'debug-jspi';
importScripts(PELLITH_CORES[build].script);
const warmsUp = (build === 'jspi' || build === 'asyncify') && !query.has('codec');

const keys = [];
let unshown = 0;
let whenShownWaiter = null;
let whenKeysWaiter = null;
let whenCommandWaiter = null;
const commands = [];
let pauseRequested = false;
let waiting = false;  // the program waits for a key, and the page knows it
let waitsFor = 'line';  // what the program's waits are for: 'key' once the key wait began

function setWaiting(now) {
  if (waiting === now) return;
  waiting = now;
  postMessage(now ? {type: 'waiting', for: waitsFor} : {type: 'running'});
}

// An exit ends the core with an ExitStatus thrown through it (onExit has
// told the page); anything else thrown is a failure the page must hear of.
function failUnlessExit(error) {
  if (error?.name === 'ExitStatus') return;
  postMessage({type: 'failed', message: String(error?.message ?? error)});
  throw error;
}

// Resumes the sleeping program (Asyncify: the program runs on inside done).
function resume(done, value) {
  try {
    done(value);
  } catch (error) {
    failUnlessExit(error);
  }
}

// The object page_library.js and the debugger's library call on.
const page = {
  keys,
  write(bytes) {
    unshown += bytes.length;
    postMessage({type: 'output', bytes}, [bytes.buffer]);
  },
  unshown() {
    return unshown;
  },
  whenShown(limit, done) {
    if (unshown <= limit) return done();
    whenShownWaiter = {limit, done: () => resume(done)};
  },
  whenKeys(ms, done) {
    if (keys.length > 0) return done();
    setWaiting(true);
    const finish = () => {
      clearTimeout(timer);
      whenKeysWaiter = null;
      resume(done);
    };
    const timer = setTimeout(finish, ms);
    whenKeysWaiter = finish;
  },
  keyWait() {
    waitsFor = 'key';
  },
  bell() {
    postMessage({type: 'bell'});
  },
  report(state) {
    postMessage({type: 'paused', state});
  },
  takePauseRequest() {
    const asked = pauseRequested;
    pauseRequested = false;
    return asked;
  },
  whenCommand(done) {
    if (commands.length > 0) return done(commands.shift());
    waiting = true;  // paused: the report said so
    whenCommandWaiter = (command) => resume(done, command);
  },
};

let core = null;
const early = [];  // messages that came before the module was ready

// Text into the core's memory as UTF-8; calls use(pointer, length) and frees it.
function withUtf8(text, use) {
  const length = core.lengthBytesUTF8(text);
  const utf8 = core._malloc(length + 1);
  core.stringToUTF8(text, utf8, length + 1);
  try {
    return use(utf8, length);
  } finally {
    core._free(utf8);
  }
}

function result() {
  const at = core._pellith_codec_result();
  return core.HEAPU8.slice(at, at + core._pellith_codec_result_length());
}

function resultJson() {
  return JSON.parse(new TextDecoder().decode(result()));
}

function encode(text) {
  const failedAt = withUtf8(text, (utf8, length) => core._pellith_codec_encode(utf8, length));
  if (failedAt >= 0) {
    // The character at that UTF-8 offset, as an index into the text.
    const before = new TextDecoder().decode(new TextEncoder().encode(text).slice(0, failedAt));
    return {failedAt: before.length};
  }
  return {bytes: result()};
}

function decode(bytes, crlfLines) {
  const at = core._malloc(bytes.length + 1);
  core.HEAPU8.set(bytes, at);
  core._pellith_codec_decode(at, bytes.length, crlfLines ? 1 : 0);
  core._free(at);
  return {text: new TextDecoder().decode(result())};
}

function read(text) {
  withUtf8(text, (utf8, length) => core._pellith_view_read(utf8, length));
  return {view: resultJson()};
}

function explain(at) {
  core._pellith_view_explain(at);
  return {piece: resultJson()};
}

function run(message) {
  core.FS.writeFile(message.name, message.bytes);
  keys.push(...new TextEncoder().encode(message.name), 13);
  if (!suspending) return core.callMain([]);
  // main runs on a stack the engine can suspend; its exit rejects the promise.
  WebAssembly.promising(core.asm.main)(0, 0).catch(failUnlessExit);
}

// The module's instance from the compiled module the page sent. In the JSPI
// build the imports page_library.js marks as sleeping are wrapped so that the
// engine suspends the wasm stack while their promise is pending.
function instantiate(module) {
  return (imports, receiveInstance) => {
    if (suspending) {
      for (const functions of Object.values(imports)) {
        for (const [name, f] of Object.entries(functions))
          if (f.suspending) functions[name] = new WebAssembly.Suspending(f);
      }
    }
    WebAssembly.instantiate(module, imports).then((instance) => receiveInstance(instance, module));
    return {};
  };
}

function handle(message) {
  switch (message.type) {
    case 'run':
      return run(message);
    case 'keys':
      setWaiting(false);
      for (const b of message.bytes) keys.push(b);  // a paste may be long
      if (whenKeysWaiter) whenKeysWaiter();
      return;
    case 'shown':
      unshown -= message.count;
      if (whenShownWaiter && unshown <= whenShownWaiter.limit) {
        const waiter = whenShownWaiter;
        whenShownWaiter = null;
        waiter.done();
      }
      return;
    case 'debug':
      if (message.command === 'pause') {
        pauseRequested = true;
        return;
      }
      setWaiting(false);
      commands.push(message);
      if (whenCommandWaiter) {
        const waiter = whenCommandWaiter;
        whenCommandWaiter = null;
        waiter(commands.shift());
      }
      return;
    case 'encode':
      return postMessage({type: 'codec', id: message.id, ...encode(message.text)});
    case 'decode':
      return postMessage({type: 'codec', id: message.id, ...decode(message.bytes, message.crlfLines)});
    case 'read':
      return postMessage({type: 'codec', id: message.id, ...read(message.text)});
    case 'explain':
      return postMessage({type: 'codec', id: message.id, ...explain(message.at)});
  }
}

function start(module) {
  createPellith({
    page,
    noInitialRun: true,
    instantiateWasm: instantiate(module),
    print() {},
    printErr() {},
    onExit(code) {
      postMessage({type: 'exit', code});
    },
    onAbort(what) {
      postMessage({type: 'failed', message: String(what)});
    },
  }).then((instance) => {
    core = instance;
    if (warmsUp) core._pellith_warm_up();  // see web/core/warm_up.cpp
    postMessage({type: 'ready'});
    for (const message of early.splice(0)) handle(message);
  });
}

self.onmessage = (event) => {
  if (event.data.type === 'module') start(event.data.module);
  else if (core) handle(event.data);
  else early.push(event.data);
};
