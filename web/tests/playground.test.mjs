// The playground in a headless browser: the page's screen against the
// console's (pellith in a pty, read by libvterm), typing at the line editor,
// Stop, the debugger, shared links, program text that stays text; the
// editor, its colours and warnings from the core, the text kept across
// reloads, the layouts for phones and tablets, the reference, the keys, and
// how the site is served.
//
// Environment: PELLITH_SITE (the built site), PELLITH_CONSOLE_SCREENS (the
// tool that prints the console's screens), PELLITH_EXAMPLES (examples/),
// PELLITH_DOCS (docs/, for the reference), PELLITH_BROWSER (chromium, the
// default, or firefox), PELLITH_SCREENSHOTS (a folder where to put the
// pictures of the page for the README).
import {after, afterEach, before, describe, it} from 'node:test';
import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import {mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync} from 'node:fs';
import {request} from 'node:http';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {kDesktop, kPressAnyKey, loadPage, openPlayground, readScreen, stateIs, waitForClosingPrompt} from './browser.mjs';
import {linkFor} from '../page/share.js';

const site = process.env.PELLITH_SITE;
const docs = process.env.PELLITH_DOCS;
const which = process.env.PELLITH_BROWSER || 'chromium';
const screenshots = process.env.PELLITH_SCREENSHOTS;
const consoleScreens = process.env.PELLITH_CONSOLE_SCREENS;
const examples = process.env.PELLITH_EXAMPLES;
assert.ok(site && consoleScreens && examples && docs,
          'PELLITH_SITE, PELLITH_CONSOLE_SCREENS, PELLITH_EXAMPLES and PELLITH_DOCS must be set');

// Keys as the tests press them: a name puppeteer knows, or text typed as it
// stands (an IME's committed text among it). What a terminal sends for each.
const kKeyBytes = {
  Enter: '\r',
  Backspace: '\x7f',
  ArrowLeft: '\x1b[D',
  ArrowRight: '\x1b[C',
  Home: '\x1b[H',
  End: '\x1b[F',
  Delete: '\x1b[3~',
  Tab: '\t',
};

function keyBytes(keys) {
  return keys.map((k) => kKeyBytes[k] ?? k).join('');
}

// Text that is not ASCII goes in as an input method gives it: in Chromium
// composed first (its reading shown, nothing typed yet), then committed; in
// Firefox, whose protocol has no composition, inserted as committed text.
async function press(page, keys) {
  for (const k of keys) {
    if (kKeyBytes[k]) {
      await page.keyboard.press(k);
    } else if (/^[\x20-\x7e]+$/.test(k)) {
      await page.keyboard.type(k);
    } else {
      const before = await page.evaluate(beforeCursor);
      if (which === 'chromium') {
        const session = await page.createCDPSession();
        await session.send('Input.imeSetComposition', {text: k, selectionStart: k.length, selectionEnd: k.length});
        await session.send('Input.insertText', {text: k});
        await session.detach();
      } else {
        for (const c of k) await page.keyboard.sendCharacter(c);
      }
      // The line editor has it once it shows it before the cursor: a key
      // that follows the commit at once (no person types that fast) could
      // come before it. The screen must have changed too: the same text may
      // stand before the cursor still from an earlier answer, whose Enter
      // the page has not taken yet.
      await page.waitForFunction((was, t) => {
        const buffer = window.pellithTerminal.buffer.active;
        const row = buffer.baseY + buffer.cursorY;
        const text = buffer.getLine(row).translateToString(true, 0, buffer.cursorX);
        return (row !== was.row || text !== was.text) && text.endsWith(t);
      }, {}, before, k);
    }
  }
}

// The row the cursor is on and its text before the cursor, in the page (as
// the wait above reads them).
function beforeCursor() {
  const buffer = window.pellithTerminal.buffer.active;
  const row = buffer.baseY + buffer.cursorY;
  return {row, text: buffer.getLine(row).translateToString(true, 0, buffer.cursorX)};
}

// The console's screen for the program `name` in `folder`, with `keys` typed.
function consoleScreen(folder, name, keys) {
  const json = execFileSync(consoleScreens, [folder, name, keyBytes(keys)], {encoding: 'utf8'});
  return JSON.parse(json);
}

// Waits until the row (1-based) reads `text`, trailing blanks aside.
function waitForRow(page, row, text) {
  return page.waitForFunction((r, t) => {
    const buffer = window.pellithTerminal.buffer.active;
    return buffer.getLine(buffer.baseY + r - 1).translateToString(true).replace(/ +$/, '') === t;
  }, {}, row, text);
}

let browser;
let page;

before(async () => {
  browser = await openPlayground(site, which);
  page = browser.page;
});

after(async () => {
  await browser?.close();
});

// A test that failed half way leaves no program running for the next one.
afterEach(async () => {
  if (await page.$('#stop:not([disabled])')) await page.click('#stop');
});

// The page, running programs with `core` (none: the page's own choice).
let core = null;

// Loads the page afresh, or, when only the fragment differs, changes that.
async function openPage(hash = '') {
  const url = new URL(browser.url);
  if (core) url.searchParams.set('core', core);
  url.hash = hash;
  await loadPage(page, url.href);
}

const editorText = () => page.evaluate(() => window.pellithEditor.text);

function editorHolds(text) {
  return page.waitForFunction((t) => window.pellithEditor.text === t, {}, text);
}

