#!/usr/bin/env bash
# End-to-end test of the desktop jox under a real X server (Xvfb + openbox).
#   tests/e2e/run.sh [BUILD_DIR]        (default: build, beside this script's tree)
# Installs nothing: it checks for Xvfb, openbox, xdotool, xwd and ImageMagick's convert and
# fails clearly when one is missing. Every wait is bounded; the whole run takes about two
# minutes (ten of the way out with a person's timing take a minute of it; JOX_E2E_SEED
# picks the timing). Ends with the line "N passed, N failed" and a non-zero status on failure.
set -u
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
. "$here/common.sh"
use_build e2e "${1:-}"
jox=$build/jox
try_grab=$build/tests/e2e_try_grab
leds=$build/tests/e2e_leds

need Xvfb openbox xdotool xwd
need_convert
need_file "$jox" "$try_grab" "$leds"
requirements e2e "apt-get install xvfb openbox xdotool x11-apps imagemagick; build first"

. "$here/x_session.sh"
# JOX_TEST_DISPLAYS=FIRST-LAST narrows the display numbers tried (see x_session.sh).
start_x_session 91 160 || { fail "X session" "$x_session_error"; finish; }

# Loud samples in the disk driver's raw 16-bit output.
loud_samples() {
    [ -s "$1" ] || { echo 0; return; }
    od -An -v -td2 -w2 "$1" | awk '$1 > 300 || $1 < -300 { n++ } END { print n + 0 }'
}
# --- a whole session: title, typing, magic name, finale, the locks held, the way out ---
leds_before=$("$leds")
audio=$work/sound.raw
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=$audio "$jox" >"$work/jox.out" 2>"$work/jox.err" </dev/null &
jox_pid=$!
pids+=($jox_pid)
if wait_window 20; then pass "the window appears"; else fail "the window appears"; fi
if wait_title "$work/title.png"; then pass "the title screen is drawn ($n colours)"; else fail "the title screen is drawn" "$n colours"; fi

# The title blinks the lights.
blinked=no
for _ in $(seq 30); do
    [ "$("$leds")" != "$leds_before" ] && { blinked=yes; break; }
    sleep 0.1
done
if [ "$blinked" = yes ]; then pass "the keyboard lights blink"; else fail "the keyboard lights blink" "stayed $leds_before"; fi

xdotool key space
sleep 1
before=$(loud_samples "$audio")
xdotool key j
sleep 1
after=$(loud_samples "$audio")
if [ "$after" -gt "$before" ]; then pass "the first letter sounds"; else fail "the first letter sounds" "loud samples $before -> $after"; fi
xdotool key o
sleep 1
xdotool key x
# The finale: a warble, then the screen of sparks.
if wait_sparks "$work/finale.png"; then pass "the finale's sparks ($best colours)"; else fail "the finale's sparks" "at most $best colours"; fi

xdotool key alt+F4
sleep 1
if alive "$jox_pid"; then pass "Alt+F4 does not end it"; else fail "Alt+F4 does not end it"; fi

"$try_grab" >"$work/grab.out" 2>&1
grab=$?
if [ "$grab" -eq 1 ]; then pass "another client cannot grab the keyboard"; else fail "another client cannot grab the keyboard" "$(cat "$work/grab.out")"; fi

for spelling in "$DISPLAY" "$DISPLAY.0" "unix$DISPLAY"; do
    DISPLAY=$spelling SDL_AUDIODRIVER=dummy timeout 10 "$jox" >"$work/second.out" 2>"$work/second.err" </dev/null
    second=$?
    if [ "$second" -eq 1 ] && grep -q "already running" "$work/second.err"; then
        pass "a second jox on the display ($spelling) is refused"
    else
        fail "a second jox on the display ($spelling) is refused" "status $second: $(cat "$work/second.err")"
    fi
done

# The lock is the display's own: another runtime folder, read-only, changes nothing. As
# root the folder is read-only only for another user, so that jox runs as nobody, from a
# copy it can reach (the build folder may lie where only its owner enters).
mkdir -m 555 "$work/other-runtime"
as_other=()
other_jox=$jox
if [ "$(id -u)" -eq 0 ]; then
    if ! command -v setpriv >/dev/null; then
        other_jox=
    elif chmod 755 "$work" && share_jox "$work/other-app"; then
        as_other=(setpriv --reuid=65534 --regid=65534 --clear-groups)
        other_jox=$work/other-app/jox
    else
        other_jox=
    fi
