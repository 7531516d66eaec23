// The program editor: CodeMirror 6 with line numbers, undo, search, and Tab
// that types a tab (Esc, then Tab, moves the focus on). Its colours, the
// checker's warnings and the words under the mouse come from the core's
// reading of the text (web/core/source_view.cpp), never from patterns here.
// The debugger's next command is marked in it. Program text only ever
// reaches the page as CodeMirror's text nodes.
import {Compartment, EditorState, Prec, StateEffect, StateField, Transaction} from '@codemirror/state';
import {
  Decoration, EditorView, highlightActiveLine, highlightActiveLineGutter, highlightSpecialChars,
  hoverTooltip, keymap, lineNumbers, drawSelection,
} from '@codemirror/view';
import {defaultKeymap, history, historyKeymap, insertTab, isolateHistory} from '@codemirror/commands';
import {highlightSelectionMatches, search, searchKeymap} from '@codemirror/search';
import {lintGutter, setDiagnostics} from '@codemirror/lint';

// The line and column (1-based, a column for each character) of the text's
// UTF-16 index.
export function lineColumnAt(text, index) {
  const before = text.slice(0, index);
  const line = before.split('\n').length;
  const column = Array.from(before.slice(before.lastIndexOf('\n') + 1)).length + 1;
  return {line, column};
}

// A byte that is no character of code page 932 (U+F700 + byte in the text)
// is shown as its value, as the tools show control bytes.
function rawByte(code) {
  const span = document.createElement('span');
  span.className = 'cm-raw-byte';
  const hex = (code - 0xf700).toString(16).toUpperCase().padStart(2, '0');
  span.textContent = `<${hex}>`;
  span.title = `the byte 0x${hex}, which is no character`;
  return span;
}

function marks(ranges) {
  return Decoration.set(ranges, true);
}

// A field of marks that the page replaces whole and edits move along.
function markField() {
  const set = StateEffect.define();
  const field = StateField.define({
    create: () => Decoration.none,
    update(value, tr) {
      for (const effect of tr.effects) if (effect.is(set)) return effect.value;
      return value.map(tr.changes);
    },
    provide: (f) => EditorView.decorations.from(f),
  });
  return {set, field};
}

const pieces = markField();       // the colours of the reading
const nextCommand = markField();  // the debugger's next command

function diagnosticText(view, d, notes) {
  const box = document.createElement('div');
  box.append(d.message);
  if (d.name) {
    const name = document.createElement('span');
    name.className = 'cm-diagnostic-name';
    name.textContent = ` [-W${d.name}]`;
    box.append(name);
  }
  for (const note of notes) {
    const line = view.state.doc.lineAt(Math.min(note.from, view.state.doc.length)).number;
    const p = document.createElement('div');
    p.className = 'cm-diagnostic-note';
    p.textContent = `note (line ${line}): ${note.message}`;
    box.append(p);
  }
  return box;
}

// CodeMirror's diagnostics for the core's: each warning with its name and
// notes, each note marked at its own place too, and a character that cannot
// be encoded as an error.
function diagnosticsOf(reading, length) {
  const clamp = (n) => Math.max(0, Math.min(n, length));
  const out = [];
  for (const d of reading.diagnostics) {
    const notes = d.notes ?? [];
    out.push({
      from: clamp(d.from), to: clamp(d.to), severity: 'warning', message: d.message,
      renderMessage: (view) => diagnosticText(view, d, notes),
      actions: [
        ...(d.fix ? [{
          // The fix's edits, moved as far as edits since the reading moved the warning.
          name: `Fix: ${d.fix.title}`,
          apply: (view, from) => view.dispatch({
            changes: d.fix.edits.map((e) => ({from: clamp(e.from + from - d.from),
                                              to: clamp(e.to + from - d.from), insert: e.insert})),
          }),
        }] : []),
        ...notes.map((note, i) => ({
          name: notes.length > 1 ? `Go to note ${i + 1}` : 'Go to the note',
          apply: (view) => view.dispatch({selection: {anchor: clamp(note.from)}, scrollIntoView: true}),
        })),
      ],
    });
    for (const note of notes)
      out.push({from: clamp(note.from), to: clamp(note.to), severity: 'info', message: `note: ${note.message}`});
  }
  if (reading.unencodable) {
    const [from, to] = reading.unencodable;
    out.push({
      from: clamp(from), to: clamp(to), severity: 'error',
      message: 'This character has no code page 932 form: the program cannot be run or saved with it.',
    });
  }
  return out.sort((a, b) => a.from - b.from);
}

// True when the user's typing or deleting replaced the whole text at once
// (all of it selected): what comes now is a new program.
function typedOverAll(update) {
  if (!update.transactions.some((tr) => tr.isUserEvent('input') || tr.isUserEvent('delete')))
    return false;
  const length = update.startState.doc.length;
  let all = false;
  update.changes.iterChangedRanges((fromA, toA) => {
    if (length > 0 && fromA === 0 && toA === length) all = true;
  });
  return all;
}