async function openLink(text) {
  await openPage(new URL(linkFor(text, new URL(browser.url))).hash);
  await editorHolds(text);
}

// Types into the editor as a user would, after selecting all of its text
// (so that what is typed replaces it).
async function typeInEditor(text) {
  await page.click('#editor >>> .cm-content');
  await page.keyboard.down('Control');
  await page.keyboard.press('a');
  await page.keyboard.up('Control');
  await page.keyboard.press('Backspace');
  if (text) await page.keyboard.type(text);
  await editorHolds(text);
}

// Waits until the core has read the editor's text as it stands and the
// page shows that reading.
function readingShown() {
  return page.waitForFunction(() => window.pellithEditor.readingOf === window.pellithEditor.text);
}

async function chooseExample(name) {
  await page.select('#examples', name);
  await page.waitForFunction((n) => document.getElementById('file-name').value === n, {}, name);
}

// Clicks Run and waits until the run has begun (the screen is fresh).
async function run() {
  await page.waitForSelector('#run:not([disabled])');
  await page.click('#run');
  await page.waitForSelector('#stop:not([disabled])');
}

// Any key ends the closing wait, and the process with it.
async function endWithAKey() {
  await stateIs(page, 'The program has ended: press a key');  // and the screen has the keyboard
  await page.keyboard.type('k');
  await stateIs(page, 'Ended');
}

// Both builds of the core, the one that sleeps through JavaScript Promise
// Integration and the one that sleeps with Asyncify, are held to the console.
// Both builds of the core, the one that sleeps through JavaScript Promise
// Integration and the one that sleeps with Asyncify, are held to the console,
// each where the browser runs it.
for (const build of ['jspi', 'asyncify']) describe(`the screen shows what the console shows (${build})`, () => {
  let runs = true;
  before(async () => {
    core = build;
    await openPage();
    runs = build !== 'jspi' || await page.evaluate(() =>
      typeof WebAssembly.Suspending === 'function' && typeof WebAssembly.promising === 'function');
  });
  after(() => {
    core = null;
  });

  // Opens the program, runs it with the keys typed ahead of its questions,
  // and compares the screen at the closing prompt with the console's.
  async function sameScreenAsConsole(folder, name, keys, open) {
    if (!runs) return;  // this browser has no JavaScript Promise Integration
    const expected = consoleScreen(folder, name, keys);
    await open();
    await run();
    await press(page, keys);
    await waitForClosingPrompt(page);
    assert.deepEqual(await readScreen(page), expected);
    await endWithAKey();
  }

  // Every example, with the answers of guess.pel.
  const answers = {'guess.pel': ['50', 'Enter', '25', 'Enter', '37', 'Enter']};
  for (const name of readdirSync(examples).filter((n) => n.endsWith('.pel')).sort()) {
    it(`for the example ${name}`, () =>
      sameScreenAsConsole(examples, name, answers[name] ?? [], () => chooseExample(name)));
  }

  // Programs in plain ASCII that write the bytes that try the display and
  // type the keys that try the line editor; each opens from a shared link, as
  // program.pel.
  const programs = [
    {name: 'a character split over the right edge, and one of ambiguous width',
     text: '#1A![a"x"A@#1+A!A@#80<a]#130\\#177\\;#129\\#155\\"|";}'},
    {name: 'tabs, backspaces, control bytes and a bell',
     text: '"a"#9\\"b"#8\\"c"#1\\#27\\#7\\"d";"\tz";}'},
    {name: 'rows that scroll off into the scrollback, in order',
     text: '#1A![aA@.;A@#1+A!A@#41<a]}'},
    {name: 'a line that fills the bottom row and the wrap it defers',
     text: '#1A![a;A@#1+A!A@#24<a]#1B![b"y"B@#1+B!B@#81<b]"z";}'},
    {name: 'the line editor’s keys at a number input',
     text: '?.;?.;}',
     keys: ['1', '3', 'ArrowLeft', '2', 'End', '4', 'Home', 'Delete', 'Enter',
            '9', 'Tab', '8', 'Backspace', 'Backspace', '7', 'Enter']},
    {name: 'Japanese typed at a number input, and Backspace taking its second byte',
     text: '?.;?.;}', keys: ['ペリス', 'Enter', 'ペ', 'Backspace', 'Enter']},
  ];
  for (const {name, text, keys = []} of programs) {
    it(`for ${name}`, async () => {
      const folder = mkdtempSync(join(tmpdir(), 'pellith-page-'));
      try {
        writeFileSync(join(folder, 'program.pel'), text);
        await sameScreenAsConsole(folder, 'program.pel', keys, () => openLink(text));
      } finally {
        rmSync(folder, {recursive: true, force: true});
      }
    });
  }
});

describe('at the keyboard', () => {
  it('answers a number input typed when the program asks, and the output goes on on its row', async () => {
    await openLink('?"x2="#2*.}');
    await run();
    await stateIs(page, 'Waiting for your answer');
    await waitForRow(page, 3, '?');
    assert.deepEqual((await readScreen(page)).cursor, [3, 3]);  // "? " and the cursor after it
    await page.keyboard.type('21');
    await waitForRow(page, 3, '? 21');
    await page.keyboard.press('Enter');
    await waitForClosingPrompt(page);
    const screen = await readScreen(page);
    assert.deepEqual(screen.rows.slice(0, 6), ['', '?program.pel', '? 21x2=42', kPressAnyKey, '', '']);
    assert.deepEqual(screen.cursor, [5, 1]);
    await endWithAKey();
  });

  it('sounds and shows the bell', async () => {
    await openLink('"a"#7\\"b"}');
    await run();
    await page.waitForSelector('#screen.bell');
    await waitForClosingPrompt(page);
    await endWithAKey();
  });
});

