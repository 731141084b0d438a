#!/usr/bin/env bash
# End-to-end test of jox on GNOME's compositor: mutter headless, jox under its XWayland as a
# GNOME session starts it, beside another X window. Keys go through mutter's own input path
# (its RemoteDesktop D-Bus interface, gnome_keys.py), where GNOME's shortcuts act; xdotool's
# keys would stay inside XWayland. mutter runs as an unprivileged user. Every wait is bounded
# (about a minute in all). Ends with "N passed, N failed" and a non-zero status on failure.
#   tests/e2e/gnome.sh [BUILD_DIR]
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/common.sh"
use_build gnome "${1:-}"

# The system's Python, which has Debian's dbus module (another may stand first on PATH).
python=/usr/bin/python3
[ -x "$python" ] || python=$(command -v python3 || echo python3)
need mutter Xwayland dbus-run-session "$python" xprop xwininfo xwd xdotool xlogo
need_convert
"$python" -c 'import dbus' 2>/dev/null || missing+=(python3-dbus)
requirements gnome "apt-get install mutter xwayland dbus python3-dbus x11-utils x11-apps xdotool imagemagick"

. "$here/user_session.sh"
if ! start_user_session "$build"; then
    skip "GNOME tests" "$user_session_error"
    finish
fi
cp "$here/gnome_keys.py" "$work/app/" && chmod a+rx "$work/app/gnome_keys.py"

# GNOME's compositor alone; further down GNOME Shell.
wayland=wayland-jox-test-$$
gnome_env=(MUTTER_VERBOSE=1)
if ! start_gnome "$wayland" mutter mutter --wayland --headless --virtual-monitor 1024x768; then
    fail "mutter starts with its XWayland" "$gnome_error"
    finish
fi
x() { as_user "${session_env[@]}" "$@"; }
x_bg() { as_user_bg "${session_env[@]}" "$@"; }
keys() { x "$python" "$work/app/gnome_keys.py" "$@" 2>>"$work/keys.err"; }
keys_bg() { x_bg "$python" "$work/app/gnome_keys.py" "$@" 2>>"$work/keys.err"; }
for _ in $(seq 50); do x xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done

# A keyboard on the headless seat for the whole test (the seat has one only while a remote
# desktop session lives), and another focusable X window.
keys_bg sleep 200 &
pids+=($!)
sleep 1
x_bg xlogo >"$work/xlogo.log" 2>&1 &
pids+=($!)
other=$(x timeout 10 xdotool search --sync --onlyvisible --class xlogo 2>/dev/null | head -n 1)
[ -n "$other" ] && x xdotool windowactivate "$other" 2>/dev/null
sleep 0.5

active() {
    local id
    id=$(x xprop -root -notype _NET_ACTIVE_WINDOW 2>/dev/null | sed -n 's/.*# \(0x[0-9a-f]*\).*/\1/p')
    printf '%d\n' "${id:-0}"
}
shown() {
    x xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable' &&
        x xprop -id "$1" WM_STATE 2>/dev/null | grep -q 'window state: Normal'
}
if [ -n "$other" ] && [ "$(active)" = "$other" ]; then pass "the other window has the focus"; else fail "the other window has the focus" "active $(active), xlogo ${other:-none}"; fi

# jox started while the other window has the focus.
x_bg SDL_AUDIODRIVER=dummy "$work/app/jox" >"$work/jox.out" 2>"$work/jox.err" </dev/null &
jox_pid=$!
pids+=($jox_pid)
win=$(x timeout 20 xdotool search --sync --onlyvisible --class jox 2>/dev/null | head -n 1)
if [ -z "$win" ]; then
    fail "jox's window appears" "$(head -c 300 "$work/jox.err")"
    finish
fi
n=0
for _ in $(seq 40); do
    sleep 0.25
    x xwd -id "$win" -silent 2>/dev/null | "$convert" xwd:- "$work/title.png" 2>/dev/null
    n=$(colours "$work/title.png")
    [ "$n" -ge 3 ] && break
done
if [ "$n" -ge 3 ]; then pass "under XWayland, jox shows its title ($n colours)"; else fail "under XWayland, jox shows its title" "$n colours"; fi
if [ "$(active)" = "$win" ]; then pass "started beside another window, jox has the focus"; else fail "started beside another window, jox has the focus" "active $(active), jox $win"; fi

# GNOME's shortcuts, from the first second on.
sleep 1
held() {  # what was pressed
    if [ "$(active)" = "$win" ] && shown "$win" && alive "$jox_pid"; then
        pass "after $1, jox is still active and shown"
    else
        fail "after $1, jox is still active and shown" "active $(active), jox $win"
        x xdotool windowactivate "$win" 2>/dev/null
        sleep 0.5
    fi
}
keys tap LEFTMETA
sleep 0.5
held "Super"
keys down LEFTALT tap TAB up LEFTALT
sleep 0.5
held "Alt+Tab"
keys down LEFTMETA tap H up LEFTMETA
sleep 0.5
held "Super+H"
keys down LEFTMETA tap TAB up LEFTMETA
sleep 0.5
held "Super+Tab"
keys down LEFTALT tap F4 up LEFTALT
sleep 0.5
held "Alt+F4"
# GNOME's Super+Escape takes the grab back without telling jox; it takes its grab anew.
keys down LEFTMETA tap ESC up LEFTMETA
sleep 1.5
keys down LEFTALT tap TAB up LEFTALT
sleep 0.5
held "Super+Escape, then Alt+Tab"
if grep -q "XWayland window .* has a grab granted" "$work/mutter.log"; then
    pass "mutter grants jox's keyboard grab"
else
    fail "mutter grants jox's keyboard grab" "no grant in mutter's log"
fi

