#!/usr/bin/env bash
# What the native code costs per unit of work, counted rather than timed: each
# program of the suite runs under callgrind at its profile size R and at 2R,
# and the difference of the two counts, divided by R, is what one round of the
# program's work costs, with the loading, decoding, compiling and the
# interpreter's first jumps left out. Of pellith's instructions per round the
# table gives those in the native code (code that no file holds) and the rest
# (the output and input functions it calls, the C library); then the same
# count per round of the C program (cc -O2) and of LuaJIT, and pellith's
# instructions per round over theirs. The counts are exact and the same from
# run to run, so a change of the code generator shows here what it saved.
# Every count is of a run whose output is the peers'.
# Usage: bench/bench-suite-native.sh BUILD_DIR [PROGRAM...]
set -euo pipefail
pellith=$(cd "$1" && pwd)/pellith
shift
source "$(dirname "$0")/suite/lib.sh"
if ! command -v valgrind >/dev/null; then
    echo "(the count needs valgrind: scripts/install-deps bench)"
    exit 0
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Per callgrind file: the instructions in all, and those in the native code.
cat >"$work/native.awk" <<'EOF'
costLine && costObject == "???" { native += cost }
END { print total + 0, native + 0 }
EOF

# "TOTAL NATIVE" of one run under callgrind of the command "$3"... with
# standard input from the file $1 and standard output into the file $2.
count() {
    local input=$1 output=$2
    shift 2
    valgrind --tool=callgrind --callgrind-out-file="$work/out" "$@" <"$input" >"$output" \
        2>"$work/log" || { cat "$work/log" >&2; return 1; }
    awk -f "$suite_dir/callgrind.awk" -f "$work/native.awk" "$work/out"
}

# Fails when pellith's output $1 (with the dialogue around it) is not the
# peer's output $2: a count of a wrong run would say nothing.
same_output() {
    suite_program_output "$1" | cmp -s - "$2" ||
        { echo "$name: pellith's output differs from $3's" >&2; return 1; }
}

# The inputs of program $1 at size $2 for pellith (the file name first) and
# for the peers.
inputs() {
    suite_input "$1" "$2" >"$work/$1.$2.in"
    { printf '%s.pel\n' "$1"; cat "$work/$1.$2.in"; } >"$work/$1.$2.pel.in"
}

# Per round, from the counts at R and 2R ("TOTAL NATIVE" each) of one command.
per_round() {
    awk -v r="$1" -v a="$2" -v b="$3" 'BEGIN { printf "%.0f\n", (b - a) / r }'
}

peers=(C)
command -v luajit >/dev/null && peers+=(luajit)
header='| program (R) | pellith: instructions per round | in native code | elsewhere |'
rule='|---|---|---|---|'
for peer in "${peers[@]}"; do
    header+=" $peer per round | pellith / $peer |"
    rule+='---|---|'
done
echo "$header"
echo "$rule"

cd "$work"
cp "$suite_dir"/* .
while read -r name _ _ profile _ <&3; do
    if [ $# -gt 0 ] && [[ " $* " != *" $name "* ]]; then continue; fi
    twice=$((2 * profile))
    inputs "$name" "$profile"
    inputs "$name" "$twice"
    read -r total1 native1 < <(count "$name.$profile.pel.in" "$name.1.raw" "$pellith")
    read -r total2 native2 < <(count "$name.$twice.pel.in" "$name.2.raw" "$pellith")
    all=$(per_round "$profile" "$total1" "$total2")
    native=$(per_round "$profile" "$native1" "$native2")
    row="| $name ($profile) | $all | $native | $((all - native)) |"
    for peer in "${peers[@]}"; do
        case $peer in
            C)
                cc -O2 -o "$name" "$name.c"
                command=("./$name")
                ;;
            luajit)
                script=$name.lua
                [ -f "$name.jit.lua" ] && script=$name.jit.lua
                command=(luajit "$script")
                ;;
        esac
        read -r peer1 _ < <(count "$name.$profile.in" "$name.1.out" "${command[@]}")
        read -r peer2 _ < <(count "$name.$twice.in" "$name.2.out" "${command[@]}")
        same_output "$name.1.raw" "$name.1.out" "$peer"
        same_output "$name.2.raw" "$name.2.out" "$peer"
        theirs=$(per_round "$profile" "$peer1" "$peer2")
        row+=" $theirs | $(awk -v a="$all" -v b="$theirs" 'BEGIN { printf "%.2f", a / b }') |"
    done
    echo "$row"
done 3< <(suite_programs)
