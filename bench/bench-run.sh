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
runs=${BENCH_RUNS:-11}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cp "$here/programs/loop.pel" "$here/programs/print.pel" "$here/programs/loop.fs" "$work/"
{
    printf '('
    head -c 59998 /dev/zero | tr '\0' 'x'
    printf ')'
    cat "$here/programs/loop.pel"
} >"$work/farjump.pel"

source "$here/timing.sh"

run_pellith() {
    printf '%s\n' "$1" | "$pellith"
}

have_gforth=false
command -v gforth-fast >/dev/null && have_gforth=true

# The programs take turns, so that a slow spell of the machine hits them all.
declare -A times
for ((i = 0; i < runs; i++)); do
    times[loop]+="$(seconds run_pellith loop.pel) "
    times[farjump]+="$(seconds run_pellith farjump.pel) "
    times[print]+="$(seconds run_pellith print.pel) "
    times[seq]+="$(seconds seq 6000000) "
    if $have_gforth; then times[gforth]+="$(seconds gforth-fast loop.fs) "; fi
done
median_of() {
    printf '%s\n' ${times[$1]} | median
}

per_step() {  # seconds for 60 million steps -> ns per step
    awk -v t="$1" 'BEGIN { printf "%.2f", t * 1e9 / 60e6 }'
}

ratio() {
    awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'
}

mb_per_s() {  # bytes, seconds
    awk -v n="$1" -v t="$2" 'BEGIN { printf "%.1f", n / t / 1e6 }'
}

loop=$(median_of loop)
farjump=$(median_of farjump)
print=$(median_of print)
seq_time=$(median_of seq)
print_bytes=$(cd "$work" && run_pellith print.pel | wc -c)
seq_bytes=$(seq 6000000 | wc -c)

printf 'loop:    %6s ns per inner iteration\n' "$(per_step "$loop")"
if $have_gforth; then
    gforth=$(median_of gforth)
    printf '         %6s ns for gforth-fast'"'"'s same loop\n' "$(per_step "$gforth")"
else
    echo "         (gforth-fast is not installed: scripts/install-deps bench)"
fi
printf 'farjump: %6s ns per inner iteration, %s x loop\n' "$(per_step "$farjump")" \
    "$(ratio "$farjump" "$loop")"
printf 'print:   %6s MB/s (%s bytes), %s x the time of seq for its bytes\n' \
    "$(mb_per_s "$print_bytes" "$print")" "$print_bytes" \
    "$(ratio "$(mb_per_s "$seq_bytes" "$seq_time")" "$(mb_per_s "$print_bytes" "$print")")"
printf '         %6s MB/s for seq 6000000 (%s bytes)\n' "$(mb_per_s "$seq_bytes" "$seq_time")" \
    "$seq_bytes"
