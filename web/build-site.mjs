#!/usr/bin/env node
// Puts the playground's site together, after the cores are built:
//   - each core (NAME.js and NAME.wasm) under names that hold a hash of its
//     content, so that a browser may keep it as long as it likes;
//   - the page's modules, CodeMirror among them, bundled by esbuild into
//     playground.js, and the worker's script into core-worker.js, both told
//     the cores' names;
//   - index.html with the language reference panel, and guide.html with the
//     whole guide, both made from docs/language.md here, so they cannot
//     drift from it;
//   - the page's other files, xterm.js, and the examples with their list.
//
// Usage: node web/build-site.mjs SITE_DIR CORES_DIR (the folder the cores
// were linked into). Paths of the sources are taken from this file's place.
import {createHash} from 'node:crypto';
import {copyFileSync, mkdirSync, readFileSync, readdirSync, rmSync, writeFileSync} from 'node:fs';
import {basename, dirname, join, resolve} from 'node:path';
import {fileURLToPath} from 'node:url';
import * as esbuild from 'esbuild';
import {Marked} from 'marked';

const web = dirname(fileURLToPath(import.meta.url));
const root = resolve(web, '..');
const page = join(web, 'page');
const modules = process.env.PELLITH_NODE_MODULES || join(web, 'node_modules');

// The builds of the core, by the name the page asks for them with.
const kCores = {
  'asyncify': 'pellith',
  'jspi': 'pellith-jspi',
  'debug-asyncify': 'pellith-debug-asyncify',
  'debug-jspi': 'pellith-debug-jspi',
};

// The sections of the guide the reference panel holds, in its order: the
// dialogue's rules (the part of "Running a program" before its subsections),
// then the language.
const kReferenceSections = ['Running a program', 'The machine', 'Commands', 'Strings', 'Comments',
                            'Labels and jumps', 'Number input'];

function hashOf(...buffers) {
  const hash = createHash('sha256');
  for (const b of buffers) hash.update(b);
  return hash.digest('hex').slice(0, 12);
}

// Copies each core under its hashed names, removes the names of older
// builds, and returns {build: {script, wasm}}.
function placeCores(site, cores) {
  const names = {};
  const kept = new Set();
  for (const [build, name] of Object.entries(kCores)) {
    const script = readFileSync(join(cores, `${name}.js`));
    const wasm = readFileSync(join(cores, `${name}.wasm`));
    const hash = hashOf(script, wasm);
    names[build] = {script: `${name}.${hash}.js`, wasm: `${name}.${hash}.wasm`};
    writeFileSync(join(site, names[build].script), script);
    writeFileSync(join(site, names[build].wasm), wasm);
    kept.add(names[build].script).add(names[build].wasm);
  }
  const hashed = /^pellith(-[a-z]+)*\.[0-9a-f]{12}\.(js|wasm)$/;
  for (const file of readdirSync(site))
    if (hashed.test(file) && !kept.has(file)) rmSync(join(site, file));
  return names;
}

// GitHub's anchors for headings: lower case, blanks as hyphens, punctuation gone.
function slug(text) {
  return text.toLowerCase().replace(/<[^>]*>/g, '').replace(/[^\p{L}\p{N} _-]/gu, '')
    .replace(/ /g, '-');
}

// Markdown to HTML, for the guide's own text. Headings get the anchors
// GitHub gives them; `shift` moves them down that many levels; links to
// anchors go to `anchorPage` (the guide, from the reference panel).
function markdown(text, {shift = 0, anchorPage = ''} = {}) {
  const marked = new Marked({gfm: true});
  marked.use({
    renderer: {
      heading({tokens, depth, text: raw}) {
        const level = Math.min(6, depth + shift);
        return `<h${level} id="${slug(raw)}">${this.parser.parseInline(tokens)}</h${level}>\n`;
      },
      link({href, tokens}) {
        const to = href.startsWith('#') ? `${anchorPage}${href}` : href;
        return `<a href="${to}">${this.parser.parseInline(tokens)}</a>`;
      },
    },
  });
  // Wide tables scroll inside the page, never the page itself.
  return marked.parse(text).replace(/<table>/g, '<div class="table-wrap"><table>')
    .replace(/<\/table>/g, '</table></div>');
}

