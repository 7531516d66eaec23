// One run of a program: a fresh worker with its own pellith process, wired to
// the page's terminal. Stop ends the worker at once, whatever it is doing.
import {startWorker} from './cores.js';

// The build a run uses where none is asked for: the one that sleeps through
// JavaScript Promise Integration where the browser has it.
export const kDefaultCore =
  typeof WebAssembly.Suspending === 'function' && typeof WebAssembly.promising === 'function'
    ? 'jspi' : 'asyncify';

// A worker is made ready ahead of the run that takes it: its core is loaded
// and warmed by then, and the run starts at once.
let spare = null;

export function prepareWorker(core) {
  if (!spare || spare.core !== core) {
    spare?.worker.terminate();
    spare = {core, worker: startWorker(core)};
  }
}

function takeWorker(core) {
  prepareWorker(core);
  const {worker} = spare;
  spare = null;
  return worker;
}

// Starts the program `bytes` as the file `name`; the worker types the name at
// the file-name prompt. `on` receives state changes:
//   running(), waiting(what) (the program waits for an answer, 'line', or
//   for the key that ends it, 'key'), paused(state) (the debugger's run loop
//   stopped), bell(), ended() (the process has exited), failed(message) (the
//   core itself failed).
export function startSession({terminal, name, bytes, core, on}) {
  const worker = takeWorker(core);
  let over = false;

  worker.onmessage = ({data}) => {
    if (over) return;
    switch (data.type) {
      case 'output':
        terminal.write(data.bytes, () => {
          if (!over) worker.postMessage({type: 'shown', count: data.bytes.length});
        });
        return;
      case 'waiting':
        return on.waiting(data.for);
      case 'running':
        return on.running();
      case 'paused':
        return on.paused(data.state);
      case 'bell':
        return on.bell();
      case 'failed':
        return end(() => on.failed(data.message));
      case 'exit':
        // What the process wrote last is shown before it counts as ended.
        terminal.write('', () => end(on.ended));
        return;
    }
  };
  worker.onerror = (event) => {
    event.preventDefault();
    end(() => on.failed(event.message || 'the program could not be started'));
  };

  function end(then) {
    if (over) return;
    over = true;
    worker.terminate();
    then();
  }

  worker.postMessage({type: 'run', name, bytes}, [bytes.buffer]);
  on.running();

  return {
    // Key bytes typed on the terminal, as a terminal sends them.
    type(bytes) {
      if (!over) worker.postMessage({type: 'keys', bytes});
    },
    // A command for the debugger's run loop: 'step' or 'continue'.
    command(command, breakpoints) {
      if (!over) worker.postMessage({type: 'debug', command, breakpoints});
    },
    stop() {
      end(() => {});
    },
    get over() {
      return over;
    },
  };
}
