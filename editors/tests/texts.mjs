// The texts the highlighters are held to the server on: every example, and
// texts made to catch a highlighter that reads them another way.
import { readFileSync, readdirSync } from "node:fs";
import { join } from "node:path";

export const tricky = {
    "a string over line ends holding code": '"abc\n#1 (no) [x ]\n" #1.\n',
    "a string in a comment, holding ')'": '(a "b ) c" d) #1.\n',
    "comments do not nest": "(a (b) c) #1.\n",
    "label bytes that open nothing": '["[([)[[[] #1.\n',
    "a label at the end of a line": "#1.[\n#2.\n",
    "a string that never closes": '#1. "open\nto the end\n',
    "a comment that never closes": "#1. (open\nto the end )\n",
    "every command": "#0123456789 ?+-*/<>=&|^!@;.\\]} AZ az\n",
    "a quote in a comment opens a string": '(say "hi)" still) #1.\n',
    "Japanese in strings and comments": '"こんにちは、世界" (注釈 "です") #1.\n',
    "bytes without a rule": "  ~ ` ' , _ $ %\n",
};

// The examples, decoded from code page 932 as an editor opens them.
export function examples(folder) {
    const decoder = new TextDecoder("shift_jis");
    const out = {};
    for (const name of readdirSync(folder).filter((n) => n.endsWith(".pel")).sort())
        out[name] = decoder.decode(readFileSync(join(folder, name)));
    return out;
}