describe('Stop', () => {
  // How long the page may take to answer while a program runs: far longer
  // than it ever needs, far shorter than a frozen page.
  const kResponsiveMs = 2000;

  async function answersQuickly() {
    const started = Date.now();
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(resolve)));
    return Date.now() - started < kResponsiveMs;
  }

  for (const [what, text, shows] of [
    ['an endless loop', '"looping"[a#1a]', 'looping'],
    ['a program that writes for ever', '[a"endless "#1a]', 'endless endless endless'],
  ]) {
    it(`ends ${what} at once, and the page stays responsive`, async () => {
      await openLink(text);
      await run();
      await page.waitForFunction((t) => {
        const buffer = window.pellithTerminal.buffer.active;
        return buffer.getLine(buffer.baseY + 2).translateToString(true).startsWith(t);
      }, {}, shows);
      assert.ok(await answersQuickly(), 'the page is slow to answer while the program runs');
      await page.click('#stop');
      await stateIs(page, 'Stopped');
      assert.ok(await answersQuickly());
      // The next run starts afresh.
      await openLink('"again";}');
      await run();
      await waitForClosingPrompt(page);
      assert.deepEqual((await readScreen(page)).rows.slice(0, 3), ['', '?program.pel', 'again']);
      await endWithAKey();
    });
  }

  it('is what Ctrl+C on the screen does, as on the console', async () => {
    await openLink('[a#1a]');
    await run();
    await page.keyboard.down('Control');
    await page.keyboard.press('c');
    await page.keyboard.up('Control');
    await stateIs(page, 'Stopped');
  });
});

describe('shared links', () => {
  it('open the program they hold, which runs as it was written', async () => {
    const text = '(こんにちは) "ペリス";#1A![aA@.;A@#1+A!A@#4<a]}';
    await openLink('"another";}');
    await openLink(text);  // a new fragment in the same page
    assert.equal(await editorText(), text);
    assert.equal(page.url(), linkFor(text, new URL(browser.url)));  // the address keeps it
    await run();
    await waitForClosingPrompt(page);
    assert.deepEqual((await readScreen(page)).rows.slice(0, 7),
                     ['', '?program.pel', 'ペリス', '1', '2', '3', '']);
    await endWithAKey();
  });

  it('made by Share hold the editor’s text', async () => {
    await chooseExample('greeting.pel');
    const text = await editorText();
    await page.click('#share');
    const link = await page.$eval('#link', (e) => e.value);
    assert.equal(link, linkFor(text, new URL(browser.url)));
    await page.goto('about:blank');
    await loadPage(page, link);  // a page of its own, not only a new fragment
    assert.equal(await editorText(), text);
  });

  it('keep program text as text: no markup of it reaches the page', async () => {
    const text = '"<img src=x onerror=document.title=1>"<b>bold</b>;}';
    await openLink(text);
    assert.equal(await editorText(), text);
    await run();
    await waitForClosingPrompt(page);
    assert.equal((await readScreen(page)).rows[2], '<img src=x onerror=document.title=1>');
    assert.equal(await page.$$eval('img, b', (found) => found.length), 0);
    assert.notEqual(await page.title(), '1');
    await endWithAKey();
  });
});

describe('the page itself', () => {
  it('shows a program that cannot be written in code page 932, and does not run it', async () => {
    await openLink('"ok";\n"😀";}');
    const state = await page.$eval('#state', (e) => e.textContent);
    await page.click('#run');
    await page.waitForFunction(() => document.getElementById('message').textContent.startsWith(
      'Line 2, column 2: “😀” has no code page 932 form'));
    assert.equal(await page.$eval('#state', (e) => e.textContent), state);
    assert.equal(await (await inEditor('.cm-lintRange-error')).evaluate((e) => e.textContent), '😀');
    assert.deepEqual(await page.evaluate(() => {
      const {from, to} = window.pellithEditor.view.state.selection.main;
      return [from, to];
    }), [7, 9]);
  });
});

// The debugger's memory pane as [address, value] pairs.
function memoryOf() {
  return page.$$eval('#memory tr', (rows) => rows.filter((r) => r.cells[0].textContent !== '')
    .map((r) => [Number(r.cells[0].textContent), Number(r.cells[1].textContent.split(' ')[0])]));
}

