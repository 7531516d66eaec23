#!/usr/bin/env node
// A small static file server for the built site, for trying the page out and
// for its tests. Usage: node web/serve.mjs [SITE_DIR] [PORT] (default
// build/web and 8080; port 0 picks a free one). Serves on 127.0.0.1 only.
//
// It serves as a good static host would: every answer has an ETag (a hash of
// the content), so that a browser asks again with If-None-Match and gets 304
// when nothing changed; the files whose names hold a hash of their content
// (the cores, pellith-jspi.0123456789ab.wasm) may be kept for a year
// unasked; text and WebAssembly go out compressed (brotli or gzip) to a
// browser that accepts it.
import {createHash} from 'node:crypto';
import {createServer} from 'node:http';
import {readFile, stat} from 'node:fs/promises';
import {extname, join, normalize, resolve, sep} from 'node:path';
import {fileURLToPath} from 'node:url';
import {brotliCompressSync, gzipSync} from 'node:zlib';

const kTypes = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.map': 'application/json',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json',
  '.wasm': 'application/wasm',
  '.png': 'image/png',
  '.svg': 'image/svg+xml',
  '.pel': 'application/octet-stream',
  '.txt': 'text/plain; charset=utf-8',
};
const kCompressed = new Set(['.html', '.js', '.mjs', '.map', '.css', '.json', '.wasm', '.svg', '.txt']);
const kHashedName = /\.[0-9a-f]{12}\.(js|wasm)$/;

// A file as it is served, made once for each version of it.
async function prepared(cache, file) {
  const info = await stat(file);
  if (!info.isFile()) throw new Error('not a file');
  const known = cache.get(file);
  if (known && known.mtimeMs === info.mtimeMs && known.size === info.size) return known;
  const body = await readFile(file);
  const entry = {
    mtimeMs: info.mtimeMs,
    size: info.size,
    body,
    hash: createHash('sha256').update(body).digest('base64url').slice(0, 22),
    br: null,
    gzip: null,
  };
  if (kCompressed.has(extname(file))) {
    entry.br = brotliCompressSync(body);
    entry.gzip = gzipSync(body, {level: 9});
  }
  cache.set(file, entry);
  return entry;
}

// The encoding to send in: 'br', 'gzip' or null, as the request accepts.
function encodingFor(request, entry) {
  const accepted = String(request.headers['accept-encoding'] ?? '').split(',')
    .map((part) => part.trim().split(';'))
    .filter(([, q]) => !q || !/^q=0(\.0*)?$/.test(q.trim()))
    .map(([name]) => name);
  if (entry.br && accepted.includes('br')) return 'br';
  if (entry.gzip && accepted.includes('gzip')) return 'gzip';
  return null;
}

// Starts serving `root`; resolves to the server once it listens. The server's
// `served` lists every answer as {method, path, status}.
export function serve(root, port = 8080, host = '127.0.0.1') {
  const base = resolve(root);
  const cache = new Map();
  const served = [];
  const server = createServer(async (request, response) => {
    let path;
    try {
      path = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
    } catch {
      path = '';
    }
    const answer = (status, headers = {}, body = undefined) => {
      served.push({method: request.method, path, status});
      response.writeHead(status, headers).end(body);
    };
    const file = normalize(join(base, path.endsWith('/') ? `${path}index.html` : path));
    if (!path || (file !== base && !file.startsWith(base + sep)) ||
        !['GET', 'HEAD'].includes(request.method)) {
      answer(404);
      return;
    }
    let entry;
    try {
      entry = await prepared(cache, file);
    } catch {
      answer(404);
      return;
    }
    // Each encoding is a representation of its own, with a tag of its own.
    const encoding = encodingFor(request, entry);
    const headers = {
      'Content-Type': kTypes[extname(file)] ?? 'application/octet-stream',
      'Cache-Control': kHashedName.test(file) ? 'public, max-age=31536000, immutable' : 'no-cache',
      'ETag': `"${entry.hash}${encoding ? `-${encoding}` : ''}"`,
      'Vary': 'Accept-Encoding',
    };
    const asked = String(request.headers['if-none-match'] ?? '').split(',').map((t) => t.trim());
    if (asked.includes(headers.ETag) || asked.includes('*')) {
      answer(304, headers);
      return;
    }
    const body = encoding ? entry[encoding] : entry.body;
    if (encoding) headers['Content-Encoding'] = encoding;
    headers['Content-Length'] = body.length;
    answer(200, headers, request.method === 'HEAD' ? undefined : body);
  });
  server.served = served;
  return new Promise((resolveListen, reject) => {
    server.once('error', reject);
    server.listen(port, host, () => resolveListen(server));
  });
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const root = process.argv[2] ?? 'build/web';
  const port = Number(process.argv[3] ?? 8080);
  const server = await serve(root, port);
  console.log(`Serving ${resolve(root)} at http://127.0.0.1:${server.address().port}/`);
}
