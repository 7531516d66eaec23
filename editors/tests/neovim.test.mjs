// Debian's Neovim, headless, as a real client of pellith-lsp through the Lua
// snippet of editors/nvim: the diagnostics, a hover, a definition jump and the
// semantic tokens it received for a program with a mistake.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { test } from "node:test";
import { fileURLToPath } from "node:url";

const editors = fileURLToPath(new URL("..", import.meta.url));

// Code page 932 on disk, as program files are: "日本" is 93 fa 96 7b.
const program = Buffer.concat([
    Buffer.from("[a #1 2. #1a]\r\n\""),
    Buffer.from([0x93, 0xfa, 0x96, 0x7b]),
    Buffer.from("\" #0a]\r\n"),
]);

test("Neovim's client gets diagnostics, a hover, a definition and semantic tokens", () => {
    const dir = mkdtempSync(join(tmpdir(), "pellith-nvim-"));
    try {
        const file = join(dir, "mistake.pel");
        const result = join(dir, "result.json");
        writeFileSync(file, program);
        const run = spawnSync(
            "nvim",
            ["--headless", "-u", "NONE", "-i", "NONE", "-c", `luafile ${join(editors, "tests", "neovim_client.lua")}`],
            {
                cwd: dir,
                env: { ...process.env, PELLITH_EDITORS: editors, PELLITH_TEST_FILE: file, PELLITH_RESULT: result },
                timeout: 60000,
                stdio: ["ignore", "inherit", "inherit"],
            },
        );
        assert.equal(run.status, 0, `nvim ended with ${run.status}`);
        const got = JSON.parse(readFileSync(result, "utf8"));

        assert.equal(got.filetype, "pellith");
        assert.equal(got.syntax, "pellithString", "the Vim syntax file is in use");
        assert.equal(got.diagnostics.length, 1, JSON.stringify(got.diagnostics));
        const [d] = got.diagnostics;
        assert.deepEqual([d.lnum, d.col, d.end_col, d.severity], [0, 6, 7, vimWarn]);
        assert.match(d.message, /'2' extends the number 1/);

        assert.match(got.hover.contents.value, /^Label 'a'\.\n\nJumps to it: line 1, column 13; line 2, column 9\./);
        // Back at the label from the jump after the Japanese string.
        assert.deepEqual(got.cursor, [1, 0]);
        // Nine tokens on line 1, then the string: line 2, column 0, 4 UTF-16 units.
        assert.deepEqual(got.tokens.data.slice(45, 50), [1, 0, 4, 3, 0]);
    } finally {
        rmSync(dir, { recursive: true, force: true });
    }
});

const vimWarn = 2; // vim.diagnostic.severity.WARN
