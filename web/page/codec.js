// Text and code page 932 bytes, converted by a worker of its own that holds
// the same tables as the terminal (web/core/text_codec.cpp), and the
// editor's view of its text, read by the same worker (web/core/source_view.cpp).
import {startWorker} from './cores.js';

let worker = null;
let nextId = 1;
const pending = new Map();

// Starts the worker with `core`, the build the runs use: the page fetches and
// compiles one core, and this worker leaves out the run loop's warm-up.
export function startCodec(core) {
  worker = startWorker(core, {codec: true});
  worker.onmessage = ({data}) => {
    if (data.type !== 'codec') return;
    const resolve = pending.get(data.id);
    pending.delete(data.id);
    resolve(data);
  };
}

function request(message, transfer = []) {
  const id = nextId++;
  return new Promise((resolve) => {
    pending.set(id, resolve);
    worker.postMessage({...message, id}, transfer);
  });
}

// The code page 932 bytes of the text: {bytes}, or {failedAt}, the index of
// the first character that has none.
export function encode(text) {
  return request({type: 'encode', text}).then(({bytes, failedAt}) =>
    bytes ? {bytes} : {failedAt});
}

// The text of code page 932 bytes; bytes that are no character come back as
// U+F700 + byte, which encode() turns back into the byte. With crlfLines
// (see hasCrLfLines) the CR of each CR LF is left out, and a CR elsewhere is
// such a byte; without, every CR is.
export function decode(bytes, crlfLines) {
  return request({type: 'decode', bytes, crlfLines}).then(({text}) => text);
}

// The core's reading of the editor's text: its pieces, the checker's
// warnings with their notes, whether it is empty (see source_view.cpp).
let lastRead = null;
export function readText(text) {
  lastRead = text;
  return request({type: 'read', text}).then(({view}) => view);
}

// What the piece at the text's UTF-16 index `at` does: {from, to, text}, or
// null. The text is read first when it is not the one read last.
export function explainAt(text, at) {
  if (text !== lastRead) readText(text);
  return request({type: 'explain', at}).then(({piece}) => piece);
}

// True when every line of the file ends in CR LF: its text then has LF line
// ends, and saving writes CR LF again.
export function hasCrLfLines(bytes) {
  let lineEnds = 0;
  for (let i = 0; i < bytes.length; ++i) {
    if (bytes[i] !== 0x0a) continue;
    if (i === 0 || bytes[i - 1] !== 0x0d) return false;
    ++lineEnds;
  }
  return lineEnds > 0;
}

// How many of the bytes encode() made of the text each character takes: a
// character whose first byte is a lead byte takes two.
export function byteLengths(text, bytes) {
  const lengths = [];
  let at = 0;
  for (const c of text) {
    const cp = c.codePointAt(0);
    const rawByte = cp >= 0xf700 && cp <= 0xf7ff;
    const n = !rawByte && isLeadByte(bytes[at]) ? 2 : 1;
    lengths.push(n);
    at += n;
  }
  return lengths;
}

function isLeadByte(b) {
  return (b >= 0x81 && b <= 0x9f) || (b >= 0xe0 && b <= 0xfc);
}