# A key leaves the title page, then the way out.
keys tap A
sleep 1.5
keys down LEFTCTRL sleep 0.5 tap SCROLLLOCK sleep 0.7 tap SCROLLLOCK sleep 0.7 tap SCROLLLOCK \
    sleep 0.5 up LEFTCTRL
check_exit "$jox_pid" "Ctrl+Scroll Lock three times ends it with status 0"

# Without jox, the same Alt+Tab does reach GNOME: the checks above could not pass by accident.
x xdotool windowactivate "$other" 2>/dev/null
x_bg xlogo >/dev/null 2>&1 &
pids+=($!)
sleep 1
before=$(active)
keys down LEFTALT tap TAB up LEFTALT
sleep 0.5
if [ "$(active)" != "$before" ]; then pass "without jox, Alt+Tab switches windows"; else fail "without jox, Alt+Tab switches windows" "active stayed $before"; fi
[ -s "$work/keys.err" ] && echo "gnome_keys: $(head -c 300 "$work/keys.err")"
stop_gnome "$wayland"

# --- GNOME Shell: jox started from the overview, as a parent starts it ---
if ! command -v gnome-shell >/dev/null; then
    skip "GNOME Shell tests" "gnome-shell is not installed (apt-get install gnome-shell)"
    finish
fi
# The shell needs a system bus: a private one, without service activation.
cat >"$work/system-bus.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=$rt/system_bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
  </policy>
</busconfig>
EOF
chmod 644 "$work/system-bus.conf"
as_user_bg dbus-daemon --config-file="$work/system-bus.conf" --nofork >"$work/system-bus.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do [ -S "$rt/system_bus" ] && break; sleep 0.1; done
# The menu entry the overview's search finds, as an installed jox has one.
as_user mkdir -p "$work/home/.local/share/applications"
cat >"$work/jox.desktop" <<EOF
[Desktop Entry]
Type=Application
Name=JOX
Exec=env SDL_AUDIODRIVER=dummy $work/app/jox
StartupNotify=true
EOF
as_user cp "$work/jox.desktop" "$work/home/.local/share/applications/jox.desktop"
shell_wayland=wayland-jox-shell-$$
gnome_env=(DBUS_SYSTEM_BUS_ADDRESS="unix:path=$rt/system_bus" XDG_CURRENT_DESKTOP=GNOME)
if ! start_gnome "$shell_wayland" gnome-shell gnome-shell --wayland --headless --virtual-monitor 1024x768; then
    fail "GNOME Shell starts" "$gnome_error"
    finish
fi
wayland=$shell_wayland
overview() {
    x dbus-send --session --print-reply --dest=org.gnome.Shell /org/gnome/Shell \
        org.freedesktop.DBus.Properties.Get string:org.gnome.Shell string:OverviewActive 2>/dev/null |
        grep -o -E 'true|false'
}
# The shell starts with its overview shown.
for _ in $(seq 100); do [ "$(overview)" = true ] && break; sleep 0.2; done
if [ "$(overview)" = true ]; then pass "GNOME Shell shows its overview"; else fail "GNOME Shell shows its overview" "$(overview)"; fi
keys_bg sleep 200 &
pids+=($!)
sleep 1
# Typed into the overview's search, Enter starts the first match.
keys tap J sleep 0.3 tap O sleep 0.3 tap X sleep 2 tap RETURN
win=$(x timeout 20 xdotool search --sync --onlyvisible --class jox 2>/dev/null | head -n 1)
jox_pid=$(pgrep -f -n "^$work/app/jox" || true)
if [ -z "$win" ] || [ -z "$jox_pid" ]; then
    fail "started from the overview, jox's window appears" "$(grep -v -E '^\s*$' "$work/gnome-shell.log" | tail -n 3)"
    finish
fi
sleep 2
if [ "$(overview)" = false ] && [ "$(active)" = "$win" ] && shown "$win"; then
    pass "started from the overview, jox is in front with the focus"
else
    fail "started from the overview, jox is in front with the focus" "overview $(overview), active $(active), jox $win"
fi
keys tap LEFTMETA
sleep 1
if [ "$(overview)" = false ] && [ "$(active)" = "$win" ]; then pass "under GNOME Shell, Super does not open the overview"; else fail "under GNOME Shell, Super does not open the overview" "overview $(overview), active $(active)"; fi
keys down LEFTALT tap TAB up LEFTALT
sleep 0.5
if [ "$(overview)" = false ] && [ "$(active)" = "$win" ]; then pass "under GNOME Shell, Alt+Tab stays with jox"; else fail "under GNOME Shell, Alt+Tab stays with jox" "overview $(overview), active $(active)"; fi
keys down LEFTMETA tap ESC up LEFTMETA
sleep 1.5
keys tap LEFTMETA
sleep 1
if [ "$(overview)" = false ] && [ "$(active)" = "$win" ]; then pass "under GNOME Shell, after Super+Escape Super still stays with jox"; else fail "under GNOME Shell, after Super+Escape Super still stays with jox" "overview $(overview), active $(active)"; fi
keys tap A
sleep 1.5
keys down LEFTCTRL sleep 0.5 tap SCROLLLOCK sleep 0.7 tap SCROLLLOCK sleep 0.7 tap SCROLLLOCK \
    sleep 0.5 up LEFTCTRL
if wait_exit "$jox_pid" 10; then pass "under GNOME Shell, Ctrl+Scroll Lock three times ends it"; else fail "under GNOME Shell, Ctrl+Scroll Lock ends it" "still running"; kill "$jox_pid" 2>/dev/null; fi
keys tap LEFTMETA
sleep 1
if [ "$(overview)" = true ]; then pass "without jox, Super opens the overview"; else fail "without jox, Super opens the overview" "overview $(overview)"; fi
stop_gnome "$wayland"

finish
