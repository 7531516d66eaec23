#!/usr/bin/env bash
# Runs the real pellith in a real terminal emulator on a virtual X server and
# types at it as a user would: a program's number input gets "1234", Alt+1,
# Shift+Left, Delete, Shift+Home, "5" and Enter, which must give 5123. Each
# of those keys changes the result if the emulator's sequence for it is
# misread, ignored, or swallows the key after it (Alt+1 must be ignored, not
# typed as a character with the eighth bit set).
#
# Usage: tests/terminal/emulator-smoke.sh xterm|urxvt|stterm PELLITH
# What pellith writes is copied to a file by script(1), which runs it on a
# pseudo-terminal of its own inside the emulator; every wait polls that file
# (or the window) against a deadline.
set -euo pipefail

emulator=$1
pellith=$(realpath "$2")
for tool in Xvfb xdotool script "$emulator"; do
    command -v "$tool" >/dev/null || { echo "missing: $tool (scripts/install-deps test)" >&2; exit 1; }
done

work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# Waits up to 8 s for the command to succeed.
wait_for() {
    local what=$1
    shift
    for _ in $(seq 160); do
        if "$@"; then return 0; fi
        sleep 0.05
    done
    echo "$emulator: timed out waiting for $what" >&2
    [ -f "$work/log" ] && { echo "pellith wrote:" >&2; od -c "$work/log" | tail -n 20 >&2; }
    exit 1
}
log_has() { [ -f "$work/log" ] && grep -qa -- "$1" "$work/log"; }

# -noreset: by default an X server resets when its last client leaves, and a
# client that connects meanwhile is turned away ("can't open display"); the
# probe below is such a last client, right before the emulator connects.
Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp -noreset 3>"$work/display" \
    2>"$work/xvfb.log" &
pids+=($!)
wait_for "the X server" test -s "$work/display"
export DISPLAY=":$(tr -dc 0-9 <"$work/display")"
# The server says its number once it listens; wait until it also answers a
# client, so that the emulator never starts against a server still busy.
wait_for "the X server to answer" xdotool getdisplaygeometry

printf '?"<".">"' >"$work/n.pel"  # reads a number and writes it as <number>
inner="cd '$work' && script -qfec '$pellith' log; echo \$? >status"
case $emulator in
    xterm) xterm -geometry 80x25+0+0 -e sh -c "$inner" & ;;
    urxvt) urxvt -geometry 80x25+0+0 -e sh -c "$inner" & ;;
    stterm) stterm -g 80x25+0+0 -e sh -c "$inner" & ;;
    *) echo "unknown emulator: $emulator" >&2; exit 2 ;;
esac
terminal=$!
pids+=("$terminal")

window=""
find_window() { window=$(xdotool search --onlyvisible --pid "$terminal" 2>/dev/null | head -n 1); [ -n "$window" ]; }
wait_for "the window" find_window
# No window manager: the keyboard goes to the window under the pointer.
xdotool mousemove --window "$window" 40 40
wait_for "the file name prompt" log_has '?'

xdotool type --delay 20 n.pel
xdotool key --delay 20 Return
wait_for "the number prompt" log_has '? '
xdotool key --delay 20 1 2 3 4 alt+1 shift+Left Delete shift+Home 5 Return
wait_for "the number" log_has '<[0-9]*>'
got=$(grep -ao '<[0-9]*>' "$work/log" | head -n 1)
xdotool key Return  # the closing key wait
wait_for "pellith to end" test -s "$work/status"
wait_for "the emulator to close" sh -c "! kill -0 $terminal 2>/dev/null"

status=$(cat "$work/status")
if [ "$got" != "<5123>" ] || [ "$status" != 0 ]; then
    echo "$emulator: got $got and exit status $status; want <5123> and 0" >&2
    exit 1
fi
echo "$emulator: $got"
