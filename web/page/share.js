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

// What a fragment holds: null when no program, {text} for one, {damaged}
// (why, in words) when its program cannot be read.
export function readFragment(hash) {
  const fragment = hash.startsWith('#') ? hash.slice(1) : hash;
  if (!fragment.startsWith(kKey)) return null;
  const base64 = fragment.slice(kKey.length);
  if (!/^[A-Za-z0-9_-]*$/.test(base64) || base64.length % 4 === 1)
    return {damaged: 'it is not in base64url'};
  const binary = atob(base64.replace(/-/g, '+').replace(/_/g, '/'));
  const bytes = Uint8Array.from(binary, (c) => c.charCodeAt(0));
  try {
    return {text: new TextDecoder('utf-8', {fatal: true}).decode(bytes)};
  } catch {
    return {damaged: 'its bytes are not UTF-8 text'};
  }
}
