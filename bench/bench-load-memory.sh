#!/usr/bin/env bash
# Peak resident memory of the whole process for a 50 MB file of empty lines
# and a 50 MB ordinary program, loaded, decoded and run (aim: at most 3 times
# the file's size).
set -euo pipefail
"$1/bench/bench_load_memory" "$1/pellith" 50
