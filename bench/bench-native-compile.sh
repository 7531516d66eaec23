#!/usr/bin/env bash
# The native tier's compile time for program texts of 1 MB, 10 MB and 50 MB:
# the whole program, as the tier once compiled it (goal: a 1 MB program in
# under 50 ms), and the region of a hot loop in it, which is what the run
# compiles (goal: under 10 ms for a loop of a few hundred bytes in any
# program, under 50 ms for a loop of 1 MB).
set -euo pipefail
bench="$1/bench/bench_native_compile"
if [ ! -x "$bench" ]; then
    echo "(this build has no native tier)"
    exit 0
fi
"$bench" 1
"$bench" 10
"$bench" 50