describe('the debugger', () => {
  const stackOf = () => page.$$eval('#stack tr', (rows) => rows.map((r) => Number(r.cells[1].textContent.split(' ')[0])));
  const marked = () => page.evaluate(() => window.pellithEditor.marked);
  const position = () => page.$eval('#position', (p) => p.textContent);

  async function debug(text) {
    await openLink(text);
    await page.waitForSelector('#debug:not([disabled])');
    await page.click('#debug');
    await page.waitForSelector('#step:not([disabled])');
  }

  async function command(name) {
    await page.click(`#${name}`);
    await page.waitForFunction(() => !document.getElementById('step').disabled ||
      document.getElementById('position').textContent.startsWith('The program has'));
  }

  it('steps one command at a time and shows the stack, the memory and the next command', async () => {
    await debug('"Hi";#12A!B@}');
    assert.equal(await marked(), '"Hi"');  // a string is one step
    assert.deepEqual(await stackOf(), [0, 0, 0, 0, 0, 0]);
    const expected = [
      // after the step: the next command marked, the stack, the memory
      [';', [0, 0, 0, 0, 0, 0], []],
      ['#', [0, 0, 0, 0, 0, 0], []],
      ['1', [0, 0, 0, 0, 0, 0], []],
      ['2', [1, 0, 0, 0, 0, 0], []],
      ['A', [12, 0, 0, 0, 0, 0], []],
      ['!', [0, 12, 0, 0, 0, 0], []],
      ['B', [0, 0, 0, 0, 0, 0], [[0, 12]]],
      ['@', [1, 0, 0, 0, 0, 0], [[0, 12]]],
      ['}', [0, 0, 0, 0, 0, 0], [[0, 12]]],
    ];
    for (const [next, stack, memory] of expected) {
      await command('step');
      assert.deepEqual([await marked(), await stackOf(), await memoryOf()], [next, stack, memory]);
    }
    assert.deepEqual((await readScreen(page)).rows.slice(0, 4), ['', '?program.pel', 'Hi', '']);
    await command('step');
    assert.match(await position(), /ended at "}"/);
    await waitForClosingPrompt(page);
    await endWithAKey();
  });

  it('continues to a breakpoint on a label, each time the run reaches it', async () => {
    await debug('#1A![aA@.;A@#1+A!A@#4<a]}');
    await page.click('#breakpoints input[value="97"]');  // [a
    for (const count of [1, 2, 3]) {
      await command('continue');
      assert.match(await position(), /\(breakpoint\)/);
      assert.equal(await marked(), 'A');  // the first command after "[a"
      assert.deepEqual(await memoryOf(), [[0, count]]);
    }
    const screen = await readScreen(page);
    assert.deepEqual(screen.rows.slice(2, 5), ['1', '2', '']);  // the output so far
    await command('continue');  // 3 is written, 4 < 4 takes no jump, "}"
    assert.match(await position(), /ended at "}"/);
    await waitForClosingPrompt(page);
    await endWithAKey();
  });

  it('takes a number typed at the screen within a step, and pauses an endless Continue', async () => {
    await debug('?[a#1a]');
    assert.equal(await marked(), '?');
    await page.click('#step');
    await stateIs(page, 'Waiting for your answer');
    await page.keyboard.type('42');
    await page.keyboard.press('Enter');
    await page.waitForSelector('#step:not([disabled])');
    assert.deepEqual((await stackOf()).slice(0, 2), [42, 0]);
    await page.click('#continue');
    await page.waitForSelector('#pause:not([disabled])');
    await page.click('#pause');
    await page.waitForSelector('#step:not([disabled])');
    assert.match(await position(), /\(paused\)/);
    await page.click('#stop');
    await stateIs(page, 'Stopped');
  });
});

// Clicks Save and takes the file the page hands to the browser: its name and
// bytes, as the link to the download holds them.
async function saved() {
  await page.evaluate(() => {
    window.savedFile = new Promise((resolve) => {
      const createObjectURL = URL.createObjectURL;
      URL.createObjectURL = (blob) => {
        URL.createObjectURL = createObjectURL;
        HTMLAnchorElement.prototype.click = function () {
          blob.arrayBuffer().then((b) => resolve({name: this.download, bytes: [...new Uint8Array(b)]}));
        };
        return createObjectURL(blob);
      };
    });
  });
  await page.click('#save');
  return page.evaluate(() => window.savedFile);
}

describe('files', () => {
  // Every byte value, each followed by a blank (so that a lead byte stands
  // alone), a CR alone, a CR before LF, a pair of the NEC selection whose
  // character iconv writes with other bytes, and Japanese.
  const everyByte = Buffer.from([
    ...Array.from({length: 256}, (_, b) => [b, 0x20]).flat(), 0x0d, 0x41, 0x0d, 0x0a,
    0xed, 0x40, 0x0a, 0x83, 0x79, 0x83, 0x8a, 0x83, 0x58, 0x0a]);
  // Lines ending in CR LF, one with a CR inside it.
  const crlfLines = Buffer.from('"\x83\x79\x83\x8a\x83\x58";\r\n"a\rb";}\r\n', 'latin1');

  for (const [name, bytes, shown] of [['every-byte.pel', everyByte, 'ペリス'],
                                      ['crlf.pel', crlfLines, '"ペリス";\n"a\uf70db";}\n']]) {
    it(`are opened and saved again with every byte as it was (${name})`, async () => {
      const folder = mkdtempSync(join(tmpdir(), 'pellith-files-'));
      try {
        writeFileSync(join(folder, name), bytes);
        await openPage();
        const input = await page.$('#open');
        await input.uploadFile(join(folder, name));
        await page.waitForFunction((n) => document.getElementById('file-name').value === n, {}, name);
        assert.ok((await editorText()).includes(shown));
        assert.deepEqual(await saved(), {name, bytes: [...bytes]});
      } finally {
        rmSync(folder, {recursive: true, force: true});
      }
    });
  }
});

