#!/usr/bin/env bash
# Runs every program of the suite in pellith at its test size, with standard
# input and output redirected, and compares its output with NAME.out.
# Usage: bench/suite/check-outputs.sh PELLITH
set -euo pipefail
pellith=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
source "$(dirname "$0")/lib.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$suite_dir"
failed=0
while read -r name test _; do
    { printf '%s.pel\n' "$name"; suite_input "$name" "$test"; } >"$work/$name.in"
    "$pellith" <"$work/$name.in" >"$work/$name.raw"
    if ! suite_program_output "$work/$name.raw" | cmp - "$name.out"; then
        echo "$name: pellith's output differs from $name.out" >&2
        failed=1
    fi
done < <(suite_programs)
exit $failed
