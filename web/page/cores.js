// The cores' WebAssembly, fetched and compiled once a page: every worker of
// a build gets the same compiled module. The file names hold a hash of the
// content (put in by the build), so the browser may keep them.
/* global PELLITH_CORES */

const compiled = new Map();

async function compile(url) {
  const response = await fetch(url);
  if (!response.ok) throw new Error(`${url}: ${response.status} ${response.statusText}`);
  // A host that sends WebAssembly under another type gets it compiled from
  // its bytes instead of as it streams in.
  if (response.headers.get('Content-Type')?.startsWith('application/wasm'))
    return WebAssembly.compileStreaming(response);
  return WebAssembly.compile(await response.arrayBuffer());
}

export function compiledCore(build) {
  if (!compiled.has(build)) compiled.set(build, compile(PELLITH_CORES[build].wasm));
  return compiled.get(build);
}

// A worker with the build's core (web/page/core-worker.js); with `codec` it
// only reads and converts text.
export function startWorker(build, {codec = false} = {}) {
  const worker = new Worker(`core-worker.js?core=${build}${codec ? '&codec' : ''}`);
  compiledCore(build).then(
    (module) => worker.postMessage({type: 'module', module}),
    (error) => worker.dispatchEvent(new ErrorEvent('error', {message: `the core could not be loaded: ${error.message}`})));
  return worker;
}
