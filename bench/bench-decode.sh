#!/usr/bin/env bash
# Decoding program texts of 10 MB and 50 MB in a few shapes.
set -euo pipefail
"$1/bench/bench_decode" 10
"$1/bench/bench_decode" 50