// The sections of the guide by their "## " headings: {title: text}.
function sections(guide) {
  const found = {};
  let title = null;
  for (const line of guide.split('\n')) {
    const heading = /^## (.*)$/.exec(line);
    if (heading) {
      title = heading[1];
      found[title] = [];
    }
    if (title) found[title].push(line);
  }
  return Object.fromEntries(Object.entries(found).map(([t, lines]) => [t, lines.join('\n')]));
}

function referencePanel(guide) {
  const all = sections(guide);
  const parts = kReferenceSections.map((title) => {
    let text = all[title];
    if (text === undefined) throw new Error(`docs/language.md has no section "${title}"`);
    if (title === 'Running a program') text = text.split(/\n### /)[0];
    return markdown(text, {shift: 1, anchorPage: 'guide.html'});
  });
  return parts.join('\n');
}

function guidePage(guide) {
  return `<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<meta http-equiv="Content-Security-Policy"
      content="default-src 'none'; style-src 'self'; img-src 'self'; base-uri 'none'; form-action 'none'">
<title>The Pellith language</title>
<link rel="icon" href="favicon.svg" type="image/svg+xml">
<link rel="stylesheet" href="style.css">
</head>
<body class="guide">
<p><a href="./">Back to the playground</a></p>
${markdown(guide)}
</body>
</html>
`;
}

async function bundle(entry, outfile, format, cores) {
  await esbuild.build({
    entryPoints: [entry],
    outfile,
    bundle: true,
    format,
    target: ['chrome110', 'firefox115'],
    minify: true,
    sourcemap: true,
    nodePaths: [modules],
    define: {PELLITH_CORES: JSON.stringify(cores)},
    logLevel: 'warning',
  });
}

async function main() {
  const [site, cores] = process.argv.slice(2).map((p) => p && resolve(p));
  if (!site || !cores) {
    console.error('usage: build-site.mjs SITE_DIR CORES_DIR');
    process.exit(2);
  }
  mkdirSync(join(site, 'examples'), {recursive: true});
  const names = placeCores(site, cores);
  await bundle(join(page, 'playground.js'), join(site, 'playground.js'), 'esm', names);
  await bundle(join(page, 'core-worker.js'), join(site, 'core-worker.js'), 'iife', names);

  const guide = readFileSync(join(root, 'docs', 'language.md'), 'utf8');
  const template = readFileSync(join(page, 'index.html'), 'utf8');
  const marker = '<!-- the reference, made from docs/language.md -->';
  if (!template.includes(marker)) throw new Error(`index.html has no "${marker}"`);
  writeFileSync(join(site, 'index.html'), template.replace(marker, referencePanel(guide)));
  writeFileSync(join(site, 'guide.html'), guidePage(guide));

  for (const file of ['style.css', 'editor.css', 'favicon.svg']) copyFileSync(join(page, file), join(site, file));
  const xterm = join(modules, '@xterm');
  copyFileSync(join(xterm, 'xterm/lib/xterm.js'), join(site, 'xterm.js'));
  copyFileSync(join(xterm, 'xterm/css/xterm.css'), join(site, 'xterm.css'));
  copyFileSync(join(xterm, 'addon-canvas/lib/addon-canvas.js'), join(site, 'addon-canvas.js'));

  const examples = readdirSync(join(root, 'examples')).filter((n) => n.endsWith('.pel')).sort();
  for (const name of examples)
    copyFileSync(join(root, 'examples', name), join(site, 'examples', basename(name)));
  writeFileSync(join(site, 'examples', 'index.json'), `${JSON.stringify(examples)}\n`);
}

await main();
