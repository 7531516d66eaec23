#!/usr/bin/env bash
# The tracer's speed: one million steps of the loop benchmark traced to a
# file (about 54 MB of trace), and the same steps counted by --profile; whole
# processes, median of several runs. The trace's goal is under a second.
# Usage: bench/bench-trace.sh BUILD_DIR   (BENCH_RUNS sets the number of runs)
set -euo pipefail
trace=$(cd "$1" && pwd)/pellith-trace
here=$(cd "$(dirname "$0")" && pwd)
runs=${BENCH_RUNS:-11}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$here/programs/loop.pel" "$work/"

source "$here/timing.sh"

traced="" profiled=""
for ((i = 0; i < runs; i++)); do
    traced+="$(seconds "$trace" --steps 1000000 -o loop.trace loop.pel)"$'\n'
    profiled+="$(seconds "$trace" --profile --steps 1000000 -o loop.profile loop.pel)"$'\n'
done
bytes=$(wc -c <"$work/loop.trace")
t=$(printf '%s' "$traced" | median)
p=$(printf '%s' "$profiled" | median)
printf 'trace:   %.3f s for 1,000,000 steps traced to a file (%s bytes), %.0f ns per step\n' \
    "$t" "$bytes" "$(awk -v t="$t" 'BEGIN { print t * 1000 }')"
printf 'profile: %.3f s for the same steps counted, %.0f ns per step\n' \
    "$p" "$(awk -v t="$p" 'BEGIN { print t * 1000 }')"
