// The packaged VS Code extension: unpacked from the .vsix, its grammar and
// language configuration are where its manifest says, and its client loads
// with the dependencies the package holds (VS Code's own module stood in for).
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { test } from "node:test";

test("the .vsix holds what its manifest names, and its client loads", () => {
    const dir = mkdtempSync(join(tmpdir(), "pellith-vsix-"));
    try {
        const unzip = spawnSync("unzip", ["-q", process.env.PELLITH_VSIX, "-d", dir], { stdio: "inherit" });
        assert.equal(unzip.status, 0);
        const extension = join(dir, "extension");
        const manifest = JSON.parse(readFileSync(join(extension, "package.json"), "utf8"));
        const [language] = manifest.contributes.languages;
        assert.deepEqual([language.id, language.extensions], ["pellith", [".pel"]]);
        assert.ok(existsSync(join(extension, language.configuration)));
        assert.ok(existsSync(join(extension, manifest.contributes.grammars[0].path)));

        // Anything asked of VS Code's module answers with a function that does nothing.
        const require = createRequire(join(extension, "package.json"));
        const Module = require("node:module");
        const load = Module._load;
        const inert = new Proxy(function () {}, { get: () => inert, apply: () => inert, construct: () => inert });
        Module._load = function (request, ...rest) {
            return request === "vscode" ? inert : load.call(this, request, ...rest);
        };
        try {
            const client = require(join(extension, manifest.main));
            assert.equal(typeof client.activate, "function");
            assert.equal(typeof require("vscode-languageclient/node").LanguageClient, "function");
        } finally {
            Module._load = load;
        }
    } finally {
        rmSync(dir, { recursive: true, force: true });
    }
});
