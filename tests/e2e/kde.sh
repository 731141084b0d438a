#!/usr/bin/env bash
# End-to-end: KDE's global shortcuts while JOX holds the child, under Xvfb.
#   tests/e2e/kde.sh [BUILD_DIR]   (default: build)
# - on a private session bus, beside a stand-in for KDE's shortcut daemon
#   (fake_kglobalaccel.py): jox asks it to block the shortcuts when its window shows and
#   to let them go at Ctrl+Scroll Lock and at SIGTERM; the bus found through the runtime
#   directory's socket alone works too; with no daemon on the bus the daemon is not started
#   for jox (its activation file is there) and nothing is said; with no bus, or an address
#   that leads nowhere, jox runs as ever and says nothing;
# - KDE Plasma on X11 itself (kwin_x11, plasmashell; SKIP when not installed), once a tap of
#   Super opens the launcher with no JOX: with the window rule src/host/desktop/README.md
#   gives, taps of Super open no launcher over JOX; the real daemon hears jox's block and its
#   release;
#   Super works again after the way out, and after SIGKILL (KWin lets the daemon's
#   shortcuts go when the window goes). Without the rule KWin's own Super tap (which reads
#   XInput2 raw events and asks no daemon) still opens the launcher: said in a SKIP line.
# Installs nothing; every wait is bounded. Ends with "N passed, N failed".
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/common.sh"
use_build kde "${1:-}"
jox=$build/jox
python=/usr/bin/python3

need Xvfb xdotool xwd dbus-daemon dbus-send
need_convert
need_file "$jox" "$python"
"$python" -c 'import dbus, gi' 2>/dev/null || missing+=(python3-dbus python3-gi)
requirements kde "build.sh installs the test packages; build first"

. "$here/x_session.sh"
if ! start_x_session 340 349 xvfb none; then
    fail "X session" "$x_session_error"
    finish
fi

# A private session bus, listening at the runtime directory's socket, where clients look when
# DBUS_SESSION_BUS_ADDRESS is unset; it could start a daemon for the shortcut daemon's name.
mkdir "$work/services"
cat >"$work/services/org.kde.kglobalaccel.service" <<EOF
[D-BUS Service]
Name=org.kde.kglobalaccel
Exec=/usr/bin/touch $work/daemon-started
EOF
bus_socket=$XDG_RUNTIME_DIR/bus
cat >"$work/bus.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=$bus_socket</listen>
  <servicedir>$work/services</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
EOF
dbus-daemon --config-file="$work/bus.conf" --nofork --print-address=1 >"$work/bus.address" 2>"$work/bus.err" &
pids+=($!)
for _ in $(seq 50); do [ -S "$bus_socket" ] && break; sleep 0.1; done
export DBUS_SESSION_BUS_ADDRESS=unix:path=$bus_socket

# jox with sound off, in the environment given before it (env words); waits for the title.
start_jox() {
    env "$@" SDL_AUDIODRIVER=dummy "$jox" >"$work/jox.out" 2>"$work/jox.err" </dev/null &
    jox_pid=$!
    pids+=($jox_pid)
    wait_window 20
    wait_title "$work/title.png"
}
# The way out after a key that ends the title; its status in $status.
leave() {
    xdotool key space
    sleep 1
    way_out
    if wait_exit "$jox_pid" 10; then status=$(cat "$work/status.$jox_pid"); else status=running; kill "$jox_pid"; fi
}
calls() { tr '\n' ' ' <"$work/calls" 2>/dev/null | sed 's/ $//'; }

# No daemon on the bus: nothing is started for it, nothing is said.
start_jox
leave
if [ "$status" = 0 ] && [ ! -e "$work/daemon-started" ] && [ ! -s "$work/jox.err" ]; then
    pass "no shortcut daemon: jox runs, starts none and says nothing"
else
    fail "no shortcut daemon" "status $status, started: $([ -e "$work/daemon-started" ] && echo yes || echo no), said: $(head -c 200 "$work/jox.err")"
fi

"$python" "$here/fake_kglobalaccel.py" "$work/calls" >"$work/fake.out" 2>&1 &
pids+=($!)
for _ in $(seq 50); do grep -q ready "$work/fake.out" && break; sleep 0.1; done
if ! grep -q ready "$work/fake.out"; then
    fail "the stand-in shortcut daemon" "$(head -c 300 "$work/fake.out")"
    finish