describe('a file whose name the prompt would take otherwise', () => {
  for (const name of ['#esc', 'a,b.pel']) {
    it(`runs as program.pel (${name})`, async () => {
      const folder = mkdtempSync(join(tmpdir(), 'pellith-files-'));
      try {
        writeFileSync(join(folder, name), '"ran";}');
        await openPage();
        await (await page.$('#open')).uploadFile(join(folder, name));
        await page.waitForFunction((n) => document.getElementById('file-name').value === n, {}, name);
        await run();
        await waitForClosingPrompt(page);
        assert.deepEqual((await readScreen(page)).rows.slice(0, 3), ['', '?program.pel', 'ran']);
        await endWithAKey();
      } finally {
        rmSync(folder, {recursive: true, force: true});
      }
    });
  }
});

// ---- the page as people use it ---------------------------------------------

// Where an element is on the screen, or null when it is not shown.
function boxOf(selector) {
  return page.evaluate((sel) => {
    const element = document.querySelector(sel);
    if (!element || !element.getClientRects().length) return null;
    const r = element.getBoundingClientRect();
    return {left: r.left, right: r.right, top: r.top, bottom: r.bottom};
  }, selector);
}

describe('on a phone, a tablet and a desktop', () => {
  after(async () => {
    await page.setViewport(kDesktop);
  });

  // The controls of each pane: those of the bar above it, and its own.
  const kControls = ['#run', '#debug', '#stop', '#examples', 'label.button', '#save', '#share'];
  for (const [name, width, height] of [['a phone', 390, 844], ['a tablet', 768, 1024],
                                       ['a desktop', kDesktop.width, kDesktop.height]]) {
    it(`lays the page out in ${width} x ${height} (${name}): no sideways scroll, every control in reach`, async () => {
      await page.setViewport({width, height});
      await openLink('#1A![aA@.;A@#1+A!A@#4<a]}');
      const noSidewaysScroll = () => page.evaluate(() =>
        document.documentElement.scrollWidth <= document.documentElement.clientWidth);
      assert.ok(await noSidewaysScroll(), 'the page scrolls sideways');
      for (const control of kControls) {
        const box = await boxOf(control);
        assert.ok(box && box.left >= 0 && box.right <= width && box.top >= 0 && box.bottom <= height,
                  `${control} is not on the screen: ${JSON.stringify(box)}`);
      }
      // Debugging: the console shows its 80 columns within the width, and
      // the debugger's buttons are on the screen with it.
      await page.click('#debug');
      await page.waitForSelector('#step:not([disabled])');
      assert.ok(await noSidewaysScroll(), 'the page scrolls sideways while debugging');
      const screen = await boxOf('#screen .xterm-screen');
      assert.ok(screen && screen.left >= 0 && screen.right <= width && screen.top < height,
                `the console is not within the screen: ${JSON.stringify(screen)}`);
      for (const control of ['#step', '#continue', '#pause', '#stop']) {
        const box = await boxOf(control);
        assert.ok(box && box.right <= width && box.bottom <= height, `${control} is out of reach: ${JSON.stringify(box)}`);
      }
      // Scrolled to the bottom of the page, the run controls are still there.
      await page.evaluate(() => window.scrollTo(0, document.documentElement.scrollHeight));
      const stop = await boxOf('#stop');
      assert.ok(stop && stop.top >= 0 && stop.bottom <= height, 'Stop scrolled away');
      await page.click('#stop');
      await stateIs(page, 'Stopped');
    });
  }

  it('shows one pane at a time on a phone, chosen by tabs, and a run shows the console', async () => {
    await page.setViewport({width: 390, height: 844});
    await page.goto('about:blank');
    await openLink('"on the phone";}');
    assert.ok(await boxOf('#editor') && !(await boxOf('#screen')));
    await run();
    await waitForClosingPrompt(page);
    assert.ok(await boxOf('#screen') && !(await boxOf('#editor')), 'the run did not show the console');
    assert.equal((await readScreen(page)).rows[2], 'on the phone');
    await page.click('#tabs [data-pane="source"]');
    assert.ok(await boxOf('#editor'));
    await page.click('#tabs [data-pane="help"]');
    assert.ok(await boxOf('#help') && !(await boxOf('#editor')));
  });
});

describe('after a run, at the closing prompt', () => {
  it('Run, Debug and Ctrl+Enter end the wait for the closing key and start afresh', async () => {
    await openLink('"first";}');
    await run();
    await waitForClosingPrompt(page);
    await stateIs(page, 'The program has ended: press a key on the screen to close it, or Run again');
    // The text may change meanwhile; each new run shows what it runs now.
    await typeInEditor('"second";}');
    await page.click('#run');  // no key pressed on the screen
    await waitForRow(page, 3, 'second');
    await waitForClosingPrompt(page);
    await stateIs(page, 'The program has ended');
    await typeInEditor('"third";}');
    await page.keyboard.down('Control');
    await page.keyboard.press('Enter');
    await page.keyboard.up('Control');
    await waitForRow(page, 3, 'third');
    await waitForClosingPrompt(page);
    await page.click('#debug');
    await page.waitForSelector('#step:not([disabled])');
    assert.equal(await page.evaluate(() => window.pellithEditor.marked), '"third"');
    await page.click('#stop');
    await stateIs(page, 'Stopped');
  });

  it('says what a run waits for: an answer, or the closing key', async () => {
    await openLink('?.}');
    await run();
    await stateIs(page, 'Waiting for your answer: type it on the screen and press Enter');
    assert.ok(await page.$('#run[disabled]'), 'Run is offered while the program asks');
    await page.keyboard.type('7');
    await page.keyboard.press('Enter');
    await stateIs(page, 'The program has ended: press a key on the screen to close it, or Run again');
    await endWithAKey();
  });
});

