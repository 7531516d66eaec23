// The playground in headless Chromium: the page's screen against the
// console's (pellith in a pty, read by libvterm), typing at the line editor,
// Stop, the debugger, shared links, and program text that stays text.
//
// Environment: PELLITH_SITE (the built site), PELLITH_CONSOLE_SCREENS (the
// tool that prints the console's screens), PELLITH_EXAMPLES (examples/),
// PELLITH_SCREENSHOT (where to put the picture of the page for the README).
import {after, before, describe, it} from 'node:test';
import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import {mkdtempSync, rmSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {openPlayground, readScreen, stateIs} from './browser.mjs';
import {linkFor} from '../page/share.js';

const site = process.env.PELLITH_SITE;
const consoleScreens = process.env.PELLITH_CONSOLE_SCREENS;
const examples = process.env.PELLITH_EXAMPLES;
assert.ok(site && consoleScreens && examples, 'PELLITH_SITE, PELLITH_CONSOLE_SCREENS and PELLITH_EXAMPLES must be set');

const kPressAnyKey = '何かキーを押してください';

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

async function press(page, keys) {
  for (const k of keys) {
    if (kKeyBytes[k]) await page.keyboard.press(k);
    else if (/^[\x20-\x7e]+$/.test(k)) await page.keyboard.type(k);
    else await page.keyboard.sendCharacter(k);  // as an IME commits it
  }
}

// The console's screen for the program `name` in `folder`, with `keys` typed.
function consoleScreen(folder, name, keys) {
  const json = execFileSync(consoleScreens, [folder, name, keyBytes(keys)], {encoding: 'utf8'});
  return JSON.parse(json);
}

function waitForClosingPrompt(page) {
  return page.waitForFunction((prompt) => {
    const buffer = window.pellithTerminal.buffer.active;
    const above = buffer.getLine(buffer.baseY + buffer.cursorY - 1);
    return buffer.cursorX === 0 && above && above.translateToString(true) === prompt;
  }, {}, kPressAnyKey);
}

function waitForRow(page, row, text) {
  return page.waitForFunction((r, t) => {
    const buffer = window.pellithTerminal.buffer.active;
    return buffer.getLine(buffer.baseY + r - 1).translateToString(true) === t;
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

async function openLink(text) {
  await page.goto(linkFor(text, new URL(browser.url)));
  await page.waitForSelector('body[data-ready]');
}

async function chooseExample(name) {
  await page.select('#examples', name);
  await page.waitForFunction((n) => document.getElementById('file-name').textContent === n, {}, name);
}

async function run() {
  await page.waitForSelector('#run:not([disabled])');
  await page.click('#run');
  await stateIs(page, 'Running');
}

// Any key ends the closing wait, and the process with it.
async function endWithAKey() {
  await page.keyboard.type('k');
  await stateIs(page, 'Ended');
}

describe('the screen shows what the console shows', () => {
  // Every example, with the answers of guess.pel typed ahead of its questions.
  const answers = {'guess.pel': ['50', 'Enter', '25', 'Enter', '37', 'Enter']};
  const names = JSON.parse(execFileSync('ls', ['-1', examples], {encoding: 'utf8'}).split('\n')
    .filter((n) => n.endsWith('.pel')).map((n) => `"${n}"`).join(',').replace(/^/, '[').replace(/$/, ']'));
  for (const name of names) {
    it(`for the example ${name}`, async () => {
      const keys = answers[name] ?? [];
      const expected = consoleScreen(examples, name, keys);
      await chooseExample(name);
      await run();
      await press(page, keys);
      await waitForClosingPrompt(page);
      assert.deepEqual(await readScreen(page), expected);
      await endWithAKey();
    });
  }

  // Programs in plain ASCII that write the bytes that test the display; each
  // runs from a shared link, as program.pel.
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
        writeFileSync(join(folder, 'program.pel'), text.replace(/\t/g, '\t'));
        const expected = consoleScreen(folder, 'program.pel', keys);
        await openLink(text);
        await run();
        await press(page, keys);
        await waitForClosingPrompt(page);
        assert.deepEqual(await readScreen(page), expected);
        await endWithAKey();
      } finally {
        rmSync(folder, {recursive: true, force: true});
      }
    });
  }
});
