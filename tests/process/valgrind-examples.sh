#!/usr/bin/env bash
# Runs every example under valgrind's memcheck: no invalid access, no leak,
# and still the expected output. Usage: valgrind-examples.sh PELLITH EXAMPLES_DIR
set -euo pipefail
pellith=$1
examples=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
for program in "$examples"/*.pel; do
    name=$(basename "$program" .pel)
    answers=""
    [ -f "$examples/$name.in" ] && answers=$(cat "$examples/$name.in")
    if ! printf '%s\n%s\n' "$program" "$answers" |
        valgrind -q --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite,indirect \
            "$pellith" >"$work/$name.out" 2>"$work/$name.log"; then
        echo "$name: valgrind reported errors"; cat "$work/$name.log"; failed=1
    elif ! cmp -s "$work/$name.out" "$examples/$name.out"; then
        echo "$name: output differs under valgrind"; failed=1
    fi
done
exit $failed