fi

# Blocked while shown; let go at each way out: Ctrl+Scroll Lock, SIGTERM.
for way in keys SIGTERM; do
    : >"$work/calls"
    start_jox
    shown=$(calls)
    if [ "$way" = keys ]; then
        leave
    else
        kill -TERM "$jox_pid"
        wait_exit "$jox_pid" 10 || kill -KILL "$jox_pid"
    fi
    sleep 0.5
    if [ "$shown" = "block true" ] && [ "$(calls)" = "block true block false" ]; then
        pass "shortcuts blocked while shown, let go at the way out ($way)"
    else
        fail "shortcuts blocked and let go ($way)" "while shown: '$shown', after: '$(calls)'"
    fi
done

# The bus through the runtime directory's socket alone; no bus, an address that leads nowhere.
mkdir -m 700 "$work/no-bus"
for case in "runtime socket|-u DBUS_SESSION_BUS_ADDRESS|block true block false" \
    "no bus|-u DBUS_SESSION_BUS_ADDRESS XDG_RUNTIME_DIR=$work/no-bus|" \
    "an address that leads nowhere|DBUS_SESSION_BUS_ADDRESS=unix:path=$work/nothing|"; do
    IFS='|' read -r what envs want <<<"$case"
    : >"$work/calls"
    # shellcheck disable=SC2086  # the env words split on purpose
    start_jox $envs
    leave
    sleep 0.5
    if [ "$status" = 0 ] && [ "$(calls)" = "$want" ] && [ ! -s "$work/jox.err" ]; then
        pass "$what: ${want:-nothing asked}, nothing said"
    else
        fail "$what" "status $status, calls '$(calls)', said: $(head -c 200 "$work/jox.err")"
    fi
done

# KDE Plasma on X11 itself.
if ! command -v kwin_x11 >/dev/null || ! command -v plasmashell >/dev/null; then
    skip "KDE Plasma X11 (Super tap)" "kwin_x11 and plasmashell are not installed (kwin-x11, plasma-workspace, plasma-desktop)"
    finish
fi
# A session of its own: a fresh home, the system's session bus configuration (which starts
# the real shortcut daemon), the window manager and the shell.
for p in "${pids[@]:1}"; do kill "$p" 2>/dev/null; done
pids=("${pids[0]}")
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share
export XDG_CACHE_HOME=$work/home/.cache XDG_CURRENT_DESKTOP=KDE KDE_FULL_SESSION=true
export XDG_SESSION_TYPE=x11 QT_QPA_PLATFORM=xcb
mkdir -p "$XDG_CONFIG_HOME"
dbus-daemon --session --nofork --print-address=1 >"$work/kde-bus.address" 2>/dev/null &
pids+=($!)
for _ in $(seq 50); do [ -s "$work/kde-bus.address" ] && break; sleep 0.1; done
DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$work/kde-bus.address")
export DBUS_SESSION_BUS_ADDRESS
has_owner() {
    dbus-send --session --print-reply --dest=org.freedesktop.DBus / \
        org.freedesktop.DBus.NameHasOwner "string:$1" 2>/dev/null | grep -q true
}
kwin_x11 >"$work/kwin.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do has_owner org.kde.KWin && break; sleep 0.2; done
plasmashell >"$work/plasma.log" 2>&1 &
pids+=($!)
shell_windows() { xdotool search --onlyvisible --class plasmashell 2>/dev/null | wc -l; }
for _ in $(seq 150); do [ "$(shell_windows)" -ge 2 ] && break; sleep 0.2; done
if [ "$(shell_windows)" -lt 2 ] || ! has_owner org.kde.kglobalaccel; then
    fail "KDE Plasma X11 starts" "$(tail -n 3 "$work/plasma.log" "$work/kwin.log")"
    finish
