// The VS Code grammar through vscode-textmate and vscode-oniguruma, the
// tokenizer VS Code itself uses, held to the server's semantic tokens on the
// examples and on tricky texts.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { test } from "node:test";

import { Server, differences, splitLines } from "./lsp.mjs";
import { examples, tricky } from "./texts.mjs";

const require = createRequire(new URL("../vscode/package.json", import.meta.url));
const vsctm = require("vscode-textmate");
const oniguruma = require("vscode-oniguruma");
const grammarPath = new URL("../vscode/syntaxes/pellith.tmLanguage.json", import.meta.url);

// The server's token type for the innermost scope of a TextMate token.
const scopeClasses = [
    ["entity.name.function", "function"],
    ["string", "string"],
    ["comment", "comment"],
    ["constant.numeric", "number"],
    ["variable", "variable"],
    ["keyword.control", "keyword"],
    ["keyword.operator", "operator"],
];

function classOf(scopes) {
    const inner = scopes[scopes.length - 1];
    for (const [prefix, cls] of scopeClasses) if (inner.startsWith(prefix)) return cls;
    return null;
}

async function loadGrammar() {
    const wasm = readFileSync(require.resolve("vscode-oniguruma/release/onig.wasm"));
    await oniguruma.loadWASM(wasm.buffer.slice(wasm.byteOffset, wasm.byteOffset + wasm.byteLength));
    const registry = new vsctm.Registry({
        onigLib: Promise.resolve({
            createOnigScanner: (patterns) => new oniguruma.OnigScanner(patterns),
            createOnigString: (s) => new oniguruma.OnigString(s),
        }),
        loadGrammar: async () => vsctm.parseRawGrammar(readFileSync(grammarPath, "utf8"), grammarPath.pathname),
    });
    return registry.loadGrammar("source.pellith");
}

function tokenize(grammar, text) {
    let state = vsctm.INITIAL;
    return splitLines(text).map((line) => {
        const result = grammar.tokenizeLine(line, state);
        state = result.ruleStack;
        const row = new Array(line.length).fill(null);
        for (const t of result.tokens)
            for (let c = t.startIndex; c < Math.min(t.endIndex, line.length); ++c) row[c] = classOf(t.scopes);
        return row;
    });
}

const server = new Server(process.env.PELLITH_LSP);
const texts = { ...tricky, ...examples(process.env.PELLITH_EXAMPLES) };

test("the TextMate grammar colours every text as the server does", async (t) => {
    const grammar = await loadGrammar();
    await server.start();
    for (const [name, text] of Object.entries(texts)) {
        await t.test(name, async () => {
            const want = await server.classes(text);
            assert.deepEqual(differences(text, want, tokenize(grammar, text), "grammar"), []);
        });
    }
    await server.stop();
});