describe('the text', () => {
  // A page of the same site with no program in its address.
  async function reload() {
    await page.goto('about:blank');
    await openPage();
  }

  it('is kept across a reload, and a shared link wins with a way back to it', async () => {
    await openPage();
    await typeInEditor('"mine";}');
    await reload();
    assert.equal(await editorText(), '"mine";}');
    await openLink('"shared";}');
    await page.waitForFunction(() => document.getElementById('message-text').textContent
      .startsWith('This program came with the link'));
    await page.click('#message-action');  // Back to your own text
    await editorHolds('"mine";}');
    assert.equal(new URL(page.url()).hash, '');
    await reload();
    assert.equal(await editorText(), '"mine";}');
  });

  it('that an example replaces can be brought back', async () => {
    await openPage();
    await typeInEditor('"my work";}');
    await chooseExample('count.pel');
    assert.notEqual(await editorText(), '"my work";}');
    await page.waitForFunction(() => document.getElementById('message-text').textContent
      .startsWith('count.pel replaced the text you had edited'));
    assert.equal(await page.$eval('#message-action', (b) => b.textContent), 'Undo');
    await page.click('#message-action');
    await editorHolds('"my work";}');
    assert.equal(await page.$eval('#file-name', (e) => e.value), 'program.pel');
    // Undo in the editor takes the example back as well.
    await chooseExample('hello.pel');
    await page.click('#editor >>> .cm-content');
    await page.keyboard.down('Control');
    await page.keyboard.press('z');
    await page.keyboard.up('Control');
    await editorHolds('"my work";}');
  });

  it('and the address and link field stay in step: a change after Share clears them', async () => {
    await openPage();
    await typeInEditor('"v1";}');
    await page.click('#share');
    assert.ok(new URL(page.url()).hash.startsWith('#program='));
    assert.ok(await boxOf('#link'));
    await page.click('#editor >>> .cm-content');
    await page.keyboard.type(' ');
    await page.waitForFunction(() => window.location.hash === '');
    assert.equal(await boxOf('#link'), null);
    await page.goto('about:blank');
    await openPage();
    assert.match(await editorText(), /^ ?"v1";} ?$/);
  });

  for (const [what, hash] of [['not base64url', '#program=!!!notbase64'],
                              ['bytes that are not UTF-8', '#program=_-8']]) {
    it(`from a damaged link (${what}) gets a message, and one's own text stays`, async () => {
      await openPage();
      await typeInEditor('"kept";}');
      await page.goto('about:blank');
      await openPage(hash);
      await page.waitForFunction(() => document.getElementById('message-text').textContent
        .startsWith('The link’s program is damaged'));
      assert.equal(await editorText(), '"kept";}');
    });
  }
});

// The pieces of the editor's text as it colours them: [class, text] for
// each mark the core's reading put there, innermost last.
function coloured() {
  return page.evaluate(() => {
    const root = document.getElementById('editor').shadowRoot;
    return [...root.querySelectorAll('[class*="pl-"]')].map((e) =>
      [[...e.classList].find((c) => c.startsWith('pl-')).slice(3), e.textContent]);
  });
}

// Waits for an element in the editor, which lives in a shadow root (where
// puppeteer's waitForSelector sees no changes), and returns it.
async function inEditor(selector) {
  const found = await page.waitForFunction((sel) =>
    document.getElementById('editor').shadowRoot.querySelector(sel), {polling: 50}, selector);
  return found.asElement();
}

// Moves the mouse over the first element the selector finds and returns the
// text of the tooltip that comes.
async function hoverText(selector, tooltip = '.cm-tooltip-hover') {
  const element = await inEditor(selector);
  await page.mouse.move(0, 0);
  await element.hover();
  return (await inEditor(tooltip)).evaluate((e) => e.textContent);
}

