#!/usr/bin/env bash
# End-to-end test of jox on weston (the reference compositor, which offers no shortcuts
# inhibitor), nested in an Xvfb of its own (pixman); keys and pictures through that X server.
#   tests/e2e/weston.sh [BUILD_DIR]
# JOX_TEST_DISPLAYS=FIRST-LAST: the X display numbers it may take (default 170-179).
# Checks: jox covers weston's output (its panel included), full screen taken away (weston's
# Super+Shift+F) is asked for again, the way out, and weston ended under a running jox ends
# jox with status 1 and one "jox: " line. Ends with "N passed, N failed".
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/common.sh"
use_build weston "${1:-}"

need weston Xvfb xdotool xwd
need_convert
requirements weston "apt-get install weston xvfb xdotool x11-apps imagemagick"

. "$here/user_session.sh"
if ! start_user_session "$build"; then
    skip "weston tests" "$user_session_error"
    finish
fi

first=170 last=179
case "${JOX_TEST_DISPLAYS:-}" in *[0-9]-[0-9]*) first=${JOX_TEST_DISPLAYS%-*}; last=${JOX_TEST_DISPLAYS#*-} ;; esac
x=
for n in $(seq "$first" "$last"); do
    if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then x=":$n"; break; fi
done
if [ -z "$x" ]; then fail "a free X display" "none in $first-$last"; finish; fi
export DISPLAY=$x
Xvfb "$x" -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done

# weston and its desktop shell (a panel along the top); its Wayland socket is ours to name.
start_weston() {
    as_user_bg DISPLAY="$x" weston --backend=x11-backend.so --use-pixman --width=1024 --height=768 \
        --socket=wayland-jox-w1 >"$work/weston.log" 2>&1 &
    weston_pid=$!
    pids+=($weston_pid)
    for _ in $(seq 100); do [ -S "$rt/wayland-jox-w1" ] && return 0; sleep 0.1; done
    return 1
}
if ! start_weston; then
    fail "weston starts" "$(tail -n 3 "$work/weston.log")"
    finish
fi
sleep 2
shot "$work/desktop.png"
start_jox() {
    as_user_bg WAYLAND_DISPLAY=wayland-jox-w1 SDL_AUDIODRIVER=dummy "$@" "$work/app/jox" \
        >"$work/jox.out" 2>"$work/jox.err" </dev/null &
    jox_pid=$!
    pids+=($jox_pid)
}
# How far the top strip (weston's panel) of picture $1 is from the desktop's, 0-1000.
panel_distance() {
    "$convert" "$1" "$work/desktop.png" -crop 1024x32+0+0 +repage -compose difference -composite \
        -format '%[fx:round(1000*maxima)]' info: 2>/dev/null | head -n 1
}
# The first run traces its requests (WAYLAND_DEBUG): what it asked weston for can be counted.
start_jox WAYLAND_DEBUG=client
asked() { grep -c 'xdg_toplevel@[0-9]*\.set_fullscreen' "$work/jox.err"; }
if wait_title "$work/title.png"; then pass "jox shows its title on weston ($n colours)"; else fail "jox shows its title on weston" "$best colours; $(head -c 300 "$work/jox.err")"; fi
d=$(panel_distance "$work/title.png")
if [ "${d:-0}" -gt 100 ]; then pass "jox covers weston's panel"; else fail "jox covers weston's panel" "distance ${d:-unknown}"; fi

# A key: the typing screen.
xdotool key space
sleep 1.5
shot "$work/typing.png"
if [ "$("$compare" -metric AE "$work/title.png" "$work/typing.png" null: 2>&1)" != 0 ]; then pass "keys reach jox on weston"; else fail "keys reach jox on weston" "the title stays"; fi

# weston's Super+Shift+F takes full screen away: jox asks for it again, and covers the panel.
before=$(asked)
xdotool key super+shift+f
sleep 2
shot "$work/after.png"
d=$(panel_distance "$work/after.png")
after=$(asked)
if [ "$after" -gt "$before" ] && [ "${d:-0}" -gt 100 ]; then
    pass "full screen taken away is asked for again (asked $before, then $after times)"
else
    fail "full screen taken away is asked for again" "asked $before then $after times, panel distance ${d:-unknown}"
fi
way_out
check_exit "$jox_pid" "Ctrl+Scroll Lock three times ends it with status 0"

# weston ends under a running jox: status 1 and one line.
start_jox
wait_title "$work/title2.png"
kill "$weston_pid"
if wait_exit "$jox_pid" 10; then
    status=$(cat "$work/status.$jox_pid")
    if [ "$status" = 1 ] && [ "$(grep -c '' "$work/jox.err")" = 1 ] && grep -q '^jox: .*Wayland' "$work/jox.err"; then
        pass "weston gone, jox ends with status 1 and one line"
    else
        fail "weston gone, jox ends with status 1 and one line" "status $status, $(head -c 300 "$work/jox.err")"
    fi
else
    fail "weston gone, jox ends" "still running"
fi
# Its one-per-display lock went with it: a new weston on the same socket takes a new jox.
if start_weston; then
    sleep 2
    start_jox
    sleep 3
    if alive "$jox_pid" && ! grep -q 'already running' "$work/jox.err"; then pass "the lock went with it"; else fail "the lock went with it" "$(head -c 300 "$work/jox.err")"; fi
else
    fail "weston starts again" "$(tail -n 3 "$work/weston.log")"
fi

finish
