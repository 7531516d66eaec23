#!/usr/bin/env bash
# Where pellith's time goes on each program of the suite, counted rather than
# timed: each runs once under callgrind at its profile size. The table gives
# the instructions executed in all, those in pellith's own code, the indirect
# jumps executed in pellith's code (the run loop dispatches every decoded op
# by one, so this is about the number of ops dispatched) and the instructions
# per op. The counts are the same from run to run, whatever the machine's load.
#
# The ops are the interpreter's: with BENCH_INTERPRETER naming a pellith
# built without the native tier (make bench builds one), that one is counted,
# and the last column gives the instructions of BUILD_DIR's pellith, whose
# native code dispatches nothing.
# Usage: bench/bench-suite-profile.sh BUILD_DIR [PROGRAM...]
set -euo pipefail
native=$(cd "$1" && pwd)/pellith
pellith=$native
if [ -n "${BENCH_INTERPRETER:-}" ]; then
    pellith=$(cd "$(dirname "$BENCH_INTERPRETER")" && pwd)/$(basename "$BENCH_INTERPRETER")
fi
shift
source "$(dirname "$0")/suite/lib.sh"
if ! command -v valgrind >/dev/null || ! command -v objdump >/dev/null; then
    echo "(the profile needs valgrind and objdump: scripts/install-deps bench)"
    exit 0
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The addresses of pellith's instructions, each marked "jump" when it is an
# indirect jump in the program's own code.
objdump -d --no-show-raw-insn "$pellith" | awk '
    /^Disassembly of section/ { text = ($4 == ".text:") }
    /^ *[0-9a-f]+:/ {
        op = $2 == "notrack" ? $3 : $2
        target = $2 == "notrack" ? $4 : $3
        print substr($1, 1, length($1) - 1), (text && op ~ /^jmpq?$/ && target ~ /^\*/) ? "jump" : "-"
    }' >"$work/instructions"

# Reads the instruction list, then a callgrind file made with --dump-instr=yes,
# and prints: total instructions, those in the binary, indirect jumps there.
cat >"$work/count.awk" <<'EOF'
FILENAME == ARGV[1] { if ($2 == "jump") jump[number("0x" $1)] = 1; next }
costLine && costObject == binary { ownCost += cost; if (at in jump) jumps += cost }
END { print total, ownCost, jumps }
EOF

# The instructions of the native pellith's whole run, when it is another.
native_instructions() {
    [ "$native" = "$pellith" ] && return
    valgrind --tool=callgrind --callgrind-out-file="$work/native" "$native" <"$work/input" \
        >/dev/null 2>"$work/log"
    awk '/^summary:/ { printf " %.1f M |", $2 / 1e6 }' "$work/native"
}

header='| program | instructions | in pellith | ops (indirect jumps) | instructions per op |'
rule='|---|---|---|---|---|'
if [ "$native" != "$pellith" ]; then
    header+=' native code: instructions |'
    rule+='---|'
fi
echo "$header"
echo "$rule"
cd "$suite_dir"
while read -r name _ _ profile _ <&3; do
    if [ $# -gt 0 ] && [[ " $* " != *" $name "* ]]; then continue; fi
    { printf '%s.pel\n' "$name"; suite_input "$name" "$profile"; } >"$work/input"
    valgrind --tool=callgrind --dump-instr=yes --callgrind-out-file="$work/profile" \
        "$pellith" <"$work/input" >/dev/null 2>"$work/log"
    row=$(awk -v binary="$pellith" -f "$suite_dir/callgrind.awk" -f "$work/count.awk" "$work/instructions" "$work/profile" | awk -v name="$name" -v r="$profile" '
        function m(x) { return sprintf("%.1f M", x / 1e6) }
        { printf "| %s (R = %d) | %s | %s | %s | %.1f |", name, r, m($1), m($2), m($3), $3 ? $2 / $3 : 0 }')
    echo "$row$(native_instructions)"
done 3< <(suite_programs)