describe('the editor', () => {
  it('has line numbers, types a tab, undoes, and searches', async () => {
    await openLink('"a"\n"b"');
    assert.deepEqual(await page.$$eval('#editor >>> .cm-lineNumbers .cm-gutterElement',
      (e) => e.filter((n) => n.style.visibility !== 'hidden').map((n) => n.textContent)), ['1', '2']);
    await typeInEditor('x');
    await page.keyboard.press('Tab');
    await page.keyboard.type('y');
    await editorHolds('x\ty');  // the tab is in the text; the focus stayed
    await page.keyboard.down('Control');
    await page.keyboard.press('z');
    await page.keyboard.up('Control');
    await page.waitForFunction(() => window.pellithEditor.text !== 'x\ty');
    await page.keyboard.down('Control');
    await page.keyboard.press('f');
    await page.keyboard.up('Control');
    await inEditor('.cm-search input[name="search"]');
    await page.keyboard.press('Escape');
    // Esc, then Tab: the focus leaves the editor.
    await page.click('#editor >>> .cm-content');
    await page.keyboard.press('Escape');
    await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.getElementById('editor').shadowRoot.activeElement), null);
  });

  it('colours the text as the interpreter reads it', async () => {
    // A string and a comment over line ends, a label and a constant jump to
    // it, digits that extend a value, a label first defined in a comment,
    // and Japanese, two bytes a character, before the pieces of a line.
    await openLink('"a;\nb"#1x] (see [y\n) a1 [x #1y]\n"ペリス"A@.');
    await readingShown();
    assert.deepEqual(await coloured(), [
      ['string', '"a;'], ['string', 'b"'],   // one string, a mark a line
      ['number', '#1'], ['label-name', 'x'], ['jump', ']'],
      ['comment', '(see [y'], ['label-in-text', '[y'], ['comment', ')'],
      ['letter', 'a'], ['extends', '1'], ['label', '[x'],
      ['number', '#1'], ['label-name', 'y'], ['jump', ']'],
      ['string', '"ペリス"'], ['address', 'A'], ['memory', '@'], ['output', '.'],
    ]);
  });

  it('shows the checker’s warnings as you type, with their notes, and what a command does', async () => {
    await openPage();
    await typeInEditor('"start";#1z]"after";}');
    await inEditor('.cm-lint-marker-warning');  // the gutter's mark
    const warning = await hoverText('.cm-lintRange-warning', '.cm-tooltip-lint');
    assert.match(warning, /jump to label 'z', but no '\[z' defines it: when the jump is taken the program ends here.* \[-Wmissing-label\]/);
    assert.equal(await page.$eval('#warnings', (e) => e.textContent), '1 warning');
    // A warning with a note at another place.
    await typeInEditor('(see [z)#1z][z');
    await readingShown();
    const noted = await hoverText('.cm-lintRange-warning', '.cm-tooltip-lint');
    assert.match(noted, /every jump to label 'z' lands here, inside a comment/);
    assert.match(noted, /note \(line 1\): jumps to 'z' do not reach this '\[z'/);
    // A warning that knows its fix mends the text with it.
    await typeInEditor('A@1-.}');
    await readingShown();
    assert.match(await hoverText('.cm-lintRange-warning', '.cm-tooltip-lint'),
                 /'1' extends the value that '@' fetched.*\[-Wextended-number\]/);
    await (await inEditor('.cm-tooltip-lint .cm-diagnosticAction')).click();
    await editorHolds('A@#1-.}');
    // Fixed, the warnings go.
    await typeInEditor('#1#2+.}');
    await readingShown();
    assert.equal(await page.$('#editor >>> .cm-lintRange-warning'), null);
    assert.equal(await page.$eval('#warnings', (e) => e.textContent), '');
    const words = await hoverText('.pl-operator');
    assert.equal(words, "'+': S1 + S0 (modulo 65536) replaces S1 and S0 (the stack moves up one).");
  });
});

