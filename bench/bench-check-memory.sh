#!/usr/bin/env bash
# Peak resident memory of pellith-check for a 10 MB ordinary program and a
# 10 MB file of "a]" repeated (five million warnings, of which it writes a
# hundred and the count of the rest): each warning is written as it is found.
set -euo pipefail
"$1/bench/bench_load_memory" --check "$1/pellith-check" "${BENCH_CHECK_MB:-10}"
