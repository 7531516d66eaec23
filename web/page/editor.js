// The program editor: a text area, the caret's line and column, and a mark
// on one character (the debugger's current byte) drawn in a layer behind the
// text. The text only ever reaches the page as text nodes.

// The line and column (1-based, a column for each character) of the text's
// UTF-16 index.
export function lineColumnAt(text, index) {
  const before = text.slice(0, index);
  const line = before.split('\n').length;
  const column = Array.from(before.slice(before.lastIndexOf('\n') + 1)).length + 1;
  return {line, column};
}

export function createEditor({textarea, backdrop, caret}) {
  const marked = {start: -1, end: -1};

  function showCaret() {
    const {line, column} = lineColumnAt(textarea.value, textarea.selectionStart);
    caret.textContent = `Line ${line}, column ${column}`;
  }

  function drawMark() {
    const text = textarea.value;
    const layer = document.createElement('div');
    if (marked.start >= 0 && marked.start < text.length) {
      const mark = document.createElement('mark');
      mark.textContent = text.slice(marked.start, marked.end);
      layer.append(text.slice(0, marked.start), mark, text.slice(marked.end));
    } else {
      layer.append(text);
    }
    layer.append('\n');  // a final empty line keeps its height
    backdrop.replaceChildren(layer);
    backdrop.scrollTop = textarea.scrollTop;
    backdrop.scrollLeft = textarea.scrollLeft;
  }

  textarea.addEventListener('input', () => {
    marked.start = marked.end = -1;
    drawMark();
    showCaret();
  });
  textarea.addEventListener('scroll', () => {
    backdrop.scrollTop = textarea.scrollTop;
    backdrop.scrollLeft = textarea.scrollLeft;
  });
  for (const event of ['keyup', 'click', 'select', 'focus']) textarea.addEventListener(event, showCaret);

  return {
    get text() {
      return textarea.value;
    },
    set text(value) {
      textarea.value = value;
      marked.start = marked.end = -1;
      drawMark();
      textarea.setSelectionRange(0, 0);
      showCaret();
    },
    // Marks the characters [start, end) of the text and scrolls them into view.
    mark(start, end) {
      marked.start = start;
      marked.end = end;
      drawMark();
      const mark = backdrop.querySelector('mark');
      if (mark) {
        const top = mark.offsetTop - textarea.clientHeight / 2;
        textarea.scrollTop = Math.max(0, top);
        const left = mark.offsetLeft - textarea.clientWidth / 2;
        textarea.scrollLeft = Math.max(0, left);
        backdrop.scrollTop = textarea.scrollTop;
        backdrop.scrollLeft = textarea.scrollLeft;
      }
    },
    unmark() {
      marked.start = marked.end = -1;
      drawMark();
    },
    // Selects the characters [start, end) and shows where they are.
    placeCaret(start, end) {
      textarea.focus();
      textarea.setSelectionRange(start, end);
      showCaret();
    },
    set readOnly(value) {
      textarea.readOnly = value;
    },
  };
}
