// A headless browser with the playground loaded, for the browser tests and the
// benchmark: Chromium (Debian's /usr/bin/chromium, or PELLITH_CHROMIUM) over
// the DevTools protocol, or Firefox (Debian's /usr/bin/firefox-esr, or
// PELLITH_FIREFOX) over WebDriver BiDi.
import {mkdtempSync, rmSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import puppeteer from 'puppeteer-core';
import {serve} from '../serve.mjs';

export const kTimeoutMs = 15000;
export const kPressAnyKey = '何かキーを押してください';
export const kDesktop = {width: 1360, height: 760};

function launchChromium() {
  const profile = mkdtempSync(join(tmpdir(), 'pellith-chromium-'));
  const args = [
    '--headless=new',
    '--disable-gpu',
    '--no-first-run',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
    `--user-data-dir=${profile}`,
  ];
  if (process.getuid?.() === 0) args.push('--no-sandbox');  // Chromium will not start as root without it
  const browser = puppeteer.launch({
    executablePath: process.env.PELLITH_CHROMIUM || '/usr/bin/chromium',
    headless: true,
    // Over a pipe, so that Chromium ends with this process however it ends.
    pipe: true,
    args,
    timeout: kTimeoutMs,
  });
  return {browser, profile};
}

function launchFirefox() {
  const browser = puppeteer.launch({
    browser: 'firefox',
    protocol: 'webDriverBiDi',
    executablePath: process.env.PELLITH_FIREFOX || '/usr/bin/firefox-esr',
    headless: true,
    timeout: kTimeoutMs,
    extraPrefsFirefox: {
      // No updates, reports or first-run pages from a browser under test.
      'app.update.enabled': false,
      'datareporting.policy.dataSubmissionEnabled': false,
      'browser.shell.checkDefaultBrowser': false,
    },
  });
  return {browser, profile: null};
}

// Serves `site` on a free port and opens the page in a fresh browser:
// `which` is 'chromium' or 'firefox'.
export async function openPlayground(site, which = 'chromium') {
  const server = await serve(site, 0);
  const launched = which === 'firefox' ? launchFirefox() : launchChromium();
  const browser = await launched.browser;
  const page = await browser.newPage();
  page.setDefaultTimeout(kTimeoutMs);
  await page.setViewport(kDesktop);
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  page.on('console', (message) => {
    if (message.type() === 'error') errors.push(message.text());
  });
  const url = `http://127.0.0.1:${server.address().port}/`;
  await loadPage(page, url);
  return {
    page,
    url,
    errors,
    server,
    which,
    async close() {
      await browser.close();
      server.close();
      if (launched.profile) rmSync(launched.profile, {recursive: true, force: true});
    },
  };
}

// Loads the playground at `url` and waits until it is ready to run programs.
export async function loadPage(page, url) {
  await page.goto(url);
  await page.waitForSelector('body[data-ready]');
}

// Waits until the run has ended at the closing prompt: the prompt on the row
// above the cursor, the cursor at the start of its row. `options` are
// waitForFunction's (polling, timeout).
export function waitForClosingPrompt(page, options = {}) {
  return page.waitForFunction((prompt) => {
    const buffer = window.pellithTerminal.buffer.active;
    const above = buffer.getLine(buffer.baseY + buffer.cursorY - 1);
    return buffer.cursorX === 0 && above?.translateToString(true) === prompt;
  }, options, kPressAnyKey);
}

// The page's screen as the console tests read theirs: the 25 rows (without
// trailing blanks), the cursor (1-based) and the rows that scrolled off.
export function readScreen(page) {
  return page.evaluate(() => {
    const buffer = window.pellithTerminal.buffer.active;
    const line = (i) => buffer.getLine(i).translateToString(true).replace(/ +$/, '');
    const rows = [];
    for (let r = 0; r < 25; ++r) rows.push(line(buffer.baseY + r));
    const scrollback = [];
    for (let r = 0; r < buffer.baseY; ++r) scrollback.push(line(r));
    return {rows, cursor: [buffer.cursorY + 1, buffer.cursorX + 1], scrollback};
  });
}

export function stateIs(page, prefix) {
  return page.waitForFunction(
    (p) => document.getElementById('state').textContent.startsWith(p), {}, prefix);
}
