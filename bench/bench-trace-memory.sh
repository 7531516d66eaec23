#!/usr/bin/env bash
# Peak resident memory of pellith-trace for a 100 MB file of empty lines and
# a 100 MB ordinary program: traced (ten million steps, into /dev/null) and
# profiled to the end (aim: at most 3 times the file's size, as pellith).
set -euo pipefail
"$1/bench/bench_load_memory" --trace "$1/pellith-trace" "${BENCH_TRACE_MB:-100}"