fi
if [ -z "$other_jox" ]; then
    skip "a second jox with another, read-only runtime folder is refused" "as root, without setpriv or a copy of jox another user can run"
else
    "${as_other[@]}" env XDG_RUNTIME_DIR="$work/other-runtime" SDL_AUDIODRIVER=dummy timeout 10 "$other_jox" >"$work/third.out" 2>"$work/third.err" </dev/null
    third=$?
    if [ "$third" -eq 1 ] && grep -q "already running" "$work/third.err"; then
        pass "a second jox with another, read-only runtime folder is refused"
    else
        fail "a second jox with another, read-only runtime folder is refused" "status $third: $(cat "$work/third.err")"
    fi
fi

# A letter ends the finale's screen saver first.
xdotool key a
sleep 1
way_out
if wait_exit "$jox_pid" 10; then
    status=$(cat "$work/status.$jox_pid")
    if [ "$status" -eq 0 ]; then pass "Ctrl+Scroll Lock three times ends it with status 0"; else fail "Ctrl+Scroll Lock ends it" "status $status"; fi
    leds_after=$("$leds")
    if [ "$leds_after" = "$leds_before" ]; then pass "the lights and locks are as they were"; else fail "the lights and locks are as they were" "$leds_before, then $leds_after"; fi
else
    fail "Ctrl+Scroll Lock ends it" "still running"
    kill "$jox_pid" 2>/dev/null
    wait_exit "$jox_pid" 10
fi

# --- a signal ends it cleanly ---
SDL_AUDIODRIVER=dummy "$jox" >"$work/term.out" 2>"$work/term.err" </dev/null &
term_pid=$!
pids+=($term_pid)
wait_window 20 >/dev/null
sleep 1
kill -TERM "$term_pid"
if wait_exit "$term_pid" 10; then
    status=$(cat "$work/status.$term_pid")
    if [ "$status" -eq 143 ]; then pass "SIGTERM ends it with status 143"; else fail "SIGTERM ends it with status 143" "status $status"; fi
else
    fail "SIGTERM ends it" "still running"
    kill -KILL "$term_pid" 2>/dev/null
fi

# --- the lights follow their locks again after the end ---
# Each light matches its lock, and still does after two presses of each lock key.
lights_follow() {
    local k state
    state=$("$leds" --check) || { echo "$state"; return 1; }
    for k in Caps_Lock Caps_Lock Num_Lock Num_Lock; do
        xdotool key "$k"
        sleep 0.2
        state=$("$leds" --check) || { echo "after $k: $state"; return 1; }
    done
}
# Num Lock on at the start (a common default); Caps Lock and Num Lock pressed during the run.
case $("$leds") in *"num 0/0"*) xdotool key Num_Lock ;; esac
sleep 0.2
SDL_AUDIODRIVER=dummy "$jox" >"$work/locks.out" 2>"$work/locks.err" </dev/null &
locks_pid=$!
pids+=($locks_pid)
wait_window 20 >/dev/null
sleep 3
for k in Caps_Lock Num_Lock space Caps_Lock; do xdotool key "$k"; sleep 0.6; done
way_out
if wait_exit "$locks_pid" 10; then
    if why=$(lights_follow); then pass "after the end each light follows its lock"; else fail "after the end each light follows its lock" "$why"; fi
else
    fail "lock keys pressed: Ctrl+Scroll Lock ends it" "still running"
    kill -KILL "$locks_pid" 2>/dev/null
fi

