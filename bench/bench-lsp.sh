#!/usr/bin/env bash
# pellith-lsp: diagnostics after a change to a 1 MB program (goal: under 200 ms).
set -euo pipefail
"$1/bench/bench_lsp" "$1/pellith-lsp" 1
