#!/usr/bin/env bash
# End-to-end test of jox on native Wayland, under sway (headless, two outputs, pixman).
#   tests/e2e/sway.sh [BUILD_DIR]
# Pictures come from grim, keys from wtype (its own keymap: keys by keysym). sway refuses
# root, so everything runs as an unprivileged user. Every wait is bounded (about half a
# minute in all). Ends with "N passed, N failed" and a non-zero status on failure.
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/common.sh"
use_build sway "${1:-}"

need sway grim wtype
need_convert
requirements sway "apt-get install sway grim wtype imagemagick"

. "$here/user_session.sh"
if ! start_user_session "$build"; then
    skip "sway tests" "$user_session_error"
    finish
fi

# The background colour no picture of jox has.
bg='#ff00ff'
if ! start_sway "xwayland disable
output HEADLESS-1 resolution 1024x768 position 0 0
output HEADLESS-2 resolution 1024x768 position 1024 0
output * bg $bg solid_color
bindsym Mod4+Return exec touch $work/out/binding-fired" 2; then
    fail "sway starts" "$sway_error"
    finish
fi
wl() { as_user WAYLAND_DISPLAY="$socket" "$@"; }
wl_bg() { as_user_bg WAYLAND_DISPLAY="$socket" "$@"; }
sleep 1

# Pixels of the background colour in one output's part of the picture (x offset $2).
background_pixels() {
    "$convert" "$1" -crop 1024x768+"$2"+0 +repage -fill black +opaque "$bg" -fill white \
        -opaque "$bg" -format '%[fx:round(mean*w*h)]' info: 2>/dev/null || echo unknown
}
# The picture is grim's: the whole compositor's outputs.
shot() { wl grim "$work/out/$1" 2>/dev/null && cp "$work/out/$1" "$work/$1"; }

wl_bg SDL_AUDIODRIVER=dummy "$work/app/jox" >"$work/jox.out" 2>"$work/jox.err" </dev/null &
jox_pid=$!
pids+=($jox_pid)
# Calibration, then the title.
n=0
for _ in $(seq 40); do
    sleep 0.25
    shot title.png || continue
    n=$(colours "$work/title.png")
    # Both outputs drawn (the second window may be configured a little later).
    [ "$n" -ge 4 ] && [ "$(background_pixels "$work/title.png" 1024)" = 0 ] && break
done
if [ "$n" -ge 4 ]; then pass "without X, jox shows its title ($n colours)"; else fail "without X, jox shows its title" "$n colours; $(head -c 300 "$work/jox.err")"; fi
left=$(background_pixels "$work/title.png" 0)
right=$(background_pixels "$work/title.png" 1024)
if [ "$left" = 0 ]; then pass "the first output is all jox's"; else fail "the first output is all jox's" "$left background pixels"; fi
if [ "$right" = 0 ]; then pass "the second output is all jox's"; else fail "the second output is all jox's" "$right background pixels"; fi

# sway's own binding does not fire while jox holds the shortcuts.
wl wtype -M logo -k Return -m logo
sleep 1
if [ ! -e "$work/out/binding-fired" ]; then pass "sway's Mod4+Return stays with jox"; else fail "sway's Mod4+Return stays with jox" "the binding fired"; fi
if alive "$jox_pid"; then pass "jox still runs after Mod4+Return"; else fail "jox still runs after Mod4+Return"; fi

# The compositor takes the shortcuts back (as GNOME's Super+Escape does): jox asks again.
if as_user SWAYSOCK="$(ls "$rt"/sway-ipc.*.sock 2>/dev/null | head -n 1)" \
    swaymsg 'seat seat0 shortcuts_inhibitor deactivate' >"$work/swaymsg.out" 2>&1; then
    sleep 1.5
    wl wtype -M logo -k Return -m logo
    sleep 1
    if [ ! -e "$work/out/binding-fired" ]; then pass "shortcuts taken back are asked for again"; else fail "shortcuts taken back are asked for again" "the binding fired"; fi
else
    fail "swaymsg takes the shortcuts back" "$(head -c 300 "$work/swaymsg.out")"
fi