// `host` holds the editor, `caret` shows the caret's line and column.
// `onChange(text, {replacedAll})` hears of every change of the text, and
// whether the user replaced all of it; `explain(at, side)` answers with
// {from, to, text} or null for what the piece at `at` does (the one before
// it when `side` is negative: the mouse is on that side of the place).
//
// The editor lives in a shadow root of the host: there CodeMirror's own
// styles go into a constructed style sheet, which the page's
// Content-Security-Policy allows (in the document they would be a <style>
// element, which it refuses); editor.css styles what the page adds.
export function createEditor({host, caret, onChange, explain}) {
  const readOnly = new Compartment();
  const root = host.attachShadow({mode: 'open'});
  const styles = document.createElement('link');
  styles.rel = 'stylesheet';
  styles.href = 'editor.css';
  const parent = document.createElement('div');
  parent.className = 'editor-frame';
  root.append(styles, parent);

  function showCaret(state) {
    const head = state.selection.main.head;
    const line = state.doc.lineAt(head);
    const column = Array.from(line.text.slice(0, head - line.from)).length + 1;
    caret.textContent = `Line ${line.number}, column ${column}`;
  }

  // After the checker's words, when both are there.
  const hover = Prec.low(hoverTooltip(async (view, pos, side) => {
    const piece = await explain(pos, side);
    if (!piece) return null;
    return {
      pos: piece.from,
      end: piece.to,
      create() {
        const dom = document.createElement('div');
        dom.className = 'cm-piece-tooltip';
        dom.textContent = piece.text;
        return {dom};
      },
    };
  }, {hoverTime: 250}));

  const view = new EditorView({
    root,
    parent,
    state: EditorState.create({
      doc: '',
      extensions: [
        lineNumbers(),
        highlightActiveLineGutter(),
        highlightSpecialChars({addSpecialChars: /[\uf700-\uf7ff]/, render: rawByte}),
        history(),
        drawSelection(),
        highlightActiveLine(),
        highlightSelectionMatches(),
        search({top: true}),
        EditorState.tabSize.of(8),
        keymap.of([{key: 'Tab', run: insertTab}, ...defaultKeymap, ...historyKeymap, ...searchKeymap]),
        lintGutter(),
        pieces.field,
        nextCommand.field,
        hover,
        readOnly.of(EditorState.readOnly.of(false)),
        EditorView.contentAttributes.of({
          'aria-label': 'Program', spellcheck: 'false', autocorrect: 'off', autocapitalize: 'off',
        }),
        EditorView.updateListener.of((update) => {
          if (update.docChanged || update.selectionSet) showCaret(update.state);
          if (update.docChanged) onChange(update.state.doc.toString(), {replacedAll: typedOverAll(update)});
        }),
      ],
    }),
  });
  showCaret(view.state);
  let readingOf = null;

  return {
    view,
    get text() {
      return view.state.doc.toString();
    },
    // Replaces the whole text; the caret goes to the start. An undoable
    // replacement can be taken back with Undo (Ctrl+Z).
    setText(text, {undoable = false} = {}) {
      view.dispatch({
        changes: {from: 0, to: view.state.doc.length, insert: text},
        selection: {anchor: 0},
        effects: [nextCommand.set.of(Decoration.none)],
        annotations: undoable ? [isolateHistory.of('full')] : [Transaction.addToHistory.of(false)],
        scrollIntoView: true,
      });
    },
    // The core's reading of `text`, which the editor holds now: its pieces'
    // colours and the diagnostics.
    showReading(text, reading) {
      const {kinds} = reading;
      const length = view.state.doc.length;
      const ranges = [];
      const t = reading.tokens;
      for (let i = 0; i < t.length; i += 3) {
        const from = Math.min(t[i], length);
        const to = Math.min(t[i + 1], length);
        if (to > from) ranges.push(Decoration.mark({class: `pl-${kinds[t[i + 2]]}`}).range(from, to));
      }
      view.dispatch({effects: pieces.set.of(marks(ranges))});
      view.dispatch(setDiagnostics(view.state, diagnosticsOf(reading, length)));
      readingOf = text;
    },
    // The text whose reading the editor shows (edits since move it along).
    get readingOf() {
      return readingOf;
    },
    // Marks the characters [start, end) and scrolls them into view.
    mark(start, end) {
      const length = view.state.doc.length;
      const from = Math.min(start, length);
      const to = Math.min(Math.max(end, from), length);
      const range = Decoration.mark({class: 'cm-next-command'}).range(from, to);
      view.dispatch({
        effects: [nextCommand.set.of(to > from ? marks([range]) : Decoration.none),
                  EditorView.scrollIntoView(from, {y: 'center', x: 'center'})],
      });
    },
    unmark() {
      view.dispatch({effects: nextCommand.set.of(Decoration.none)});
    },
    get marked() {
      const found = [];
      view.state.field(nextCommand.field).between(0, view.state.doc.length, (from, to) => {
        found.push(view.state.doc.sliceString(from, to));
      });
      return found[0] ?? null;
    },
    // Selects the characters [start, end) and shows where they are.
    placeCaret(start, end) {
      view.focus();
      view.dispatch({selection: {anchor: start, head: end}, scrollIntoView: true});
    },
    set readOnly(value) {
      view.dispatch({effects: readOnly.reconfigure(EditorState.readOnly.of(value))});
    },
    focus() {
      view.focus();
    },
  };
}
