// One run of a program: a fresh worker with its own pellith process, wired to
// the page's terminal. Stop ends the worker at once, whatever it is doing.

// Starts the program `bytes` as the file `name`; the worker types the name at
// the file-name prompt. `on` receives state changes:
//   running(), waiting() (the program waits for a key), paused(state) (the
//   debugger's run loop stopped), bell(), ended() (the process has exited).
export function startSession({terminal, name, bytes, debug, on}) {
  const worker = new Worker(debug ? 'core-worker.js?debug' : 'core-worker.js');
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
        return on.waiting();
      case 'running':
        return on.running();
      case 'paused':
        return on.paused(data.state);
      case 'bell':
        return on.bell();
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
