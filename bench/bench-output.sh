#!/usr/bin/env bash
# 10 MB of program output through the console output operations, to /dev/null
# and to a pty, beside cat of the same bytes.
set -euo pipefail
bench="$1/bench/bench_output"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
text="$work/output.txt"
"$bench" generate "$text" 10
# Redirected, the operations give back exactly the bytes.
"$bench" write "$text" > "$work/copy.txt"
cmp -s "$text" "$work/copy.txt" || { echo "output_bench: redirected output differs" >&2; exit 1; }

cat=$(command -v cat)
# The writing alone (the program's output already in memory, as a run has
# its program text), best of 5, beside the whole of cat.
write_ours=$(for i in 1 2 3 4 5; do "$bench" write "$text" time 2>&1 >/dev/null; done | sort -n | head -1)
null_ours=$("$bench" null 5 "$bench" write "$text")
null_cat=$("$bench" null 5 "$cat" "$text")
read -r pty_ours pty_bytes < <("$bench" pty 3 "$bench" write "$text")
read -r pty_cat _ < <("$bench" pty 3 "$cat" "$text")
awk -v w="$write_ours" -v a="$null_ours" -v b="$null_cat" -v c="$pty_ours" -v d="$pty_cat" \
    -v n="$pty_bytes" -v size="$(wc -c < "$text")" 'BEGIN {
    printf "10 MB to /dev/null: writing %.4f s, whole process %.4f s; cat %.4f s; ratio %.2f (writing) %.2f (process)\n", w, a, b, w / b, a / b
    printf "10 MB to a pty:     whole process %.3f s; cat %.3f s; ratio %.2f; %d bytes to the terminal (%.2f x the text)\n", c, d, c / d, n, n / size
}'
