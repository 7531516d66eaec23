#!/usr/bin/env bash
# The instruction set's speed, each program run as a whole process with
# standard input and output redirected, median of several runs:
#   loop     60 million steps of an 18-byte inner loop, in ns per step, beside
#            gforth-fast running the same loop;
#   farjump  the same loop after a 60,000-byte comment: its time must not grow;
#   print    1 to 60,000 written 100 times, each with a line end, in MB/s,
#            beside seq writing 1 to 6,000,000.
# Usage: bench/bench-run.sh BUILD_DIR   (BENCH_RUNS sets the number of runs)
set -euo pipefail
pellith=$(cd "$1" && pwd)/pellith
here=$(cd "$(dirname "$0")" && pwd)
runs=${BENCH_RUNS:-7}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cp "$here/programs/loop.pel" "$here/programs/print.pel" "$here/programs/loop.fs" "$work/"
{
    printf '('
    head -c 59998 /dev/zero | tr '\0' 'x'
    printf ')'
    cat "$here/programs/loop.pel"
} >"$work/farjump.pel"

# The median wall time, in seconds, of running "$@" $runs times in $work.
median() {
    local times=() start end i
    for ((i = 0; i < runs; i++)); do
        start=$EPOCHREALTIME
        (cd "$work" && "$@" >/dev/null)
        end=$EPOCHREALTIME
        times+=("$(echo "$end - $start" | bc -l)")
    done
    printf '%s\n' "${times[@]}" | sort -g | sed -n "$(((runs + 1) / 2))p"
}

run_pellith() {
    printf '%s\n' "$1" | "$pellith"
}

per_step() {  # seconds for 60 million steps -> ns per step
    echo "scale=2; $1 * 1000000000 / 60000000" | bc -l
}

loop=$(median run_pellith loop.pel)
farjump=$(median run_pellith farjump.pel)
print=$(median run_pellith print.pel)
print_bytes=$(cd "$work" && run_pellith print.pel | wc -c)
seq_time=$(median seq 6000000)
seq_bytes=$(seq 6000000 | wc -c)

printf 'loop:    %6s ns per inner iteration\n' "$(per_step "$loop")"
if command -v gforth-fast >/dev/null; then
    gforth=$(median gforth-fast loop.fs)
    printf '         %6s ns for gforth-fast'"'"'s same loop\n' "$(per_step "$gforth")"
else
    echo "         (gforth-fast is not installed: scripts/install-deps bench)"
fi
printf 'farjump: %6s ns per inner iteration, %s x loop\n' "$(per_step "$farjump")" \
    "$(echo "scale=3; $farjump / $loop" | bc -l)"
printf 'print:   %6s MB/s (%s bytes)\n' "$(echo "scale=1; $print_bytes / $print / 1000000" | bc -l)" \
    "$print_bytes"
printf '         %6s MB/s for seq 6000000 (%s bytes)\n' \
    "$(echo "scale=1; $seq_bytes / $seq_time / 1000000" | bc -l)" "$seq_bytes"
