#!/usr/bin/env bash
# End-to-end test of jox's keyboard layout under a real X server (Xvfb + openbox): the
# server's keymap set to German with setxkbmap, the name earned with the keys marked Z and
# Ö; JOX_LAYOUT overriding the desktop; an unknown JOX_LAYOUT never stopping the start.
#   tests/e2e/layout.sh [BUILD_DIR] [FIRST_DISPLAY LAST_DISPLAY]
# The display numbers: the arguments, else 150 159; JOX_TEST_DISPLAYS=FIRST-LAST overrides
# both (see x_session.sh).
# Ends with the line "N passed, N failed" and a non-zero status on failure.
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/common.sh"
use_build "e2e layout" "${1:-}"
first=${2:-150}
last=${3:-159}
jox=$build/jox

need Xvfb openbox xdotool xwd setxkbmap
need_convert
need_file "$jox"
requirements "e2e layout" "apt-get install xvfb openbox xdotool x11-apps x11-xkb-utils imagemagick; build first"

. "$here/x_session.sh"
start_x_session "$first" "$last" || { fail "X session" "$x_session_error"; finish; }

stop() {
    kill -TERM "$1" 2>/dev/null
    wait_exit "$1" 10 || kill -KILL "$1" 2>/dev/null
}

# --- the server's keymap: German; the name ZÖ earned with the keys marked Z and Ö ---
setxkbmap -layout de
SDL_AUDIODRIVER=dummy "$jox" "ZÖ" >"$work/de.out" 2>"$work/de.err" </dev/null &
de_pid=$!
pids+=($de_pid)
wait_window 20
if wait_title "$work/title.png"; then
    xdotool key space
    sleep 1
    # On the German keymap these keysyms are the keys marked Z and Ö (US Y and ;).
    xdotool key z
    sleep 1
    xdotool key odiaeresis
    if wait_sparks "$work/finale.png"; then
        pass "on the German keymap the keys marked Z and Ö earn the name ZÖ"
    else
        fail "on the German keymap the keys marked Z and Ö earn the name ZÖ" "at most $best colours; $(head -c 300 "$work/de.err")"
    fi
else
    fail "the title under the German keymap" "$(head -c 300 "$work/de.err")"
fi
if [ ! -s "$work/de.err" ]; then pass "no warning: Ö is on a key"; else fail "no warning: Ö is on a key" "$(head -c 300 "$work/de.err")"; fi
stop "$de_pid"

# --- JOX_LAYOUT=us overrides the desktop: no key gives Ö, the name is Z ---
JOX_LAYOUT=us SDL_AUDIODRIVER=dummy "$jox" "ZÖ" >"$work/us.out" 2>"$work/us.err" </dev/null &
us_pid=$!
pids+=($us_pid)
wait_window 20
if grep -qx "jox: no key on this keyboard gives 'Ö', so the name is 'Z'" "$work/us.err"; then
    pass "JOX_LAYOUT=us overrides the desktop and names the letter left out"
else
    fail "JOX_LAYOUT=us overrides the desktop and names the letter left out" "$(head -c 300 "$work/us.err")"
fi
stop "$us_pid"

# --- an unknown JOX_LAYOUT: one line, and jox starts on the US table ---
JOX_LAYOUT=xx SDL_AUDIODRIVER=dummy "$jox" >"$work/xx.out" 2>"$work/xx.err" </dev/null &
xx_pid=$!
pids+=($xx_pid)
if wait_window 20 && wait_title "$work/title.png"; then started=yes; else started=no; fi
lines=$(wc -l <"$work/xx.err")
if [ "$started" = yes ] && [ "$lines" -eq 1 ] && grep -q '^jox: JOX_LAYOUT: no keyboard layout "xx"' "$work/xx.err"; then
    pass "an unknown JOX_LAYOUT gives one line and the start goes on"
else
    fail "an unknown JOX_LAYOUT gives one line and the start goes on" "started $started: $(head -c 300 "$work/xx.err")"
fi
stop "$xx_pid"
setxkbmap -layout us

finish
