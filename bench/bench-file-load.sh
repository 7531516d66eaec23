#!/usr/bin/env bash
# Loading a 50 MB program file through the reader.
set -euo pipefail
"$1/bench/bench_file_load" 50
