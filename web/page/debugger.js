// The debugger's panel: the six stack cells, the memory cells that are not 0,
// the breakpoints on labels, and where in the editor the current byte is.
import {byteLengths} from './codec.js';

// Maps a position in the program (its line, from 0, and the byte in that
// line, from 0) to the characters [start, end) of the editor's text that the
// byte belongs to. `bytes` are the code page 932 bytes of `text`.
export function positionMap(text, bytes) {
  const lengths = byteLengths(text, bytes);
  const charAt = new Int32Array(bytes.length + 1).fill(-1);  // byte offset -> UTF-16 index
  const lineStarts = [0];
  let at = 0;
  let index = 0;
  let k = 0;
  for (const c of text) {
    for (let i = 0; i < lengths[k]; ++i) charAt[at + i] = index;
    at += lengths[k++];
    index += c.length;
    if (c === '\n') lineStarts.push(at);
  }
  charAt[at] = index;
  return (line, byteInLine) => {
    if (line >= lineStarts.length) return null;
    const offset = Math.min(lineStarts[line] + byteInLine, bytes.length);
    const start = charAt[offset];
    let end = start + 1;
    if (start >= 0 && start < text.length && text.codePointAt(start) > 0xffff) end = start + 2;
    return start < 0 ? null : [start, end];
  };
}

// The labels a program defines: every byte that follows a "[" (the first such
// pair is where a jump to it goes).
export function labelsOf(bytes) {
  const labels = new Set();
  for (let i = 0; i + 1 < bytes.length; ++i) if (bytes[i] === 0x5b) labels.add(bytes[i + 1]);
  return [...labels].sort((a, b) => a - b);
}

function byteName(b) {
  return b > 0x20 && b < 0x7f ? String.fromCharCode(b) : `byte ${b}`;
}

function cell(text) {
  const td = document.createElement('td');
  td.textContent = text;
  return td;
}

function row(...texts) {
  const tr = document.createElement('tr');
  tr.append(...texts.map(cell));
  return tr;
}

// A value as the program may mean it: its number, in hexadecimal, and the
// character it writes with "\" when that is a printable one.
function describe(value) {
  const hex = `&H${value.toString(16).toUpperCase()}`;
  const low = value & 0xff;
  const character = low >= 0x21 && low < 0x7f ? ` '${String.fromCharCode(low)}'` : '';
  return `${value}  ${hex}${character}`;
}

const kEnds = {
  stop: 'The program has ended at "}".',
  text: 'The program has run past its last byte.',
  label: 'The program has ended: a jump found no label',
};

function whereText(state) {
  if (state.ended !== undefined) {
    const end = kEnds[state.ended] ?? 'The program has ended.';
    return state.ended === 'label' ? `${end} "${byteName(state.label)}".` : end;
  }
  const why = {breakpoint: ' (breakpoint)', pause: ' (paused)'}[state.reason] ?? '';
  if (!state.from) return `Nothing more to run${why}`;
  return `Next: line ${state.from[0]}, byte ${state.from[1]} of the line${why}`;
}

export function createDebuggerPanel({panel, stack, memory, breakpoints, position}) {
  let chosen = new Set();

  return {
    show(visible) {
      panel.hidden = !visible;
    },
    // Offers a breakpoint for every label of the program.
    setLabels(labels) {
      chosen = new Set();
      const boxes = labels.map((label) => {
        const box = document.createElement('input');
        box.type = 'checkbox';
        box.value = String(label);
        box.addEventListener('change', () => {
          if (box.checked) chosen.add(label);
          else chosen.delete(label);
        });
        const name = document.createElement('label');
        name.append(box, `[${byteName(label)}`);
        return name;
      });
      if (boxes.length === 0) boxes.push(document.createTextNode('The program defines no label.'));
      breakpoints.replaceChildren(...boxes);
    },
    get breakpoints() {
      return [...chosen];
    },
    // The run was stopped: nothing is next any more.
    stopped() {
      position.textContent = 'Stopped.';
    },
    // The state the debugger's run loop reported (web/core/debug_run.cpp).
    showState(state) {
      stack.tBodies[0].replaceChildren(
        ...state.stack.map((value, i) => row(`S${i}`, describe(value))));
      const cells = state.memory.map(([address, value]) => row(`${address}`, describe(value)));
      if (state.moreCells > 0) cells.push(row('…', `and ${state.moreCells} more`));
      if (cells.length === 0) cells.push(row('', 'every cell is 0'));
      memory.tBodies[0].replaceChildren(...cells);
      position.textContent = whereText(state);
    },
  };
}
