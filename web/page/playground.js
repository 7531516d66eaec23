// The playground page: an editor, the console's 80 x 25 screen (xterm.js),
// and the debugger's panel, around the pellith core running in a worker.
import {decode, encode, hasCrLfLines, startCodec} from './codec.js';
import {kDefaultCore, prepareWorker, startSession} from './session.js';
import {ringBell} from './bell.js';
import {linkFor, programInFragment} from './share.js';
import {createEditor, lineColumnAt} from './editor.js';
import {createDebuggerPanel, labelsOf, positionMap} from './debugger.js';

const $ = (id) => document.getElementById(id);
const kDefaultName = 'program.pel';
// The build that runs programs: "?core=asyncify" in the page's address asks
// for the one every browser can run.
const runCore = new URLSearchParams(window.location.search).get('core') ?? kDefaultCore;
startCodec(runCore);

const editor = createEditor({textarea: $('editor'), backdrop: $('backdrop'), caret: $('caret')});
const panel = createDebuggerPanel({
  panel: $('debugger'),
  stack: $('stack'),
  memory: $('memory'),
  breakpoints: $('breakpoints'),
  position: $('position'),
});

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

let fileName = kDefaultName;
let session = null;
let crlf = false;  // every line of the file opened ended in CR LF: saving writes them again

function say(text) {
  $('message').textContent = text;
}

function setState(text) {
  $('state').textContent = text;
}

function setFile(name) {
  fileName = name;
  $('file-name').textContent = name;
}

// A name the file-name prompt takes as it is and that names no folder:
// printable ASCII without comma, double quote, slash or backslash, starting
// with neither a blank nor "#" (which could make it "#ver" or "#esc").
function typeableName(name) {
  return /^[!$-+\-.0-[\]-~][ !#-+\-.0-[\]-~]*$/.test(name) ? name : kDefaultName;
}

function setRunning(running) {
  $('run').disabled = running;
  $('debug').disabled = running;
  $('stop').disabled = !running;
  editor.readOnly = running;
}

// ---- running -------------------------------------------------------------

async function start(debug) {
  if (session) return;
  const text = editor.text;
  const encoded = await encode(text);
  if (encoded.failedAt !== undefined) {
    const c = String.fromCodePoint(text.codePointAt(encoded.failedAt));
    const {line, column} = lineColumnAt(text, encoded.failedAt);
    say(`Line ${line}, column ${column}: “${c}” has no code page 932 form, so it cannot be run.`);
    editor.placeCaret(encoded.failedAt, encoded.failedAt + c.length);
    return;
  }
  say('');
  terminal.reset();
  terminal.focus();
  const bytes = encoded.bytes;
  const where = debug ? positionMap(text, bytes) : null;
  if (debug) panel.setLabels(labelsOf(bytes));
  panel.show(debug);
  setDebugButtons('none');
  setRunning(true);
  session = startSession({
    terminal,
    name: typeableName(fileName),
    bytes: bytes.slice(),
    core: debug ? `debug-${runCore}` : runCore,
    on: {
      running: () => setState('Running'),
      waiting() {
        setState('Waiting for a key');
        terminal.focus();  // what is typed now goes to the program
      },
      paused(state) {
        const ended = state.ended !== undefined;
        setState(ended ? 'The program has ended: press a key on the screen' : 'Paused');
        panel.showState(state);
        const from = state.from && where(state.from[0] - 1, state.from[1] - 1);
        const to = state.to && where(state.to[0] - 1, state.to[1] - 1);
        if (from && to) editor.mark(from[0], to[1]);
        else editor.unmark();
        setDebugButtons(ended ? 'ended' : 'paused');
      },
      bell: () => ringBell($('screen')),
      ended: () => finish('Ended'),
      failed: (why) => finish(`Failed: ${why}`),
    },
  });
}

// The debugger's buttons: 'paused' (Step and Continue), 'continuing'
// (Pause), or anything else (none).
function setDebugButtons(mode) {
  $('step').disabled = mode !== 'paused';
  $('continue').disabled = mode !== 'paused';
  $('pause').disabled = mode !== 'continuing';
}

function finish(state) {
  session = null;
  prepareWorker(runCore);
  setRunning(false);
  setDebugButtons('none');
  setState(state);
}

function stop() {
  if (!session) return;
  session.stop();
  terminal.write('\r\n^C');
  finish('Stopped');
}

function command(name) {
  if (!session) return;
  setDebugButtons(name === 'continue' ? 'continuing' : 'none');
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
$('editor').addEventListener('keydown', (event) => {
  if (event.key === 'Enter' && event.ctrlKey) {
    event.preventDefault();
    start(false);
  }
});

// ---- files, examples and links -------------------------------------------

async function load(name, bytes) {
  crlf = hasCrLfLines(bytes);
  editor.text = await decode(bytes, crlf);
  setFile(name);
  say('');
}

$('examples').addEventListener('change', async (event) => {
  const name = event.target.value;
  if (!name) return;
  const response = await fetch(`examples/${encodeURIComponent(name)}`);
  await load(name, new Uint8Array(await response.arrayBuffer()));
  event.target.value = '';
});

$('open').addEventListener('change', async (event) => {
  const file = event.target.files[0];
  if (!file) return;
  await load(file.name, new Uint8Array(await file.arrayBuffer()));
  event.target.value = '';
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
});

$('share').addEventListener('click', async () => {
  const link = linkFor(editor.text, window.location);
  history.replaceState(null, '', link);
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

function openFragment() {
  const shared = programInFragment(window.location.hash);
  if (shared === null) return false;
  editor.text = shared;
  crlf = false;
  setFile(kDefaultName);
  say('This program came with the link. Run it to see what it does.');
  return true;
}

window.addEventListener('hashchange', openFragment);
prepareWorker(runCore);
await listExamples();
if (!openFragment()) {
  const response = await fetch('examples/hello.pel');
  await load('hello.pel', new Uint8Array(await response.arrayBuffer()));
}
// The page's terminal, for the browser's developer tools (and the page's tests).
window.pellithTerminal = terminal;
document.body.dataset.ready = 'true';
