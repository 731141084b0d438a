#!/usr/bin/env bash
# End-to-end: a desktop run recorded with JOX_RECORD and replayed by jox-sim shows the same.
#   tests/e2e/record.sh [BUILD_DIR]      (default: build)
# jox runs under Xvfb at 640x480 with no window manager, so that its picture is the display's
# own pixels one to one; xdotool types a name and a few keys, the screen is taken, then
# Ctrl+Scroll Lock three times ends it. The recording, replayed, must end the program the
# same way (status 0, not at --until) and show the same picture just before the exit keys.
# Installs nothing; every wait is bounded. Ends with "N passed, N failed".
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/common.sh"
use_build record "${1:-}"
need Xvfb xdotool xwd
need_convert compare
need_file "$build/jox" "$build/jox-sim"
requirements record "apt-get install xvfb xdotool x11-apps imagemagick; build first"

. "$here/x_session.sh"
x_session_screen=640x480x24
start_x_session 240 259 xvfb none || { fail "X session" "$x_session_error"; finish; }

record=$work/run.jox-sim
(cd "$build" && JOX_RECORD=$record SDL_AUDIODRIVER=dummy exec ./jox VENRA! 4) >"$work/jox.log" 2>&1 &
jox_pid=$!
pids+=($jox_pid)
if ! wait_window 20; then
    fail "jox shows its window" "$(cat "$work/jox.log")"
    finish
fi
sleep 3
xdotool key space
sleep 1.5
xdotool key --delay 700 a 7 F1 Return b slash
sleep 1.5
shot "$work/desktop.png"
way_out
check_exit "$jox_pid" "jox ends with status 0"
grep -q '^0 word VENRA!$' "$record" && grep -q '^0 option layout ' "$record" &&
    pass "the recording holds the words and the layout" ||
    fail "the recording holds the words and the layout" "$(head -n 8 "$record")"

# The moment before the exit keys: the first Ctrl make (1D) in the recording.
ctrl_ms=$(awk '$2 == "make" && $3 == "1D" { print $1; exit }' "$record")
if [ -z "$ctrl_ms" ]; then
    fail "the recording holds the exit keys" "$(tail -n 5 "$record")"
    finish
fi
(cd "$build" && ./jox-sim --script "$record" --shot "$((ctrl_ms - 1)):$work/replay.png" --until 600000) \
    >"$work/sim.log" 2>&1
sim_status=$?
[ "$sim_status" = 0 ] && pass "the replay ends the program the same way (status 0)" ||
    fail "the replay ends the program the same way" "jox-sim status $sim_status: $(cat "$work/sim.log")"
differ=$("$compare" -metric AE "$work/desktop.png" "$work/replay.png" null: 2>&1 | cut -d' ' -f1)
if [ "$differ" = 0 ]; then
    pass "the replay shows the desktop's picture, pixel for pixel"
else
    fail "the replay shows the desktop's picture" "$differ pixels differ"
    cp "$work/desktop.png" "$work/replay.png" "$record" "${TMPDIR:-/tmp}/" 2>/dev/null
fi
finish
