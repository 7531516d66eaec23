#!/usr/bin/env bash
# The man pages pass mandoc's lint (style messages included) and groff's
# warnings without a word, carry a real date, have the sections a reader looks
# for, name the installed language reference, and point at nothing in the
# source tree.
# Usage: tests/docs/man-lint.sh PAGE...
set -euo pipefail
said=$(for page in "$@"; do
    name=$(basename "$page")
    mandoc -Tlint "$page" 2>&1
    groff -ww -man -z "$page" 2>&1
    date=$(sed -n 's/^\.TH [^ ]* [0-9] "\([^"]*\)".*/\1/p' "$page")
    if ! [[ "$date" =~ ^[0-9]{4}-[0-9]{2}-[0-9]{2}$ ]] || ! date -d "$date" >/dev/null 2>&1; then
        echo "$name: .TH has no valid date: '$date'"
    fi
    for section in SYNOPSIS DESCRIPTION EXAMPLES "EXIT STATUS" "SEE ALSO"; do
        grep -qE "^\.SH \"?$section\"?$" "$page" || echo "$name: no $section section"
    done
    sed -n '/^\.SH "\{0,1\}SEE ALSO/,$p' "$page" | grep -q '/usr/share/doc/pellith/language\.md' ||
        echo "$name: SEE ALSO does not name /usr/share/doc/pellith/language.md"
    grep -nE '(^|[^/[:alnum:]])(app|bench|build|docs|examples|tests)/' "$page" |
        sed "s/^/$name: points into the source tree: /" || true
done)
if [ -n "$said" ]; then
    printf '%s\n' "$said"
    exit 1
fi
