// The Vim syntax file through Vim's synID(), held to the server's semantic
// tokens on the same texts as the grammar.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { test } from "node:test";
import { fileURLToPath } from "node:url";

import { Server, differences } from "./lsp.mjs";
import { examples, tricky } from "./texts.mjs";

const editors = fileURLToPath(new URL("..", import.meta.url));

// The server's token type for each of the syntax file's groups.
const groupClasses = {
    pellithCommand: "operator",
    pellithLetter: "variable",
    pellithNumber: "number",
    pellithJump: "keyword",
    pellithEnd: "keyword",
    pellithLabel: "function",
    pellithString: "string",
    pellithCommentString: "string",
    pellithComment: "comment",
};

// Vim's group for each character of each line, written as JSON: the
// characters' UTF-16 units then take its class.
const probe = `
let s:out = []
for s:l in range(1, line('$'))
  let s:row = []
  let s:text = getline(s:l)
  let s:col = 1
  while s:col <= len(s:text)
    let s:char = matchstr(s:text, '^.', s:col - 1)
    call add(s:row, [synIDattr(synID(s:l, s:col, 1), 'name'), s:char])
    let s:col += len(s:char)
  endwhile
  call add(s:out, s:row)
endfor
call writefile([json_encode(s:out)], $PELLITH_RESULT)
qall!
`;

function vimClasses(dir, text) {
    const file = join(dir, "t.pel");
    writeFileSync(file, text);
    writeFileSync(join(dir, "probe.vim"), probe);
    const result = join(dir, "result.json");
    const run = spawnSync(
        "vim",
        ["-u", "NONE", "-i", "NONE", "-N", "-es", "--cmd", "set encoding=utf-8",
         "--cmd", `set runtimepath^=${join(editors, "vim")}`, "-c", "filetype on", "-c", "syntax on",
         "-c", `edit ${file}`, "-S", join(dir, "probe.vim")],
        { env: { ...process.env, PELLITH_RESULT: result }, timeout: 30000, stdio: ["ignore", "inherit", "inherit"] },
    );
    assert.equal(run.status, 0, `vim ended with ${run.status}`);
    return JSON.parse(readFileSync(result, "utf8")).map((row) =>
        row.flatMap(([group, char]) => {
            const cls = groupClasses[group] ?? null;
            return char.length === 2 ? [cls, cls] : [cls];
        }),
    );
}

const server = new Server(process.env.PELLITH_LSP);
const texts = { ...tricky, ...examples(process.env.PELLITH_EXAMPLES) };

test("the Vim syntax file colours every text as the server does", async (t) => {
    const dir = mkdtempSync(join(tmpdir(), "pellith-vim-"));
    await server.start();
    try {
        for (const [name, text] of Object.entries(texts)) {
            await t.test(name, async () => {
                const want = await server.classes(text);
                assert.deepEqual(differences(text, want, vimClasses(dir, text), "vim"), []);
            });
        }
    } finally {
        await server.stop();
        rmSync(dir, { recursive: true, force: true });
    }
});
