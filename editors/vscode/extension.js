// The Pellith extension: pellith-lsp in VS Code's language client. The
// highlighting comes from the grammar at once; the server then adds its
// warnings, hovers, jumps to labels and semantic colours as it reads the
// program the way pellith does.
"use strict";

const vscode = require("vscode");
const { LanguageClient } = require("vscode-languageclient/node");

let client;

function activate(context) {
    const command = vscode.workspace.getConfiguration("pellith").get("server.path") || "pellith-lsp";
    client = new LanguageClient(
        "pellith",
        "Pellith",
        { command, args: [] },
        { documentSelector: [{ language: "pellith" }] },
    );
    context.subscriptions.push(client);
    return client.start();
}

function deactivate() {
    return client ? client.stop() : undefined;
}

module.exports = { activate, deactivate };