fi
# What jox asks of the real daemon, heard on the bus.
"$python" - "$work/kde-calls" >/dev/null 2>&1 <<'EOF' &
import sys, dbus, dbus.mainloop.glib
from gi.repository import GLib
dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
bus = dbus.SessionBus()
bus.add_match_string("type='method_call',member='blockGlobalShortcuts',eavesdrop=true")
def heard(_, m):
    if m.get_member() == "blockGlobalShortcuts":
        with open(sys.argv[1], "a") as f:
            f.write("block true\n" if m.get_args_list()[0] else "block false\n")
bus.add_message_filter(heard)
GLib.MainLoop().run()
EOF
pids+=($!)
sleep 1

# Super tapped over JOX: does a launcher window of the shell show?
super_opens() {
    local before
    before=$(shell_windows)
    xdotool key super
    sleep 2
    [ "$(shell_windows)" -gt "$before" ]
}
# The shell is ready once a tap of Super opens its launcher with no JOX (a second tap closes
# it); the launcher takes its shortcut a while after the panel shows.
ready=no
for _ in $(seq 15); do
    if super_opens; then ready=yes; break; fi
done
xdotool key super
sleep 1
if [ "$ready" = no ]; then
    fail "KDE Plasma X11: a Super tap opens the launcher with no JOX" "it never showed"
    finish
fi

# The rule src/host/desktop/README.md gives: KWin ignores global shortcuts while a JOX window is active.
cat >>"$XDG_CONFIG_HOME/kwinrulesrc" <<'EOF'
[General]
count=1
rules=jox

[jox]
Description=JOX
disableglobalshortcuts=true
disableglobalshortcutsrule=2
wmclass=jox
wmclassmatch=1
EOF
dbus-send --session --type=method_call --dest=org.kde.KWin /KWin org.kde.KWin.reconfigure
sleep 1
# Super tapped three times over JOX: no launcher. The daemon hears jox's block and, at the
# way out, the release; Super opens the launcher again afterwards.
: >"$work/kde-calls"
start_jox
opened=0
for _ in 1 2 3; do super_opens && { opened=$((opened + 1)); xdotool key super; sleep 1; }; done
if [ "$opened" -eq 0 ]; then
    pass "KDE Plasma X11 with the window rule: a tap of Super opens no launcher over JOX (three taps)"
else
    fail "KDE Plasma X11 with the window rule: a tap of Super opens no launcher over JOX" "opened $opened times of 3"
fi
leave
sleep 1
if [ "$status" = 0 ] && [ "$(head -n 1 "$work/kde-calls")" = "block true" ] &&
    [ "$(tail -n 1 "$work/kde-calls")" = "block false" ]; then
    pass "KDE Plasma X11: the shortcut daemon hears the block and, at the way out, the release"
else
    fail "KDE Plasma X11: block and release" "status $status, heard: $(tr '\n' ' ' <"$work/kde-calls")"
fi
if super_opens; then
    pass "KDE Plasma X11: after the way out a tap of Super opens the launcher again"
    xdotool key super
    sleep 1
else
    fail "KDE Plasma X11: after the way out a tap of Super opens the launcher again"
fi
# Killed: no way out of its own, yet KWin, when the window with the rule goes, lets the
# daemon's shortcuts go itself.
: >"$work/kde-calls"
start_jox
{ kill -KILL "$jox_pid" && wait "$jox_pid"; } 2>/dev/null
sleep 1
if [ "$(tail -n 1 "$work/kde-calls")" = "block false" ] && super_opens; then
    pass "KDE Plasma X11 with the window rule: after SIGKILL the shortcuts come back"
    xdotool key super
    sleep 1
else
    fail "KDE Plasma X11 with the window rule: after SIGKILL the shortcuts come back" "heard: $(tr '\n' ' ' <"$work/kde-calls")"
fi

# Without the rule (what KWin's own Super tap does despite the block).
sed -i 's/^disableglobalshortcuts=true/disableglobalshortcuts=false/' "$XDG_CONFIG_HOME/kwinrulesrc"
dbus-send --session --type=method_call --dest=org.kde.KWin /KWin org.kde.KWin.reconfigure
sleep 1
start_jox
if super_opens; then
    skip "KDE Plasma X11 without the window rule" "a Super tap still opens the launcher over JOX (KWin's own shortcut, which the block does not reach)"
    xdotool key super
    sleep 1
else
    pass "KDE Plasma X11 without the window rule: a Super tap opens no launcher over JOX"
fi
leave
finish
