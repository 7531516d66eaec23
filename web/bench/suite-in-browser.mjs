// The benchmark suite's programs on the playground in headless Chromium,
// beside the console program: each reads its size R as its first answer;
// the page's time runs from the Enter after R to the closing prompt on the
// screen, pellith's is the whole process with redirected input and output.
// Rounds alternate pellith and the page (with each build of the core), and
// each page time is paired with the pellith time just before it.
//
// Usage: node web/bench/suite-in-browser.mjs SITE_DIR PELLITH SUITE_DIR [PROGRAM...]
// (BENCH_ROUNDS rounds, 5 by default; programs loop and sieve by default;
// BENCH_SIZES as above).
import {execFileSync} from 'node:child_process';
import {readFileSync} from 'node:fs';
import {join, resolve} from 'node:path';
import {loadPage, openPlayground, stateIs, waitForClosingPrompt} from '../tests/browser.mjs';
import {linkFor} from '../page/share.js';

const [site, pellith, suite, ...names] = process.argv.slice(2).map((a, i) => (i < 3 ? resolve(a) : a));
if (!site || !pellith || !suite) {
  console.error('usage: suite-in-browser.mjs SITE_DIR PELLITH SUITE_DIR [PROGRAM...]');
  process.exit(2);
}
const programs = names.length > 0 ? names : ['loop', 'sieve'];
const rounds = Number(process.env.BENCH_ROUNDS ?? 5);
const kCores = ['jspi', 'asyncify'];

// The size table: "name test bench profile page"; BENCH_SIZES=page takes the
// last column's sizes, else the bench column's.
const column = process.env.BENCH_SIZES === 'page' ? 4 : 2;
const sizes = new Map(readFileSync(join(suite, 'sizes'), 'utf8').split('\n')
  .filter((line) => line.trim() && !line.startsWith('#'))
  .map((line) => line.trim().split(/\s+/)).map((fields) => [fields[0], fields[column]]));

function nativeSeconds(name, size) {
  const input = `${name}.pel\n${size}\n`;
  const started = process.hrtime.bigint();
  execFileSync(pellith, [], {cwd: suite, input, stdio: ['pipe', 'ignore', 'inherit']});
  return Number(process.hrtime.bigint() - started) / 1e9;
}

async function pageSeconds(browser, core, text, size) {
  const {page} = browser;
  const url = new URL(linkFor(text, new URL(browser.url)));
  url.searchParams.set('core', core);
  await page.goto('about:blank');
  await loadPage(page, url.href);
  await page.click('#run');
  await stateIs(page, 'Waiting for your answer');  // the program asks for R
  await page.keyboard.type(String(size));
  const started = process.hrtime.bigint();
  await page.keyboard.press('Enter');
  await waitForClosingPrompt(page, {polling: 2, timeout: 120000});
  return Number(process.hrtime.bigint() - started) / 1e9;
}

function median(values) {
  const v = [...values].sort((a, b) => a - b);
  return v.length % 2 ? v[(v.length - 1) / 2] : (v[v.length / 2 - 1] + v[v.length / 2]) / 2;
}

const browser = await openPlayground(site);
try {
  console.log('| program | pellith | page, JSPI | / pellith | page, Asyncify | / pellith |');
  console.log('|---|---|---|---|---|---|');
  for (const name of programs) {
    const size = sizes.get(name);
    const text = readFileSync(join(suite, `${name}.pel`), 'latin1');
    const own = [];
    const times = Object.fromEntries(kCores.map((c) => [c, []]));
    const ratios = Object.fromEntries(kCores.map((c) => [c, []]));
    for (let round = 0; round < rounds; ++round) {
      for (const core of kCores) {
        const before = nativeSeconds(name, size);
        const t = await pageSeconds(browser, core, text, size);
        own.push(before);
        times[core].push(t);
        ratios[core].push(t / before);
      }
    }
    const cells = kCores.map((c) => `${median(times[c]).toFixed(3)} s | ${median(ratios[c]).toFixed(2)}`);
    console.log(`| ${name} (R ${size}) | ${median(own).toFixed(3)} s | ${cells.join(' | ')} |`);
  }
} finally {
  await browser.close();
}
