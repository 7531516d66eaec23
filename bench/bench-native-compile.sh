#!/usr/bin/env bash
# The native tier's compile time for program texts of 1 MB and 10 MB (goal:
# a 1 MB program compiles in under 50 ms).
set -euo pipefail
bench="$1/bench/bench_native_compile"
if [ ! -x "$bench" ]; then
    echo "(this build has no native tier)"
    exit 0
fi
"$bench" 1
"$bench" 10
