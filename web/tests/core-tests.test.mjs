// The browser build's own tests (tests/wasm/: GoogleTest programs built by
// Emscripten, which CTest also runs in Node) in a worker of a headless
// browser, as the playground runs its core: under the workers'
// Content-Security-Policy, with the modules the tier writes compiled by the
// browser's own engine. Each program's exit status is its tests'.
//
// Environment: PELLITH_WEB_CORE (the browser build, whose tests/wasm/ holds
// the programs), PELLITH_BROWSER (chromium, the default, or firefox).
import {after, before, describe, it} from 'node:test';
import assert from 'node:assert/strict';
import {mkdtempSync, rmSync, symlinkSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {launchBrowser} from './browser.mjs';
import {serve} from '../serve.mjs';

const core = process.env.PELLITH_WEB_CORE;
const which = process.env.PELLITH_BROWSER || 'chromium';
assert.ok(core, 'PELLITH_WEB_CORE must be set');

const kPrograms = ['test_wasm_module', 'test_wasm_run'];
const kProgramMs = 240000;

// The worker: the program named by the query, its WebAssembly handed over by
// the page (the workers' policy lets a worker connect nowhere, as the
// playground's is handed its core), its output and exit status posted back.
// Served under the name of the playground's worker, which the server sends
// with the workers' policy.
const kWorker = `'use strict';
const test = new URLSearchParams(self.location.search).get('test');
onmessage = ({data}) => {
  self.Module = {
    wasmBinary: data,
    print: (text) => postMessage({type: 'output', text}),
    printErr: (text) => postMessage({type: 'output', text}),
    onExit: (code) => postMessage({type: 'exit', code}),
    onAbort: (what) => postMessage({type: 'exit', code: -1, text: String(what)}),
  };
  try {
    importScripts(test + '.js');
  } catch (error) {
    if (error?.name !== 'ExitStatus') postMessage({type: 'exit', code: -1, text: String(error)});
  }
};
`;

describe(`the browser build's tests in ${which}`, () => {
  let folder, server, launched, browser, page;
  before(async () => {
    folder = mkdtempSync(join(tmpdir(), 'pellith-core-tests-'));
    for (const name of kPrograms)
      for (const suffix of ['.js', '.wasm'])
        symlinkSync(join(core, 'tests', 'wasm', name + suffix), join(folder, name + suffix));
    writeFileSync(join(folder, 'core-worker.js'), kWorker);
    writeFileSync(join(folder, 'index.html'), '<!doctype html><title>tests</title>');
    server = await serve(folder, 0);
    launched = launchBrowser(which);
    browser = await launched.browser;
    page = await browser.newPage();
    await page.goto(`http://127.0.0.1:${server.address().port}/`);
  });
  after(async () => {
    await browser?.close();
    server?.close();
    if (launched?.profile) rmSync(launched.profile, {recursive: true, force: true});
    rmSync(folder, {recursive: true, force: true});
  });

  for (const name of kPrograms) {
    it(`${name} passes in a worker`, async () => {
      const {code, output} = await page.evaluate(async (test, ms) => {
        const binary = await (await fetch(`${test}.wasm`)).arrayBuffer();
        return new Promise((resolve) => {
        const lines = [];
        const worker = new Worker(`core-worker.js?test=${test}`);
        worker.postMessage(binary, [binary]);
        const end = (code, text) => {
          worker.terminate();
          if (text) lines.push(text);
          resolve({code, output: lines.join('\n')});
        };
        const timer = setTimeout(() => end(-2, 'timed out'), ms);
        worker.onmessage = ({data}) => {
          if (data.type === 'output') return void lines.push(data.text);
          clearTimeout(timer);
          end(data.code, data.text);
        };
        worker.onerror = (event) => {
          clearTimeout(timer);
          end(-1, String(event.message));
        };
        });
      }, name, kProgramMs);
      assert.equal(code, 0, output.split('\n').filter((l) => !l.startsWith('[ RUN') &&
                                                           !l.startsWith('[       OK')).join('\n'));
      assert.match(output, /\[  PASSED  \]/);
    });
  }
});