sway() { as_user SWAYSOCK="$(ls "$rt"/sway-ipc.*.sock 2>/dev/null | head -n 1)" swaymsg "$@"; }
# jox's windows as "OUTPUT FULLSCREEN_MODE", one a line.
jox_views() {
    sway -t get_tree 2>/dev/null | jq -r '.nodes[] | select(.type == "output") | .name as $o |
        .. | objects | select(.app_id? == "jox") | "\($o) \(.fullscreen_mode)"' | sort
}
# The window on OUTPUT, focused, holds the shortcuts (Mod4+Return fires no binding): NAME.
holds_shortcuts_on() {
    sway focus output "$1" >/dev/null 2>&1
    sleep 0.5
    wl wtype -M logo -k Return -m logo
    sleep 1
    if [ ! -e "$work/out/binding-fired" ]; then pass "$2"; else fail "$2" "the binding fired"; fi
    sway focus output HEADLESS-1 >/dev/null 2>&1
}
# Each window holds the shortcuts of its own: the second output's too, once it has the focus.
holds_shortcuts_on HEADLESS-2 "the second output's window holds the shortcuts too"

# Full screen taken away is asked for again.
sway '[app_id=jox] fullscreen disable' >/dev/null 2>&1
sleep 1.5
views=$(jox_views)
if [ "$views" = "$(printf 'HEADLESS-1 1\nHEADLESS-2 1')" ]; then pass "full screen dropped is asked for again"; else fail "full screen dropped is asked for again" "$(echo $views)"; fi

# An output plugged in gets a window of its own, full screen, holding the shortcuts.
sway create_output >/dev/null 2>&1
for _ in $(seq 30); do [ "$(jox_views | wc -l)" -ge 3 ] && break; sleep 0.1; done
sleep 0.5
views=$(jox_views)
if [ "$(echo "$views" | grep -c ' 1$')" = 3 ] && [ "$(echo "$views" | cut -d' ' -f1 | sort -u | wc -l)" = 3 ]; then
    pass "a new output gets a full-screen window"
else
    fail "a new output gets a full-screen window" "$(echo $views)"
fi
holds_shortcuts_on HEADLESS-3 "the new output's window holds the shortcuts"

# A key leaves the title page first. Then the way out: Ctrl held, Scroll Lock three times
# (each light exchange over before the next key).
wl wtype -k space
sleep 1.5
wl wtype -P Control_L -s 500 -P Scroll_Lock -p Scroll_Lock -s 700 -P Scroll_Lock -p Scroll_Lock \
    -s 700 -P Scroll_Lock -p Scroll_Lock -s 500 -p Control_L
check_exit "$jox_pid" "Ctrl+Scroll Lock three times ends it with status 0"

# The binding works again once jox has gone: the check above could not pass by accident.
wl wtype -M logo -k Return -m logo
for _ in $(seq 20); do [ -e "$work/out/binding-fired" ] && break; sleep 0.1; done
if [ -e "$work/out/binding-fired" ]; then pass "after jox, Mod4+Return fires again"; else fail "after jox, Mod4+Return fires again"; fi

# The compositor goes: jox ends with status 1 and one line saying so.
wl_bg SDL_AUDIODRIVER=dummy "$work/app/jox" >"$work/jox2.out" 2>"$work/jox2.err" </dev/null &
jox_pid=$!
pids+=($jox_pid)
for _ in $(seq 40); do [ "$(jox_views | wc -l)" -ge 1 ] && break; sleep 0.25; done
sleep 1
kill "${pids[0]}"
if wait_exit "$jox_pid" 10; then
    status=$(cat "$work/status.$jox_pid")
    lines=$(grep -c '' "$work/jox2.err")
    if [ "$status" = 1 ] && [ "$lines" = 1 ] && grep -q '^jox: .*Wayland' "$work/jox2.err"; then
        pass "the compositor gone, jox ends with status 1 and one line"
    else
        fail "the compositor gone, jox ends with status 1 and one line" "status $status, $(head -c 300 "$work/jox2.err")"
    fi
else
    fail "the compositor gone, jox ends" "still running"
fi

finish
