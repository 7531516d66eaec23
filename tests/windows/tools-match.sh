#!/usr/bin/env bash
# The Windows pellith-check and pellith-trace give the bytes the Linux ones
# give, on every example: tools-match.sh EMULATOR WINDOWS_BUILD CHECK TRACE SOURCE
set -euo pipefail
emulator=$1 windows=$2 check=$3 trace=$4 source=$5
cd "$source/examples"
status=0
# Standard output and standard error apart: how the two interleave in one
# pipe is the scheduler's business.
compare() {
    local what=$1 stream
    for stream in out err; do
        if ! cmp -s "$tmp/linux.$stream" "$tmp/windows.$stream"; then
            echo "differs: $what, standard $stream" >&2
            diff <(od -c "$tmp/linux.$stream") <(od -c "$tmp/windows.$stream") | head -20 >&2 || true
            status=1
        fi
    done
}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
for program in *.pel; do
    answers=/dev/null
    [ -f "${program%.pel}.in" ] && answers=${program%.pel}.in
    "$check" "$program" >"$tmp/linux.out" 2>"$tmp/linux.err" || true
    "$emulator" "$windows/pellith-check.exe" "$program" >"$tmp/windows.out" 2>"$tmp/windows.err" || true
    compare "pellith-check $program"
    "$trace" "$program" <"$answers" >"$tmp/linux.out" 2>"$tmp/linux.err" || true
    "$emulator" "$windows/pellith-trace.exe" "$program" <"$answers" >"$tmp/windows.out" 2>"$tmp/windows.err" || true
    compare "pellith-trace $program"
done
# A missing file, with the system's reason.
"$check" missing.pel >"$tmp/linux.out" 2>"$tmp/linux.err" || true
"$emulator" "$windows/pellith-check.exe" missing.pel >"$tmp/windows.out" 2>"$tmp/windows.err" || true
compare "pellith-check of a missing file"
[ $status -eq 0 ] && echo "pellith-check and pellith-trace agree on every example"
exit $status
