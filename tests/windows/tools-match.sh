#!/usr/bin/env bash
# The Windows pellith-run, pellith-check and pellith-trace give the bytes and
# the exit status the Linux ones give, on every example:
#   tools-match.sh EMULATOR WINDOWS_BUILD LINUX_BUILD SOURCE
set -euo pipefail
emulator=$1 windows=$2 linux=$3 source=$4
cd "$source/examples"
status=0
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# same INPUT TOOL ARG...: the tool of each build on the same arguments and
# standard input. Standard output and standard error apart: how the two
# interleave in one pipe is the scheduler's business.
same() {
    local input=$1 tool=$2 stream
    shift 2
    local linuxStatus=0 windowsStatus=0
    "$linux/$tool" "$@" <"$input" >"$tmp/linux.out" 2>"$tmp/linux.err" || linuxStatus=$?
    "$emulator" "$windows/$tool.exe" "$@" <"$input" >"$tmp/windows.out" 2>"$tmp/windows.err" ||
        windowsStatus=$?
    for stream in out err; do
        if ! cmp -s "$tmp/linux.$stream" "$tmp/windows.$stream"; then
            echo "differs: $tool $*, standard $stream" >&2
            diff <(od -c "$tmp/linux.$stream") <(od -c "$tmp/windows.$stream") | head -20 >&2 || true
            status=1
        fi
    done
    if [ "$linuxStatus" -ne "$windowsStatus" ]; then
        echo "differs: $tool $*, exit status $linuxStatus on Linux, $windowsStatus on Windows" >&2
        status=1
    fi
}

for program in *.pel; do
    answers=/dev/null
    [ -f "${program%.pel}.in" ] && answers=${program%.pel}.in
    same "$answers" pellith-run "$program"
    same /dev/null pellith-check "$program"
    same "$answers" pellith-trace "$program"
    same "$answers" pellith-trace --profile "$program"
done
# A program on standard input, a missing file (with the system's reason),
# a folder.
same hello.pel pellith-check -
same /dev/null pellith-check missing.pel
same /dev/null pellith-run missing.pel
same /dev/null pellith-trace .
[ $status -eq 0 ] && echo "pellith-run, pellith-check and pellith-trace agree on every example"
exit $status
