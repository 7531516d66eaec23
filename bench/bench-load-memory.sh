#!/usr/bin/env bash
# Peak resident memory of the whole process for 50 MB files of empty lines,
# an ordinary program and the dense shapes (one command over and over, short
# stretches of commands and strings), loaded, decoded and run (aim: at most 3
# times the file's size), on the build given and, when BENCH_INTERPRETER names
# a pellith built without the native tier, on that one too.
set -euo pipefail
"$1/bench/bench_load_memory" "$1/pellith" 50
if [ -n "${BENCH_INTERPRETER:-}" ]; then
    echo "(the interpreter alone: $BENCH_INTERPRETER)"
    "$1/bench/bench_load_memory" "$BENCH_INTERPRETER" 50
fi
