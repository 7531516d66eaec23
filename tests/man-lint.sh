#!/usr/bin/env bash
# The man pages pass mandoc's lint and groff's warnings without a word.
# Usage: tests/man-lint.sh PAGE...
set -euo pipefail
said=$(for page in "$@"; do
    mandoc -Tlint -W warning "$page" 2>&1
    groff -ww -man -z "$page" 2>&1
done)
if [ -n "$said" ]; then
    printf '%s\n' "$said"
    exit 1
fi
