#!/usr/bin/env bash
# Runs the real pellith in a real terminal emulator on a virtual X server and
# uses it as a user would. One scenario a run:
#
#   keys     a program's number input gets "1234", Alt+1, Shift+Left, Delete,
#            Shift+Home, "5" and Enter, which must give 5123. Each of those
#            keys changes the result if the emulator's sequence for it is
#            misread, ignored, or swallows the key after it (Alt+1 must be
#            ignored, not typed as a character with the eighth bit set).
#   close    an endless loop runs ("[a#1a]") and the window goes away: pellith
#            must end within a few seconds, by SIGHUP, whether the emulator
#            sends a hang-up (xterm, rxvt-unicode) or only closes the
#            terminal (st).
#   rewrap   (rxvt-unicode) a line of 101 cells at the file-name prompt, then
#            the window narrows from 80 columns to 50: rxvt-unicode re-wraps
#            its rows (its scrollback holds rows), and the line must stand
#            once, on three rows, with the cursor after it. The screen is read
#            through an extension of its own (urxvt/pellith-screen).
#
# Usage: tests/terminal/emulator-smoke.sh xterm|urxvt|stterm PELLITH [SCENARIO]
# In the keys and rewrap scenarios, what pellith writes is copied to a file by
# script(1), which runs it on a pseudo-terminal of its own inside the
# emulator; in the close scenario pellith runs on the emulator's own
# terminal. Every wait polls against a deadline.
set -euo pipefail

emulator=$1
pellith=$(realpath "$2")
scenario=${3:-keys}
here=$(cd "$(dirname "$0")" && pwd)
for tool in Xvfb xdotool script "$emulator"; do
    command -v "$tool" >/dev/null || { echo "missing: $tool (scripts/install-deps test)" >&2; exit 1; }
done

work=$(mktemp -d)
pids=()
# The processes under the emulator's shell (script and pellith): pellith runs
# on, on script's terminal, when the emulator has gone.
descendants() {
    local child
    for child in $(pgrep -P "$1"); do
        descendants "$child"
        echo "$child"
    done
}
cleanup() {
    local left=()
    [ -s "$work/shell" ] && mapfile -t left < <(descendants "$(cat "$work/shell")")
    for pid in "${pids[@]}" "${left[@]}"; do kill -9 "$pid" 2>/dev/null || true; done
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
    [ -f "$work/screen" ] && { echo "the screen:" >&2; cat "$work/screen" >&2; }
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
printf '"looping"[a#1a]' >"$work/loop.pel"
# The shell says who it is first.
case $scenario in
    keys) inner="cd '$work' && echo \$\$ >shell && script -qfec '$pellith' log; echo \$? >status" ;;
    # The shell waits for pellith whatever comes (a hang-up is trapped, not
    # ignored: pellith gets it as it comes) and writes how it ended.
    close) inner="cd '$work' && echo \$\$ >shell && trap : HUP; '$pellith'; echo \$? >status" ;;
    # Rows in the scrollback first: rxvt-unicode re-wraps only then.
    rewrap) inner="cd '$work' && echo \$\$ >shell && seq 40 && script -qfec '$pellith' log; echo \$? >status" ;;
    *) echo "unknown scenario: $scenario" >&2; exit 2 ;;
esac
case $emulator in
    xterm) xterm -geometry 80x25+0+0 -e sh -c "$inner" & ;;
    urxvt)
        PELLITH_SCREEN="$work/screen" urxvt -perl-lib "$here/urxvt" -pe pellith-screen \
            -geometry 80x25+0+0 -e sh -c "$inner" &
        ;;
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

case $scenario in
keys)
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
    ;;
close)
    # The emulator runs sh, sh runs pellith.
    find_pellith() {
        [ -s "$work/shell" ] && pellith_pid=$(pgrep -P "$(cat "$work/shell")" | head -n 1) &&
            [ -n "$pellith_pid" ]
    }
    wait_for "pellith to start" find_pellith
    sleeping() { [ "$(ps -o stat= -p "$pellith_pid" | cut -c1)" = S ]; }
    wait_for "the file name prompt" sleeping
    xdotool type --delay 20 loop.pel
    xdotool key --delay 20 Return
    # The loop never waits: pellith runs on and on.
    running() { [ "$(ps -o stat= -p "$pellith_pid" | cut -c1)" = R ]; }
    wait_for "the loop" running
    # The window goes as it goes when closed: its connection to the X server
    # ends, and so does the emulator.
    xdotool windowkill "$window"
    wait_for "pellith to end" sh -c "! kill -0 $pellith_pid 2>/dev/null"
    wait_for "the shell to say how pellith ended" test -s "$work/status"
    status=$(cat "$work/status")
    if [ "$status" != 129 ]; then
        echo "$emulator: pellith ended with $status; want 129 (SIGHUP)" >&2
        exit 1
    fi
    echo "$emulator: ended by SIGHUP"
    ;;
rewrap)
    [ "$emulator" = urxvt ] || { echo "rewrap: rxvt-unicode only" >&2; exit 2; }
    wait_for "the file name prompt" log_has '?'
    letters=$(printf 'abcdefghijklmnopqrstuvwxyz%.0s' 1 2 3 4 | head -c 100)
    xdotool type --delay 5 "$letters"
    line="?$letters"
    shows() { [ -f "$work/screen" ] && grep -qxF -- "$1" "$work/screen"; }
    wait_for "the line at 80 columns" shows "${line:80}|"
    xdotool windowsize --usehints "$window" 50 25
    wait_for "the window to narrow" grep -q 'size 50x25' "$work/screen"
    # The line on three rows, once, the cursor after it.
    at_50() {
        local first
        first=$(grep -n -xF -- "${line:0:50}|" "$work/screen" | head -n 1 | cut -d: -f1)
        [ -n "$first" ] &&
            [ "$(sed -n "$((first + 1))p;$((first + 2))p" "$work/screen")" = \
                "$(printf '%s|\n%s|' "${line:50:50}" "${line:100}")" ] &&
            grep -qx "cursor $((first + 2)),2 size 50x25" "$work/screen"
    }
    wait_for "the line on three rows of 50 columns" at_50
    if [ "$(grep -c -F -- "${line:0:20}" "$work/screen")" != 1 ]; then
        echo "$emulator: after narrowing to 50 columns the line stands more than once:" >&2
        cat "$work/screen" >&2
        exit 1
    fi
    xdotool key --delay 20 Escape  # the line blanked
    # Once it is: a key that followed the Escape at once could reach pellith
    # in the same read as it, and ESC with a key is that key with Alt.
    blanked() { ! grep -qF -- "${line:1:20}" "$work/screen" && grep -qx '?|' "$work/screen"; }
    wait_for "the line blanked" blanked
    xdotool type --delay 20 '#esc'
    xdotool key --delay 20 Return
    wait_for "pellith to end" test -s "$work/status"
    [ "$(cat "$work/status")" = 0 ] || { echo "$emulator: exit status $(cat "$work/status")" >&2; exit 1; }
    echo "$emulator: the line stands once after re-wrapping"
    ;;
esac
