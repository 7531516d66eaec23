// A link that holds a program: the text, as UTF-8 in base64url, in the URL
// fragment ("#program=..."), which never reaches a server.

const kKey = 'program=';

export function linkFor(text, location) {
  const bytes = new TextEncoder().encode(text);
  let binary = '';
  for (const b of bytes) binary += String.fromCharCode(b);
  const base64 = btoa(binary).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
  return `${location.origin}${location.pathname}#${kKey}${base64}`;
}

// The program of a fragment, or null when it holds none (or is damaged).
export function programInFragment(hash) {
  const fragment = hash.startsWith('#') ? hash.slice(1) : hash;
  if (!fragment.startsWith(kKey)) return null;
  try {
    const base64 = fragment.slice(kKey.length).replace(/-/g, '+').replace(/_/g, '/');
    const binary = atob(base64);
    const bytes = Uint8Array.from(binary, (c) => c.charCodeAt(0));
    return new TextDecoder('utf-8', {fatal: true}).decode(bytes);
  } catch {
    return null;
  }
}
