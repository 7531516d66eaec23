// The playground page: an editor, the console's 80 x 25 screen (xterm.js),
// the debugger's panel and the language reference, around the pellith core
// running in workers.
import {decode, encode, explainAt, hasCrLfLines, readText, startCodec} from './codec.js';
import {kDefaultCore, prepareWorker, startSession} from './session.js';
import {ringBell} from './bell.js';
import {linkFor, readFragment} from './share.js';
import {createEditor, lineColumnAt} from './editor.js';
import {createDebuggerPanel, labelsOf, positionMap} from './debugger.js';
import {keepBeforeLink, keepDraft, loadBeforeLink, loadDraft} from './drafts.js';
import {fitConsole, showPane, startLayout} from './layout.js';

const $ = (id) => document.getElementById(id);
const kDefaultName = 'program.pel';
// The build that runs programs: "?core=asyncify" in the page's address asks
// for the one every browser can run.
const runCore = new URLSearchParams(window.location.search).get('core') ?? kDefaultCore;
startCodec(runCore);

// ---- the editor and what the core reads in it ---------------------------

let fileName = kDefaultName;
let crlf = false;      // every line of the file opened ended in CR LF: saving writes them again
let pristine = '';     // the text as it was loaded: anything else is the user's edit
let sharedText = null;  // the text the address and the link field hold, since Share
let readSoon = null;

const editor = createEditor({
  host: $('editor'),
  caret: $('caret'),
  onChange: textChanged,
  explain: (at, side) => explainAt(editor.text, side < 0 ? at - 1 : at),
});

// The core reads the text a moment after the typing stops.
function textChanged(text, {replacedAll}) {
  clearTimeout(readSoon);
  readSoon = setTimeout(showReading, 150);
  // A program written from scratch is no longer the file it replaced.
  if ((text === '' || replacedAll) && fileName !== kDefaultName) setFile(kDefaultName);
  if (sharedText !== null && text !== sharedText) forgetLink();
  keepSoon();
}

async function showReading() {
  const text = editor.text;
  const reading = await readText(text);
  if (editor.text !== text) return;  // a newer reading is on its way
  editor.showReading(text, reading);
  const count = reading.warnings;
  $('warnings').textContent = count === 0 ? '' : `${count} warning${count === 1 ? '' : 's'}`;
}

// ---- the console ----------------------------------------------------------

const terminal = new Terminal({
  cols: 80,
  rows: 25,
  scrollback: 1000,
  // A Japanese terminal font: its Latin letters take exactly half the width of
  // its Japanese ones, as on the console.
  fontFamily: '"MS Gothic", "Osaka-Mono", "IPAGothic", "Noto Sans Mono CJK JP", monospace',
  fontSize: 15,
  cursorBlink: true,
  allowTransparency: false,
  theme: {background: '#101418', foreground: '#d8dee4'},
});
terminal.loadAddon(new CanvasAddon.CanvasAddon());
terminal.open($('screen'));
startLayout(() => fitConsole(terminal, $('screen-frame')));

const panel = createDebuggerPanel({
  panel: $('debugger'),
  stack: $('stack'),
  memory: $('memory'),
  breakpoints: $('breakpoints'),
  position: $('position'),
});

// ---- messages and the state line ------------------------------------------

// A message under the editor, with at most one button that acts on it.
function say(text, action = null) {
  $('message-text').textContent = text;
  const button = $('message-action');
  button.hidden = !action;
  button.onclick = null;
  if (action) {
    button.textContent = action.label;
    button.onclick = () => {
      say('');
      action.run();
    };
  }
}

function setState(text) {
  $('state').textContent = text;
}

function setFile(name) {
  fileName = name;
  $('file-name').value = name;
}

$('file-name').addEventListener('change', () => {
  fileName = $('file-name').value.trim() || kDefaultName;
  $('file-name').value = fileName;
  keepSoon();
});