describe('the reference', () => {
  // The Byte column of the command table in docs/language.md.
  const commandBytes = () => {
    const guide = readFileSync(join(docs, 'language.md'), 'utf8');
    const table = guide.split('\n| Byte |')[1].split('\n\n')[0];
    return table.split('\n').filter((l) => l.startsWith('| `'))
      .map((l) => l.split(/(?<!\\)\|/)[1].trim().replace(/`/g, '').replace(/\\\|/g, '|'));
  };

  it('holds the command table and the dialogue’s rules from the guide, the keys, and links to the guide', async () => {
    await openPage();
    assert.equal(await boxOf('#help'), null);
    await page.click('#help-button');
    assert.ok(await boxOf('#help'));
    const bytes = await page.$$eval('#help table', (tables) => {
      const commands = tables.find((t) => t.querySelector('th')?.textContent === 'Byte');
      return [...commands.tBodies[0].rows].map((r) => r.cells[0].textContent);
    });
    assert.deepEqual(bytes, commandBytes());
    const text = await page.$eval('#help', (e) => e.textContent);
    for (const rule of ['#ver', '#esc', 'FILE NOT FOUND', kPressAnyKey, 'F10', 'F8', 'Shift+F5',
                        'Ctrl+Shift+Enter'])
      assert.ok(text.replace(/\s+/g, ' ').includes(rule), `the reference does not say ${rule}`);
    await Promise.all([page.waitForNavigation(), page.click('#help a[href="guide.html"]')]);
    assert.equal(await page.$eval('h1', (h) => h.textContent), 'The Pellith language');
    assert.ok(await page.$('#finding-mistakes'));
  });
});

describe('smaller things', () => {
  it('runs a program typed from scratch as program.pel, or under the name given it', async () => {
    await openPage();
    for (const clear of [true, false]) {  // emptied first, or all of it typed over at once
      await chooseExample('fizzbuzz.pel');
      await page.click('#editor >>> .cm-content');
      await page.keyboard.down('Control');
      await page.keyboard.press('a');
      await page.keyboard.up('Control');
      if (clear) await page.keyboard.press('Backspace');
      await page.keyboard.type('"new";}');
      await editorHolds('"new";}');
      await run();
      await waitForClosingPrompt(page);
      assert.equal((await readScreen(page)).rows[1], '?program.pel');
      await endWithAKey();
    }
    const field = await page.$('#file-name');
    await field.click({count: 3});
    await field.type('mine.pel');
    await page.keyboard.press('Enter');
    await run();
    await waitForClosingPrompt(page);
    assert.equal((await readScreen(page)).rows[1], '?mine.pel');
    await endWithAKey();
  });

  it('says that an empty program is empty, and does not run it', async () => {
    await openPage();
    await typeInEditor('');
    await page.click('#run');
    await page.waitForFunction(() => document.getElementById('message-text').textContent
      .startsWith('The program is empty'));
    assert.ok(await page.$('#stop[disabled]'));
    assert.equal(await page.$eval('#state', (e) => e.textContent), 'Ready');
  });

  it('leaves nothing marked after Stop in the debugger', async () => {
    await openLink('#1A!B@}');
    await page.click('#debug');
    await page.waitForSelector('#step:not([disabled])');
    assert.equal(await page.evaluate(() => window.pellithEditor.marked), '#');
    await page.click('#stop');
    await stateIs(page, 'Stopped');
    assert.equal(await page.evaluate(() => window.pellithEditor.marked), null);
    assert.equal(await page.$eval('#position', (e) => e.textContent), 'Stopped.');
  });

  it('has keys for Debug, Step, Continue and Stop, as developer tools have them', async () => {
    await openLink('#1A![aA@.;A@#1+A!A@#3<a]}');
    await page.click('#editor >>> .cm-content');
    await page.keyboard.down('Control');
    await page.keyboard.down('Shift');
    await page.keyboard.press('Enter');
    await page.keyboard.up('Shift');
    await page.keyboard.up('Control');
    await page.waitForSelector('#step:not([disabled])');
    await page.keyboard.press('F10');
    await page.waitForFunction(() => window.pellithEditor.marked === '1');
    await page.click('#breakpoints input[value="97"]');
    await page.keyboard.press('F8');  // to [a
    await page.waitForFunction(() => document.getElementById('position').textContent.endsWith('(breakpoint)'));
    await page.keyboard.down('Shift');
    await page.keyboard.press('F5');
    await page.keyboard.up('Shift');
    await stateIs(page, 'Stopped');
  });
});

// One request of the site, as a browser would make it: {status, headers, body}.
function fetchFromSite(path, headers = {}) {
  return new Promise((resolve, reject) => {
    const url = new URL(path, browser.url);
    request(url, {headers}, (response) => {
      const chunks = [];
      response.on('data', (c) => chunks.push(c));
      response.on('end', () => resolve({status: response.statusCode, headers: response.headers,
                                        body: Buffer.concat(chunks)}));
    }).on('error', reject).end();
  });
}

describe('serving', () => {
  // Every test so far loaded the page afresh, most of them ran programs: the
  // browser asked for each file of the cores once in all, and for none of
  // them again, within a page or across pages.
  it('fetches the core once, however many runs and pages', async () => {
    await page.goto('about:blank');
    await openLink('"one";}');
    for (let i = 0; i < 3; ++i) {
      await run();
      await waitForClosingPrompt(page);
      await endWithAKey();
    }
    const paths = browser.server.served.filter((r) => /^\/pellith/.test(r.path)).map((r) => r.path);
    assert.equal(new Set(paths).size, paths.length, `a core file came more than once: ${paths}`);
    assert.ok(paths.some((p) => p.endsWith('.wasm')) && paths.some((p) => p.endsWith('.js')));
  });

  it('sends ETags, answers 304 to a tag it sent, compresses, and lets hashed files be kept', async () => {
    const page1 = await fetchFromSite('/');
    assert.equal(page1.status, 200);
    assert.equal(page1.headers['cache-control'], 'no-cache');
    assert.ok(page1.headers.etag);
    const again = await fetchFromSite('/', {'If-None-Match': page1.headers.etag});
    assert.equal(again.status, 304);
    assert.equal(again.body.length, 0);
    const core = readdirSync(site).find((n) => /^pellith\.[0-9a-f]{12}\.wasm$/.test(n));
    assert.ok(core, 'the core has no hashed name');
    for (const encoding of ['br', 'gzip']) {
      const packed = await fetchFromSite(`/${core}`, {'Accept-Encoding': encoding});
      assert.equal(packed.headers['content-encoding'], encoding);
      assert.match(packed.headers['cache-control'], /max-age=31536000, immutable/);
      assert.ok(packed.body.length < readFileSync(join(site, core)).length / 2);
    }
    const plain = await fetchFromSite(`/${core}`);
    assert.equal(plain.headers['content-encoding'], undefined);
    assert.deepEqual(plain.body, readFileSync(join(site, core)));
  });
});

// The pictures of the README: the editor with a warning and its tooltip
// beside the run's screen, and the page on a phone.
describe('pictures of the page', () => {
  it('for the README', async () => {
    await openLink('(Count to 3, then say so.)\n#1A!\n[a A@. ;\n  A@#1+A!\n  A@#4< b]\n"done";\n');
    await run();
    await waitForClosingPrompt(page);
    const warning = await hoverText('.cm-lintRange-warning', '.cm-tooltip-lint');
    assert.match(warning, /jump to label 'b', but no '\[b' defines it/);
    if (screenshots) await (await page.$('main')).screenshot({path: join(screenshots, 'playground.png')});
    await endWithAKey();
    await page.setViewport({width: 390, height: 844});
    try {
      await chooseExample('fizzbuzz.pel');
      await run();
      await waitForClosingPrompt(page);
      if (screenshots) await page.screenshot({path: join(screenshots, 'playground-phone.png')});
      await endWithAKey();
    } finally {
      await page.setViewport(kDesktop);
    }
  });
});

describe('through all of the above', () => {
  it('the page logged no error, none from its Content-Security-Policy either', () => {
    // Firefox reports this when Stop ends a worker while its core runs under
    // JavaScript Promise Integration: the engine ends the wasm stack with an
    // exception that has no value. Nothing on the page threw it.
    const firefoxStop = (e) => which === 'firefox' && e === 'uncaught exception: undefined';
    assert.deepEqual(browser.errors.filter((e) => !firefoxStop(e)), []);
  });
});
