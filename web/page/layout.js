// The page's layout on narrow screens: one pane at a time (the program, the
// console or the reference), chosen by tabs in the bar of run controls, which
// stays in reach; and the console's 80 columns made to fit the width by a
// smaller font (below the smallest one the console alone scrolls sideways).

const narrow = window.matchMedia('(max-width: 719px)');
const twoColumns = window.matchMedia('(min-width: 1024px)');
const kFontSize = 15;
const kSmallestFont = 7;

export function showPane(name) {
  document.body.dataset.pane = name;
  for (const tab of document.querySelectorAll('#tabs [role="tab"]'))
    tab.setAttribute('aria-selected', String(tab.dataset.pane === name));
}

// On a wide screen the reference opens below the program and the console.
function setHelpOpen(open) {
  document.body.dataset.help = open ? 'open' : 'closed';
  document.getElementById('help-button').setAttribute('aria-expanded', String(open));
  if (open) document.getElementById('help').scrollIntoView({block: 'start'});
}

// Sets the terminal's font so that its 80 columns fit the console's pane.
export function fitConsole(terminal, frame) {
  const pane = frame.parentElement;
  const style = getComputedStyle(frame);
  const padding = parseFloat(style.paddingLeft) + parseFloat(style.paddingRight);
  const available = pane.clientWidth - padding;
  const width = () => frame.querySelector('.xterm-screen').getBoundingClientRect().width;
  let size = kFontSize;
  if (!twoColumns.matches && available > 0) {
    const at = terminal.options.fontSize;
    size = Math.max(kSmallestFont, Math.min(kFontSize, Math.floor(at * available / width())));
  }
  if (terminal.options.fontSize !== size) terminal.options.fontSize = size;
  // Font metrics do not scale exactly: a size down until it fits.
  while (!twoColumns.matches && size > kSmallestFont && width() > available) {
    terminal.options.fontSize = --size;
  }
}

// `fit` sets the console's size; it runs now and whenever the width changes.
export function startLayout(fit) {
  for (const tab of document.querySelectorAll('#tabs [role="tab"]'))
    tab.addEventListener('click', () => showPane(tab.dataset.pane));
  document.getElementById('help-button').addEventListener('click', () => {
    if (narrow.matches) showPane(document.body.dataset.pane === 'help' ? 'source' : 'help');
    else setHelpOpen(document.body.dataset.help !== 'open');
  });
  let width = -1;
  new ResizeObserver(() => {
    if (document.documentElement.clientWidth === width) return;
    width = document.documentElement.clientWidth;
    fit();
  }).observe(document.documentElement);
  document.body.dataset.help = 'closed';
  showPane('source');
  fit();
}