// A name the file-name prompt takes as it is and that names no folder:
// printable ASCII without comma, double quote, slash or backslash, starting
// with neither a blank nor "#" (which could make it "#ver" or "#esc").
function typeableName(name) {
  return /^[!$-+\-.0-[\]-~][ !#-+\-.0-[\]-~]*$/.test(name) ? name : kDefaultName;
}

// ---- running ---------------------------------------------------------------

let session = null;
// What the run does now: 'running', 'line' (waits for an answer), 'key'
// (the program has ended and the console waits for the key that closes
// it: a new run may take over), 'paused', 'continuing'.
let phase = null;

function setPhase(now) {
  phase = now;
  const closing = now === 'key';
  $('run').disabled = session !== null && !closing;
  $('debug').disabled = session !== null && !closing;
  $('stop').disabled = session === null;
  $('step').disabled = now !== 'paused';
  $('continue').disabled = now !== 'paused';
  $('pause').disabled = now !== 'continuing';
  editor.readOnly = session !== null && !closing;
  document.body.dataset.phase = now ?? 'none';
}

async function start(debug) {
  if (session && phase !== 'key') return;
  const text = editor.text;
  const encoded = await encode(text);
  if (encoded.failedAt !== undefined) {
    const c = String.fromCodePoint(text.codePointAt(encoded.failedAt));
    const {line, column} = lineColumnAt(text, encoded.failedAt);
    say(`Line ${line}, column ${column}: “${c}” has no code page 932 form, so it cannot be run.`);
    editor.placeCaret(encoded.failedAt, encoded.failedAt + c.length);
    return;
  }
  const bytes = encoded.bytes;
  // A file pellith loads nothing from (it would answer FILE NOT FOUND): an
  // empty one, or one whose first byte 0x1A ends the text.
  if ((await readText(text)).empty) {
    say('The program is empty: there is nothing to run. Write one, or choose an example.');
    return;
  }
  if (session) end();  // the last run waited for its closing key
  say('');
  terminal.reset();
  showPane('console');
  terminal.focus();
  const where = debug ? positionMap(text, bytes) : null;
  if (debug) panel.setLabels(labelsOf(bytes));
  panel.show(debug);
  document.body.dataset.debugging = String(debug);
  session = startSession({
    terminal,
    name: typeableName(fileName),
    bytes: bytes.slice(),
    core: debug ? `debug-${runCore}` : runCore,
    on: {
      running: () => {
        if (phase !== 'continuing') setPhase('running');
        setState('Running');
      },
      waiting(what) {
        if (what === 'key') {
          setPhase('key');
          setState('The program has ended: press a key on the screen to close it, or Run again');
        } else {
          setPhase('line');
          setState('Waiting for your answer: type it on the screen and press Enter');
        }
        terminal.focus();  // what is typed now goes to the program
      },
      paused(state) {
        const ended = state.ended !== undefined;
        setState(ended ? 'The program has ended: Step or Continue to its closing prompt' : 'Paused');
        panel.showState(state);
        const from = state.from && where(state.from[0] - 1, state.from[1] - 1);
        const to = state.to && where(state.to[0] - 1, state.to[1] - 1);
        if (from && to) editor.mark(from[0], to[1]);
        else editor.unmark();
        setPhase('paused');
      },
      bell: () => ringBell($('screen')),
      ended: () => finish('Ended'),
      failed: (why) => finish(`Failed: ${why}`),
    },
  });
  setPhase('running');
}

function end() {
  session.stop();
  session = null;
  prepareWorker(runCore);
  editor.unmark();
}

function finish(state) {
  end();
  document.body.dataset.debugging = 'false';
  setPhase(null);
  setState(state);
}

function stop() {
  if (!session) return;
  const closing = phase === 'key';
  if (!closing) {
    terminal.write('\r\n^C');
    panel.stopped();
  }
  finish(closing ? 'Ended' : 'Stopped');
}

function command(name) {
  if (!session || (name === 'pause' ? phase !== 'continuing' : phase !== 'paused')) return;
  setPhase(name === 'continue' ? 'continuing' : 'running');
  if (name !== 'pause') editor.unmark();
  session.command(name, panel.breakpoints);
}

terminal.onData((data) => {
  if (!session) return;
  if (data === '\x03') return stop();  // Ctrl+C ends the program, as on the console
  session.type(new TextEncoder().encode(data));
});
terminal.onBell(() => ringBell($('screen')));

$('run').addEventListener('click', () => start(false));
$('debug').addEventListener('click', () => start(true));
$('stop').addEventListener('click', stop);
$('step').addEventListener('click', () => command('step'));
$('continue').addEventListener('click', () => command('continue'));
$('pause').addEventListener('click', () => command('pause'));

// The keys of the run and the debugger, wherever the focus is (on the screen
// too, ahead of the program): Ctrl+Enter runs, Ctrl+Shift+Enter debugs, and
// as in a browser's developer tools F8 continues or pauses, F10 steps;
// Shift+F5 stops.
window.addEventListener('keydown', (event) => {
  const ctrl = event.ctrlKey || event.metaKey;
  let act = null;
  if (event.key === 'Enter' && ctrl && !event.altKey) act = () => start(event.shiftKey);
  else if (event.key === 'F8' && !ctrl) act = () => command(phase === 'continuing' ? 'pause' : 'continue');
  else if (event.key === 'F10' && !ctrl) act = () => command('step');
  else if (event.key === 'F5' && event.shiftKey && session) act = stop;
  if (!act) return;
  event.preventDefault();
  event.stopPropagation();
  act();
}, {capture: true});

// ---- keeping the text -----------------------------------------------------

let keepTimer = null;
function keepNow() {
  clearTimeout(keepTimer);
  keepTimer = null;
  keepDraft({text: editor.text, name: fileName, crlf});
}

function keepSoon() {
  if (keepTimer === null) keepTimer = setTimeout(keepNow, 300);
}

window.addEventListener('pagehide', () => {
  if (keepTimer !== null) keepNow();
});

// Puts a program into the editor. `undoable`: Undo (Ctrl+Z) takes it back.
function put({text, name, crlf: crlfLines = false}, {undoable = true} = {}) {
  crlf = crlfLines;
  setFile(name);
  editor.setText(text, {undoable});
  pristine = text;
  keepNow();
}

// Loads a file or an example; when it replaces text the user has edited,
// says so and offers to take it back.
async function load(name, bytes) {
  const before = {text: editor.text, name: fileName, crlf};
  const crlfLines = hasCrLfLines(bytes);
  const text = await decode(bytes, crlfLines);
  put({text, name, crlf: crlfLines});
  if (before.text !== pristine && before.text !== '' && before.text !== text) {
    say(`${name} replaced the text you had edited.`, {label: 'Undo', run: () => put(before)});
  } else {
    say('');
  }
}

$('examples').addEventListener('change', async (event) => {
  const name = event.target.value;
  if (!name) return;
  event.target.value = '';
  const response = await fetch(`examples/${encodeURIComponent(name)}`);
  await load(name, new Uint8Array(await response.arrayBuffer()));
});

$('open').addEventListener('change', async (event) => {
  const file = event.target.files[0];
  if (!file) return;
  event.target.value = '';
  await load(file.name, new Uint8Array(await file.arrayBuffer()));
});

$('save').addEventListener('click', async () => {
  const text = crlf ? editor.text.replace(/\n/g, '\r\n') : editor.text;
  const encoded = await encode(text);
  if (encoded.failedAt !== undefined) {
    say('The text holds characters that have no code page 932 form; nothing was saved.');
    return;
  }
  const link = document.createElement('a');
  link.href = URL.createObjectURL(new Blob([encoded.bytes], {type: 'application/octet-stream'}));
  link.download = fileName;
  link.click();
  URL.revokeObjectURL(link.href);
  pristine = editor.text;
});

// ---- shared links ---------------------------------------------------------

// The address without the program it held: a reload then brings back the
// text as it is now, which the storage keeps.
function forgetLink() {
  sharedText = null;
  const url = new URL(window.location.href);
  if (url.hash) history.replaceState(null, '', `${url.pathname}${url.search}`);
  $('link').hidden = true;
  $('link').value = '';
}

$('share').addEventListener('click', async () => {
  const link = linkFor(editor.text, window.location);
  history.replaceState(null, '', link);
  sharedText = editor.text;
  const field = $('link');
  field.value = link;
  field.hidden = false;
  field.select();
  try {
    await navigator.clipboard.writeText(link);
    say('The link to this program is in the clipboard.');
  } catch {
    say('Copy the link below to share this program.');
  }
});

// The program of the address's fragment, if it holds one. The user's own
// text is kept to go back to.
async function openFragment() {
  const found = readFragment(window.location.hash);
  if (found === null) return false;
  if (found.damaged) {
    forgetLink();
    await openOwnText();
    say(`The link’s program is damaged (${found.damaged}), so it cannot be shown.`);
    return true;
  }
  const own = loadDraft();
  if (own && own.text !== found.text && own.text !== '') keepBeforeLink(own);
  sharedText = null;  // the address holds the new program already
  put({text: found.text, name: kDefaultName}, {undoable: false});
  sharedText = found.text;
  const back = loadBeforeLink();
  say('This program came with the link. Run it to see what it does.',
      back && back.text !== found.text ? {label: 'Back to your own text', run: backToOwnText} : null);
  return true;
}

function backToOwnText() {
  const own = loadBeforeLink();
  if (!own) return;
  forgetLink();
  put(own);
  keepBeforeLink(null);
}

// The text kept from the last visit, or the first example.
async function openOwnText() {
  const kept = loadDraft();
  if (kept) {
    put(kept, {undoable: false});
    pristine = '';  // not loaded from anywhere: all of it is the user's
    return;
  }
  const response = await fetch('examples/hello.pel');
  const bytes = new Uint8Array(await response.arrayBuffer());
  const crlfLines = hasCrLfLines(bytes);
  put({text: await decode(bytes, crlfLines), name: 'hello.pel', crlf: crlfLines}, {undoable: false});
}

async function listExamples() {
  const response = await fetch('examples/index.json');
  const names = await response.json();
  const menu = $('examples');
  for (const name of names) {
    const option = document.createElement('option');
    option.value = name;
    option.textContent = name;
    menu.append(option);
  }
}

window.addEventListener('hashchange', openFragment);
prepareWorker(runCore);
setPhase(null);
await listExamples();
if (!(await openFragment())) await openOwnText();
// The page's terminal and editor, for the browser's developer tools (and the page's tests).
window.pellithTerminal = terminal;
window.pellithEditor = editor;
document.body.dataset.ready = 'true';
