// The editor's text kept in the browser's storage, so that a reload or a
// closed tab loses nothing: the text, its file name and its line ends. One
// more slot keeps the user's own text when a shared link replaced it.
// Storage may be refused (a private window, a full quota): then nothing is
// kept, and the page works as before.

const kDraft = 'pellith.draft';
const kBeforeLink = 'pellith.before-link';

function load(key) {
  try {
    const value = JSON.parse(localStorage.getItem(key));
    return typeof value?.text === 'string' ? value : null;
  } catch {
    return null;
  }
}

function keep(key, draft) {
  try {
    if (draft) localStorage.setItem(key, JSON.stringify(draft));
    else localStorage.removeItem(key);
  } catch {
    // Not kept: storage is refused or full.
  }
}

// {text, name, crlf} as last kept, or null.
export const loadDraft = () => load(kDraft);
export const keepDraft = (draft) => keep(kDraft, draft);

// The user's own text from before a shared link replaced it.
export const loadBeforeLink = () => load(kBeforeLink);
export const keepBeforeLink = (draft) => keep(kBeforeLink, draft);
