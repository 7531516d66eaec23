// pellith-lsp as the editor tests' reference: the server's semantic tokens
// of a text, as a class for each UTF-16 unit of each line.
import { spawn } from "node:child_process";

// One client over the server's pipes: requests answered by id.
export class Server {
    constructor(binary) {
        this.child = spawn(binary, [], { stdio: ["pipe", "pipe", "inherit"] });
        this.pending = Buffer.alloc(0);
        this.waiting = new Map();
        this.nextId = 1;
        this.child.stdout.on("data", (chunk) => this.read(chunk));
    }
    read(chunk) {
        this.pending = Buffer.concat([this.pending, chunk]);
        for (;;) {
            const end = this.pending.indexOf("\r\n\r\n");
            if (end < 0) return;
            const length = Number(/Content-Length: (\d+)/i.exec(this.pending.subarray(0, end))[1]);
            if (this.pending.length < end + 4 + length) return;
            const message = JSON.parse(this.pending.subarray(end + 4, end + 4 + length).toString());
            this.pending = this.pending.subarray(end + 4 + length);
            if (message.id !== undefined && this.waiting.has(message.id)) {
                this.waiting.get(message.id)(message);
                this.waiting.delete(message.id);
            }
        }
    }
    send(message) {
        const body = Buffer.from(JSON.stringify({ jsonrpc: "2.0", ...message }));
        this.child.stdin.write(`Content-Length: ${body.length}\r\n\r\n`);
        this.child.stdin.write(body);
    }
    request(method, params) {
        const id = this.nextId++;
        this.send({ id, method, params });
        return new Promise((resolve) => this.waiting.set(id, resolve));
    }
    notify(method, params) {
        this.send({ method, params });
    }
    async start() {
        const reply = await this.request("initialize", { processId: null, capabilities: {} });
        this.notify("initialized", {});
        this.legend = reply.result.capabilities.semanticTokensProvider.legend.tokenTypes;
    }
    async stop() {
        await this.request("shutdown", null);
        this.notify("exit", null);
        await new Promise((resolve) => this.child.on("exit", resolve));
    }

    // Per line of the text, per UTF-16 unit: the token type there, or null.
    async classes(text, uri = "file:///test.pel") {
        this.notify("textDocument/didOpen", {
            textDocument: { uri, languageId: "pellith", version: 1, text },
        });
        const reply = await this.request("textDocument/semanticTokens/full", {
            textDocument: { uri },
        });
        this.notify("textDocument/didClose", { textDocument: { uri } });
        const lines = splitLines(text).map((line) => new Array(line.length).fill(null));
        const data = reply.result.data;
        let line = 0;
        let character = 0;
        for (let i = 0; i < data.length; i += 5) {
            character = data[i] ? data[i + 1] : character + data[i + 1];
            line += data[i];
            for (let k = 0; k < data[i + 2]; ++k) lines[line][character + k] = this.legend[data[i + 3]];
        }
        return lines;
    }
}

// The lines of a text as the protocol counts them.
export function splitLines(text) {
    return text.split(/\r\n|\r|\n/);
}

// Where two class tables differ, as readable lines (none when they agree).
export function differences(text, want, got, what) {
    const out = [];
    const lines = splitLines(text);
    want.forEach((row, l) => {
        row.forEach((cls, c) => {
            if ((got[l]?.[c] ?? null) !== cls)
                out.push(`${what} ${l + 1}:${c + 1} '${lines[l][c]}': server ${cls}, ${what} ${got[l]?.[c] ?? null}`);
        });
    });
    return out;
}
