#!/usr/bin/env bash
# The benchmark suite: each program of bench/suite, in pellith and in its
# equivalents for gforth-fast, lua5.4, luajit and C (cc -O2), each run as a
# whole process with standard input and output redirected.
#
# BENCH_INTERPRETER, when set, names a pellith built without the native tier
# (make bench builds one): it is the first peer, so that the table shows what
# the native code gains.
#
# First every output is checked equal to C's (pellith's without the dialogue
# around it), and C's at the test size equal to NAME.out. Then BENCH_ROUNDS
# rounds (7) of: pellith, the interpreter, pellith, gforth-fast, pellith,
# lua5.4, pellith, luajit, pellith, C; each peer's time pairs with the pellith
# time just before it. The table, a row as each program is done: pellith's
# median time, and for each peer the median of the paired ratios pellith /
# peer (below 1: pellith is the faster).
# Usage: bench/bench-suite.sh BUILD_DIR [PROGRAM...]
set -euo pipefail
pellith=$(cd "$1" && pwd)/pellith
shift
source "$(dirname "$0")/suite/lib.sh"
rounds=${BENCH_ROUNDS:-7}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

peers=()
if [ -n "${BENCH_INTERPRETER:-}" ]; then
    interpreter=$(cd "$(dirname "$BENCH_INTERPRETER")" && pwd)/$(basename "$BENCH_INTERPRETER")
    peers+=(interpreter)
fi
for tool in gforth-fast lua5.4 luajit; do
    if command -v "$tool" >/dev/null; then
        peers+=("$tool")
    else
        echo "($tool is not installed: scripts/install-deps bench)"
    fi
done
peers+=(C)

# The command line of a peer for a program, run in $work, and its input.
peer_command() {
    case $1 in
        pellith) echo "$pellith" ;;
        interpreter) echo "$interpreter" ;;
        gforth-fast) echo "gforth-fast $2.fs" ;;
        lua5.4) echo "lua5.4 $2.lua" ;;
        luajit) if [ -f "$work/$2.jit.lua" ]; then echo "luajit $2.jit.lua"; else echo "luajit $2.lua"; fi ;;
        C) echo "./$2" ;;
    esac
}
peer_input() {
    if [ "$1" = interpreter ]; then echo "$2.pel.in"; else echo "$2.in"; fi
}

# Microseconds of one run of the command $2... with standard input from $1.
micros() {
    local input=$1 start end
    shift
    start=$EPOCHREALTIME
    "$@" <"$input" >/dev/null
    end=$EPOCHREALTIME
    echo $((${end/./} - ${start/./}))
}

# Fails with the first difference when a peer's output is not C's.
check_outputs() {
    local name=$1 test=$2 peer
    suite_input "$name" "$test" | "./$name" | cmp - "$suite_dir/$name.out" ||
        { echo "$name: C's output at the test size differs from $name.out" >&2; return 1; }
    "./$name" <"$name.in" >"$name.expected"
    for peer in pellith "${peers[@]}"; do
        case $peer in
            C) ;;
            pellith | interpreter)
                $(peer_command "$peer" "$name") <"$name.pel.in" >"$name.raw"
                suite_program_output "$name.raw" | cmp - "$name.expected" ||
                    { echo "$name: $peer's output differs from C's" >&2; return 1; }
                rm "$name.raw"
                ;;
            *)
                $(peer_command "$peer" "$name") <"$name.in" | cmp - "$name.expected" ||
                    { echo "$name: $peer's output differs from C's" >&2; return 1; }
                ;;
        esac
    done
    rm "$name.expected"
}

# A ratio with three significant digits or so.
format_ratio='function ratio(x) { return x >= 100 ? sprintf("%.0f", x) : x >= 10 ? sprintf("%.1f", x) : sprintf("%.2f", x) }'

header="| program | pellith |"
rule="|---|---|"
for peer in "${peers[@]}"; do
    header+=" / $peer |"
    rule+="---|"
done
echo "$header"
echo "$rule"

cd "$work"
cp "$suite_dir"/* .
while read -r name test bench _ <&3; do
    if [ $# -gt 0 ] && [[ " $* " != *" $name "* ]]; then continue; fi
    cc -O2 -o "$name" "$name.c"
    suite_input "$name" "$bench" >"$name.in"
    { printf '%s.pel\n' "$name"; cat "$name.in"; } >"$name.pel.in"
    check_outputs "$name" "$test"

    # One line per peer's run: "PEER MICROS PELLITH_MICROS", the second the
    # time of the pellith run just before it.
    times=()
    for ((round = 0; round < rounds; round++)); do
        for peer in "${peers[@]}"; do
            before=$(micros "$name.pel.in" "$pellith")
            times+=("$peer $(micros "$(peer_input "$peer" "$name")" $(peer_command "$peer" "$name")) $before")
        done
    done
    row=$(printf '%s\n' "${times[@]}" | awk -v peers="${peers[*]}" "$format_ratio"'
        function median(list,   n, v, i, j, t) {
            n = split(list, v, " ")
            for (i = 2; i <= n; i++)
                for (j = i; j > 1 && v[j - 1] + 0 > v[j] + 0; j--) { t = v[j]; v[j] = v[j - 1]; v[j - 1] = t }
            return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
        }
        { own = own " " $3; paired[$1] = paired[$1] " " $3 / $2 }
        END {
            printf "| %.3f s |", median(own) / 1e6
            n = split(peers, p, " ")
            for (i = 1; i <= n; i++) printf " %s |", ratio(median(paired[p[i]]))
        }')
    echo "| $name $row"
    rm "$name.in" "$name.pel.in"
done 3< <(suite_programs)