# --- the way out with a person's rhythm: ten fresh runs, each ending at the third press ---
# After a few keys: Ctrl down, the first Scroll Lock 150-900 ms later, 200-600 ms from press
# to press, each key held 50-150 ms (one in twenty under 20 ms), Ctrl let go 150-1200 ms
# after the third is released. Each run must end within two seconds of the third press
# (no fourth is ever pressed). JOX_E2E_SEED picks the timing.
rhythm_seed=${JOX_E2E_SEED:-2026}
RANDOM=$rhythm_seed
between() { echo $(($1 + RANDOM % ($2 - $1 + 1))); }
seconds() { printf '%d.%03d' $(($1 / 1000)) $(($1 % 1000)); }
held() { if [ $((RANDOM % 20)) -eq 0 ]; then between 2 19; else between 50 150; fi; }
typed_keys=(a s d f j k l Tab Return F2 Shift_L BackSpace KP_Subtract Caps_Lock)
rhythm_ended=0
rhythm_why=
for run in $(seq 10); do
    SDL_AUDIODRIVER=dummy "$jox" >"$work/rhythm.out" 2>"$work/rhythm.err" </dev/null &
    rhythm_pid=$!
    pids+=($rhythm_pid)
    wait_window 20 >/dev/null
    wait_title "$work/rhythm.png"
    xdotool key space
    sleep 0.4
    for _ in $(seq "$(between 1 3)"); do
        k=${typed_keys[RANDOM % ${#typed_keys[@]}]}
        xdotool keydown "$k" sleep "$(seconds "$(held)")" keyup "$k"
        sleep "$(seconds "$(between 150 700)")"
    done
    # Up to the third press's make in one xdotool, so that the gaps are as drawn.
    chain=(keydown Control_L sleep "$(seconds "$(between 150 900)")")
    plan="ctrl"
    for press in 1 2 3; do
        if [ "$press" -gt 1 ]; then
            gap=$(between 200 600)
            chain+=(sleep "$(seconds $((gap - hold)))")
            plan+=" +${gap}"
        fi
        hold=$(held)
        chain+=(keydown Scroll_Lock)
        [ "$press" -lt 3 ] && chain+=(sleep "$(seconds "$hold")" keyup Scroll_Lock)
        plan+="/${hold}"
    done
    let_go=$(between 150 1200)
    plan+=" ctrl up +${let_go}"
    xdotool "${chain[@]}"
    third=$(date +%s%N)
    xdotool sleep "$(seconds "$hold")" keyup Scroll_Lock sleep "$(seconds "$let_go")" keyup Control_L &
    release_pid=$!
    ended=no
    while [ $((($(date +%s%N) - third) / 1000000)) -lt 2000 ]; do
        alive "$rhythm_pid" || { ended=yes; break; }
        sleep 0.02
    done
    wait "$release_pid" 2>/dev/null
    if [ "$ended" = yes ] && wait_exit "$rhythm_pid" 1 && [ "$(cat "$work/status.$rhythm_pid")" -eq 0 ]; then
        rhythm_ended=$((rhythm_ended + 1))
    else
        rhythm_why+=" run $run ($plan) $( [ "$ended" = yes ] && echo "status $(cat "$work/status.$rhythm_pid" 2>/dev/null)" || echo "still running")"
        kill -TERM "$rhythm_pid" 2>/dev/null
        wait_exit "$rhythm_pid" 10 || kill -KILL "$rhythm_pid" 2>/dev/null
    fi
done
if [ "$rhythm_ended" -eq 10 ]; then
    pass "ten exits with a person's rhythm end at the third press (seed $rhythm_seed)"
else
    fail "ten exits with a person's rhythm end at the third press (seed $rhythm_seed)" "$rhythm_ended of 10:$rhythm_why"
fi

# --- a storm of keys (a cat on the keyboard): the way out still ends it at once ---
# Ten seconds of about 500 keys a second, grey keys and letters (what the keyboard cannot
# hold while a click plays is lost, as on the old machine), then Ctrl+Scroll Lock three
# times at a human rhythm (each press held 100 ms, 400 ms apart).
SDL_AUDIODRIVER=dummy "$jox" >"$work/storm.out" 2>"$work/storm.err" </dev/null &
storm_pid=$!
pids+=($storm_pid)
wait_window 20 >/dev/null
sleep 3
xdotool key space
sleep 1
storm_keys=(F2 a F3 b F4 c F5 d F6 e F7 f F8 g F9 h Tab k BackSpace l KP_Add m KP_Subtract n)
storm_keys+=("${storm_keys[@]}")
for _ in $(seq 100); do xdotool key --delay 0 "${storm_keys[@]:0:50}"; sleep 0.1; done
# Lifted off the keyboard; a second later a grown-up reaches for Ctrl.
sleep 1
xdotool keydown Control_L
sleep 0.3
for i in 1 2 3; do
    xdotool keydown Scroll_Lock; sleep 0.1; xdotool keyup Scroll_Lock
    [ "$i" = 3 ] || sleep 0.3
done
if wait_exit "$storm_pid" 3; then
    status=$(cat "$work/status.$storm_pid")
    if [ "$status" -eq 0 ]; then pass "after a storm of keys Ctrl+Scroll Lock three times ends it"; else fail "after a storm of keys Ctrl+Scroll Lock ends it" "status $status"; fi
else
    fail "after a storm of keys Ctrl+Scroll Lock ends it" "still running 3 s after the third press"
    kill -KILL "$storm_pid" 2>/dev/null
fi
xdotool keyup Control_L

# --- other signals: the terminal's modes and the lights come back, the signal ends it ---
# Under a pseudo-terminal, so that jox has a terminal to put back. No core files here.
ulimit -c 0
for sig in QUIT SEGV USR1; do
    if result=$(SDL_AUDIODRIVER=dummy "$here/pty_run.py" 5 "$sig" "$jox" 2>&1); then
        pass "SIG$sig: the terminal is put back and the signal ends it ($result)"
    else
        fail "SIG$sig: the terminal is put back and the signal ends it" "$result"
    fi
    if why=$(lights_follow); then pass "SIG$sig: each light follows its lock"; else fail "SIG$sig: each light follows its lock" "$why"; fi
done

# --- the terminal's screen: jox draws on its alternate screen and leaves it at every end,
# its "jox: " lines written after; a terminal that hangs up (SIGHUP ignored) ends the run ---
for mode in key term hangup; do
    if result=$(env -u DISPLAY -u WAYLAND_DISPLAY SDL_AUDIODRIVER=dummy JOX_TIMING_FILE=$work/no/such/file \
        "$here/pty_screen.py" "$mode" "$jox" 2>&1); then
        pass "under a terminal, $mode: $result"
    else
        fail "under a terminal, $mode" "$result"
    fi
done

# --- the way out from the settings file alone: Ctrl+Pause three times ---
mkdir -p "$work/config/jox"
printf '# a laptop without Scroll Lock\nscroll-lock-key = Pause\n' >"$work/config/jox/jox.conf"
env -u JOX_SCROLL_LOCK_KEY XDG_CONFIG_HOME="$work/config" SDL_AUDIODRIVER=dummy "$jox" >"$work/conf.out" 2>"$work/conf.err" </dev/null &
conf_pid=$!
pids+=($conf_pid)
wait_window 20 >/dev/null
sleep 3
xdotool key space
sleep 1
way_out Pause
if wait_exit "$conf_pid" 10; then
    status=$(cat "$work/status.$conf_pid")
    if [ "$status" -eq 0 ] && [ ! -s "$work/conf.err" ]; then
        pass "scroll-lock-key = Pause in the settings file: Ctrl+Pause three times ends it"
    else
        fail "scroll-lock-key = Pause in the settings file" "status $status: $(head -c 300 "$work/conf.err")"
    fi
else
    fail "scroll-lock-key = Pause in the settings file: Ctrl+Pause three times ends it" "still running"
    kill -KILL "$conf_pid" 2>/dev/null
fi

# --- SIGKILL: the next start puts back the lights and locks the killed run found, also when
# it spells the display another way ---
found=$("$leds")
DISPLAY=$DISPLAY.0 SDL_AUDIODRIVER=dummy "$jox" >"$work/kill.out" 2>"$work/kill.err" </dev/null &
kill_pid=$!
pids+=($kill_pid)
wait_window 20 >/dev/null
sleep 3
xdotool key Caps_Lock
sleep 0.5
kill -KILL "$kill_pid"
wait_exit "$kill_pid" 10
SDL_AUDIODRIVER=dummy "$jox" >"$work/next.out" 2>"$work/next.err" </dev/null &
next_pid=$!
pids+=($next_pid)
wait_window 20 >/dev/null
# The repair comes before the window; on a loaded machine give it time to be said.
for _ in $(seq 100); do grep -q "put back" "$work/next.err" && break; sleep 0.1; done
sleep 2
kill -TERM "$next_pid"
if wait_exit "$next_pid" 10; then
    now=$("$leds")
    if [ "${now#* locks }" = "${found#* locks }" ]; then pass "after SIGKILL the next start puts the locks back"; else fail "after SIGKILL the next start puts the locks back" "$found, then $now"; fi
    if why=$(lights_follow); then pass "after SIGKILL the next start repairs the lights"; else fail "after SIGKILL the next start repairs the lights" "$why"; fi
    if grep -qx "jox: put back the lock keys and lights a previous jox left" "$work/next.err"; then
        pass "after SIGKILL on $DISPLAY.0 the start on $DISPLAY says it put them back"
    else
        fail "after SIGKILL on $DISPLAY.0 the start on $DISPLAY says it put them back" "$(head -c 300 "$work/next.err")"
    fi
else
    fail "after SIGKILL: SIGTERM ends the next start" "still running"
    kill -KILL "$next_pid" 2>/dev/null
fi

# --- installed: the fonts come from the installed share/jox ---
if cmake --install "$build" --prefix "$work/prefix" >"$work/install.log" 2>&1; then
    mkdir "$work/elsewhere"
    (cd "$work/elsewhere" && env -u JOX SDL_AUDIODRIVER=dummy "$work/prefix/bin/jox" >"$work/inst.out" 2>&1 </dev/null) 2>/dev/null &
    inst_pid=$!
    pids+=($inst_pid)
    wait_window 20 >/dev/null
    if wait_black_title "$work/installed.png"; then pass "installed, it finds its fonts"; else fail "installed, it finds its fonts" "$n colours, mostly $g"; fi
    pkill -TERM -P "$inst_pid" 2>/dev/null
    wait_exit "$inst_pid" 10 || kill -KILL "$inst_pid" 2>/dev/null
else
    fail "cmake --install" "$(tail -n 3 "$work/install.log")"
fi

# --- no display: the program's own message, status 1 ---
env -u DISPLAY -u WAYLAND_DISPLAY SDL_AUDIODRIVER=dummy timeout 20 "$jox" >"$work/none.out" 2>"$work/none.err" </dev/null
status=$?
if [ "$status" -eq 1 ] && grep -q "^jox: Unable to set an appropriate video mode. This software" "$work/none.err"; then
    pass "no display: the video mode message and status 1"
else
    fail "no display: the video mode message and status 1" "status $status: $(head -c 300 "$work/none.err")"
fi

# --- a timing file that cannot be written is said ---
env -u DISPLAY -u WAYLAND_DISPLAY SDL_AUDIODRIVER=dummy JOX_TIMING_FILE=$work/no/such/file timeout 20 "$jox" >/dev/null 2>"$work/timing.err" </dev/null
if grep -q "JOX_TIMING_FILE: cannot write" "$work/timing.err"; then
    pass "an unwritable JOX_TIMING_FILE is said"
else
    fail "an unwritable JOX_TIMING_FILE is said" "$(head -c 300 "$work/timing.err")"
fi

# --- a FIFO nobody reads as the timing file fails at once; it does not hold up the start ---
mkfifo "$work/times.fifo"
started=$(date +%s)
env -u DISPLAY -u WAYLAND_DISPLAY SDL_AUDIODRIVER=dummy JOX_TIMING_FILE=$work/times.fifo timeout 20 "$jox" >/dev/null 2>"$work/fifo.err" </dev/null
took=$(($(date +%s) - started))
if grep -q "JOX_TIMING_FILE: cannot write $work/times.fifo: a pipe that nothing reads" "$work/fifo.err" && [ "$took" -lt 15 ]; then
    pass "a FIFO nobody reads as JOX_TIMING_FILE fails at once"
else
    fail "a FIFO nobody reads as JOX_TIMING_FILE fails at once" "${took}s: $(head -c 300 "$work/fifo.err")"
fi

# --- an odd JOX_LAYOUT is shown as printable text, cut short ---
odd=$(printf '\033[2J%s' "$(head -c 20000 /dev/zero | tr '\0' k)")
env -u DISPLAY -u WAYLAND_DISPLAY SDL_AUDIODRIVER=dummy JOX_LAYOUT=$odd timeout 20 "$jox" >/dev/null 2>"$work/layout.err" </dev/null
line=$(grep "^jox: JOX_LAYOUT" "$work/layout.err")
if [ "$line" = 'jox: JOX_LAYOUT: "\x1B[2Jkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkk..." is not a layout NAME or NAME:VARIANT; using us' ]; then
    pass "an odd JOX_LAYOUT is shown printable and cut"
else
    fail "an odd JOX_LAYOUT is shown printable and cut" "$(head -c 300 "$work/layout.err" | od -c | head -n 3)"
fi

# --- no display, no terminal, no fonts: the host answers the prompt; a line says why ---
mkdir "$work/nofonts"
cp "$jox" "$work/nofonts/jox"
(cd "$work/nofonts" && env -u DISPLAY -u WAYLAND_DISPLAY -u JOX PATH=/usr/bin:/bin SDL_AUDIODRIVER=dummy \
    timeout 20 ./jox >"$work/nofonts.out" 2>"$work/nofonts.err" </dev/null)
status=$?
line=$(grep "^jox: " "$work/nofonts.err")
if [ "$status" -eq 1 ] && [ "$(echo "$line" | wc -l)" -eq 1 ] &&
    echo "$line" | grep -q "^jox: Error: can't register fonts.  Aborting! No fonts (\*.FON) in $work/nofonts;.*JOX=/path/to/fonts"; then
    pass "no display, no terminal, no fonts: status 1 and one line with the fix"
else
    fail "no display, no terminal, no fonts: status 1 and one line with the fix" "status $status: $(head -c 400 "$work/nofonts.err")"
fi

# --- in a terminal (no display): a path pasted at the prompt arrives whole, with its Enter ---
if command -v script >/dev/null; then
    # The path goes in one burst once the prompt is shown, the key once the failure page is.
    shown() { for _ in $(seq 100); do grep -aq "$1" "$work/pasted.out" 2>/dev/null && return; sleep 0.1; done; }
    (shown "Path:"; printf '/nonexistent/my fonts\r'; shown "Press any key"; printf 'a'; sleep 1) |
        (cd "$work/nofonts" && env -u DISPLAY -u WAYLAND_DISPLAY -u JOX PATH=/usr/bin:/bin SDL_AUDIODRIVER=dummy \
            timeout 20 script -qec ./jox /dev/null >"$work/pasted.out" 2>&1)
    status=$?
    if [ "$status" -eq 1 ] && grep -aq "jox: Error: can't register fonts.  Aborting! No fonts (\*.FON) in $work/nofonts, /nonexistent/my fonts;" "$work/pasted.out"; then
        pass "a pasted path reaches the font prompt whole"
    else
        fail "a pasted path reaches the font prompt whole" "status $status: $(grep -a 'jox:' "$work/pasted.out" | head -c 400)"
    fi
else
    echo "SKIP a pasted path reaches the font prompt whole: no script(1) to make a terminal"
fi

# --- the words jox answers itself ---
"$jox" --version >"$work/version.out" 2>&1 </dev/null
status=$?
version=$(sed -n '/^project.*jox/s/.*VERSION \([0-9.]*\).*/\1/p' "$top/CMakeLists.txt")
if [ "$status" -eq 0 ] && [ "$(cat "$work/version.out")" = "jox $version" ]; then pass "--version"; else fail "--version" "status $status: $(head -c 200 "$work/version.out")"; fi
for word in --help -h; do
    env -u DISPLAY -u WAYLAND_DISPLAY timeout 5 "$jox" "$word" >"$work/help.out" 2>&1 </dev/null
    status=$?
    if [ "$status" -eq 0 ] && grep -q "^usage: jox" "$work/help.out" && grep -q "man 6 jox" "$work/help.out" &&
        grep -q "~/.config/jox/jox.conf" "$work/help.out"; then
        pass "$word gives the usage"
    else
        fail "$word gives the usage" "status $status: $(head -c 200 "$work/help.out")"
    fi
done

finish
