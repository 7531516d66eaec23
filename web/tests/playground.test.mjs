// The playground in headless Chromium: the page's screen against the
// console's (pellith in a pty, read by libvterm), typing at the line editor,
// Stop, the debugger, shared links, and program text that stays text.
//
// Environment: PELLITH_SITE (the built site), PELLITH_CONSOLE_SCREENS (the
// tool that prints the console's screens), PELLITH_EXAMPLES (examples/),
// PELLITH_SCREENSHOT (where to put the picture of the page for the README).
import {after, afterEach, before, describe, it} from 'node:test';
import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import {existsSync, mkdtempSync, readFileSync, readdirSync, rmSync, statSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {kPressAnyKey, loadPage, openPlayground, readScreen, stateIs, waitForClosingPrompt} from './browser.mjs';
import {linkFor} from '../page/share.js';

const site = process.env.PELLITH_SITE;
const consoleScreens = process.env.PELLITH_CONSOLE_SCREENS;
const examples = process.env.PELLITH_EXAMPLES;
assert.ok(site && consoleScreens && examples, 'PELLITH_SITE, PELLITH_CONSOLE_SCREENS and PELLITH_EXAMPLES must be set');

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

// Text that is not ASCII goes in as an input method gives it: composed
// first (its reading shown, nothing typed yet), then committed.
async function press(page, keys) {
  for (const k of keys) {
    if (kKeyBytes[k]) {
      await page.keyboard.press(k);
    } else if (/^[\x20-\x7e]+$/.test(k)) {
      await page.keyboard.type(k);
    } else {
      const session = await page.createCDPSession();
      await session.send('Input.imeSetComposition', {text: k, selectionStart: k.length, selectionEnd: k.length});
      await session.send('Input.insertText', {text: k});
      await session.detach();
    }
  }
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
  browser = await openPlayground(site);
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

async function openLink(text) {
  await openPage(new URL(linkFor(text, new URL(browser.url))).hash);
  await page.waitForFunction((t) => document.getElementById('editor').value === t, {}, text);
}

async function chooseExample(name) {
  await page.select('#examples', name);
  await page.waitForFunction((n) => document.getElementById('file-name').textContent === n, {}, name);
}

// Clicks Run and waits until the run has begun (the screen is fresh).
async function run() {
  await page.waitForSelector('#run:not([disabled])');
  await page.click('#run');
  await page.waitForSelector('#stop:not([disabled])');
}

// Any key ends the closing wait, and the process with it.
async function endWithAKey() {
  await stateIs(page, 'Waiting for a key');  // and the screen has the keyboard
  await page.keyboard.type('k');
  await stateIs(page, 'Ended');
}

// Both builds of the core, the one that sleeps through JavaScript Promise
// Integration and the one that sleeps with Asyncify, are held to the console.
for (const build of ['jspi', 'asyncify']) describe(`the screen shows what the console shows (${build})`, () => {
  before(async () => {
    core = build;
    await openPage();
  });
  after(() => {
    core = null;
  });

  // Opens the program, runs it with the keys typed ahead of its questions,
  // and compares the screen at the closing prompt with the console's.
  async function sameScreenAsConsole(folder, name, keys, open) {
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
    await stateIs(page, 'Waiting for a key');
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
    await openLink(text);
    assert.equal(await page.$eval('#editor', (e) => e.value), text);
    await run();
    await waitForClosingPrompt(page);
    assert.deepEqual((await readScreen(page)).rows.slice(0, 7),
                     ['', '?program.pel', 'ペリス', '1', '2', '3', '']);
    await endWithAKey();
  });

  it('made by Share hold the editor’s text', async () => {
    await chooseExample('greeting.pel');
    const text = await page.$eval('#editor', (e) => e.value);
    await page.click('#share');
    const link = await page.$eval('#link', (e) => e.value);
    assert.equal(link, linkFor(text, new URL(browser.url)));
    await page.goto('about:blank');
    await loadPage(page, link);  // a page of its own, not only a new fragment
    assert.equal(await page.$eval('#editor', (e) => e.value), text);
  });

  it('keep program text as text: no markup of it reaches the page', async () => {
    const text = '"<img src=x onerror=document.title=1>"<b>bold</b>;}';
    await openLink(text);
    assert.equal(await page.$eval('#editor', (e) => e.value), text);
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
    assert.deepEqual(await page.$eval('#editor', (e) => [e.selectionStart, e.selectionEnd]), [7, 9]);
  });
});

// The debugger's memory pane as [address, value] pairs.
function memoryOf() {
  return page.$$eval('#memory tr', (rows) => rows.filter((r) => r.cells[0].textContent !== '')
    .map((r) => [Number(r.cells[0].textContent), Number(r.cells[1].textContent.split(' ')[0])]));
}

describe('the debugger', () => {
  const stackOf = () => page.$$eval('#stack tr', (rows) => rows.map((r) => Number(r.cells[1].textContent.split(' ')[0])));
  const marked = () => page.$eval('#backdrop', (b) => b.querySelector('mark')?.textContent ?? null);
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
    await stateIs(page, 'Waiting for a key');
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

describe('a picture of the page', () => {
  it('debugging an example, for the README', async () => {
    await openPage();
    await chooseExample('fizzbuzz.pel');
    await page.click('#debug');
    await page.waitForSelector('#step:not([disabled])');
    await page.click('#breakpoints input[value="110"]');  // [n, after each number
    for (let n = 1; n <= 15; ++n) {
      await page.click('#continue');
      await page.waitForSelector('#step:not([disabled])');
    }
    const rows = (await readScreen(page)).rows;
    assert.deepEqual(rows.slice(2, 17), ['1', '2', 'Fizz', '4', 'Buzz', 'Fizz', '7', '8', 'Fizz',
                                         'Buzz', '11', 'Fizz', '13', '14', 'FizzBuzz']);
    assert.deepEqual((await memoryOf()).slice(0, 3), [[0, 15], [1, 3], [2, 5]]);  // A, B, C
    if (process.env.PELLITH_SCREENSHOT) {
      const main = await page.$('main');
      await main.screenshot({path: process.env.PELLITH_SCREENSHOT});
    }
    await page.click('#stop');
  });
});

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
        await page.waitForFunction((n) => document.getElementById('file-name').textContent === n, {}, name);
        assert.ok((await page.$eval('#editor', (e) => e.value)).includes(shown));
        const saved = join(folder, 'saved');
        const session = await page.browser().target().createCDPSession();
        await session.send('Browser.setDownloadBehavior', {behavior: 'allow', downloadPath: saved});
        await page.click('#save');
        const file = join(saved, name);
        for (const deadline = Date.now() + 10000; Date.now() < deadline;) {  // the download's end
          if (existsSync(file) && statSync(file).size === bytes.length) break;
          await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 20)));
        }
        assert.deepEqual(readFileSync(file), bytes);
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
        await page.waitForFunction((n) => document.getElementById('file-name').textContent === n, {}, name);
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

describe('through all of the above', () => {
  it('the page logged no error, none from its Content-Security-Policy either', () => {
    assert.deepEqual(browser.errors, []);
  });
});
