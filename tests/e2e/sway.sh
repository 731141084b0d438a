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

finish
