#!/usr/bin/env bash
# End-to-end: KDE's global shortcuts while JOX holds the child, under Xvfb.
#   tests/e2e/kde.sh [BUILD_DIR]   (default: build)
# - on a private session bus, beside a stand-in for KDE's shortcut daemon and KWin
#   (fake_kglobalaccel.py): jox asks the daemon to block the shortcuts when its window shows
#   and to let them go at Ctrl+Scroll Lock and at SIGTERM; on KDE it adds KWin's window rule
#   for its windows to a settings folder without it and tells KWin, and leaves alone a file
#   with the rule, a folder in the file's place (one line), JOX_KWIN_RULE=0 and another
#   desktop; the bus found through the runtime directory's socket alone works too; with no
#   daemon on the bus the daemon is not started for jox (its activation file is there) and
#   nothing is said; with no bus, or an address that leads nowhere, jox runs as ever and says
#   nothing;
# - KDE Plasma on X11 itself (kwin_x11, plasmashell; SKIP when not installed), once a tap of
#   Super opens the launcher with no JOX: beside a rule of the user's planted beforehand jox
#   adds its own and KWin is told; then taps of Super open no launcher over JOX; the real
#   daemon hears jox's block and its release; Super works again after the way out, and after
#   SIGKILL (KWin lets the daemon's shortcuts go when the window goes). The rule changed by
#   the user to not ignore them is kept as it is, and KWin's own Super tap (which reads
#   XInput2 raw events and asks no daemon) then opens the launcher over JOX.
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

# A home of the test's own: no settings of this machine's user are read or written.
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config
unset XDG_CURRENT_DESKTOP
mkdir -p "$XDG_CONFIG_HOME"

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

# KWin's rule for JOX's windows, in a settings folder of each case's own: on KDE added when
# missing (KWin then told to read it), else nothing written and nothing told; a folder where
# the file should be is left alone with one line.
mkdir -p "$work/rule-folder/kwinrulesrc"
rule_case() { # WHAT CALLS FILE(rule|same|none|folder) FOLDER ENV...
    local what=$1 want=$2 file=$3 cfg=$work/rule-$4
    shift 3
    : >"$work/calls"
    mkdir -p "$cfg"
    [ -f "$cfg/kwinrulesrc" ] && cp "$cfg/kwinrulesrc" "$work/rule-before"
    start_jox XDG_CONFIG_HOME="$cfg" "${@:2}"
    leave
    sleep 0.5
    local got=none said
    said=$(grep -c '^jox: ' "$work/jox.err")
    if [ -d "$cfg/kwinrulesrc" ]; then
        got=folder
    elif [ -f "$cfg/kwinrulesrc" ] && [ "$file" = same ] && cmp -s "$cfg/kwinrulesrc" "$work/rule-before"; then
        got=same
    elif grep -qx 'rules=jox-ignore-global-shortcuts' "$cfg/kwinrulesrc" 2>/dev/null &&
        grep -qx 'disableglobalshortcutsrule=2' "$cfg/kwinrulesrc"; then
        got=rule
    fi
    local want_said=0
    [ "$file" = folder ] && want_said=1
    if [ "$status" = 0 ] && [ "$(calls)" = "$want" ] && [ "$got" = "$file" ] && [ "$said" = "$want_said" ] &&
        { [ "$file" != folder ] || grep -q "^jox: KWin's rule .*kwinrulesrc is not a regular file" "$work/jox.err"; }; then
        pass "KWin's rule: $what"
    else
        fail "KWin's rule: $what" "status $status, calls '$(calls)', file: $got, said: $(head -c 300 "$work/jox.err")"
    fi
}
rule_case "on KDE, added and KWin told" "reconfigure block true block false" rule kde XDG_CURRENT_DESKTOP=KDE
rule_case "on KDE, already there: the file as it was, KWin not told" "block true block false" same kde XDG_CURRENT_DESKTOP=KDE
rule_case "on KDE with JOX_KWIN_RULE=0: none added" "block true block false" none off XDG_CURRENT_DESKTOP=KDE JOX_KWIN_RULE=0
rule_case "on another desktop: none added" "block true block false" none xfce XDG_CURRENT_DESKTOP=XFCE
rule_case "on KDE, a folder where the file should be: left alone, one line" "block true block false" folder folder XDG_CURRENT_DESKTOP=KDE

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
bus.add_match_string("type='method_call',member='reconfigure',interface='org.kde.KWin',eavesdrop=true")
def heard(_, m):
    line = None
    if m.get_member() == "blockGlobalShortcuts":
        line = "block true\n" if m.get_args_list()[0] else "block false\n"
    elif m.get_member() == "reconfigure" and m.get_interface() == "org.kde.KWin":
        line = "reconfigure\n"
    if line:
        with open(sys.argv[1], "a") as f:
            f.write(line)
bus.add_message_filter(heard)
GLib.MainLoop().run()
EOF
pids+=($!)
sleep 1

# Super tapped over JOX: does a launcher window of the shell show?
super_opens() {
    local before _
    before=$(shell_windows)
    xdotool key super
    # Looked at for 2 s, not only at their end: over JOX the launcher may show only until
    # JOX takes the focus back, which closes it.
    for _ in $(seq 20); do
        sleep 0.1
        [ "$(shell_windows)" -gt "$before" ] && { sleep 1; return 0; }
    done
    return 1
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

# A rule of the user's planted beforehand (a comment, a group KWin keeps its own notes in):
# jox adds its own beside it, and KWin is told.
cat >"$XDG_CONFIG_HOME/kwinrulesrc" <<'EOF'
# the user's own
[$Version]
update_info=kwinrules.upd:replace-placement-string-to-enum

[General]
count=1
rules=planted

[planted]
Description=Konsole above the rest
above=true
aboverule=2
wmclass=konsole
wmclassmatch=1
EOF
cp "$XDG_CONFIG_HOME/kwinrulesrc" "$work/planted.rc"
dbus-send --session --type=method_call --dest=org.kde.KWin /KWin org.kde.KWin.reconfigure
sleep 1
# Super tapped three times over JOX: no launcher. The daemon hears jox's block and, at the
# way out, the release; Super opens the launcher again afterwards.
: >"$work/kde-calls"
start_jox
opened=0
for _ in 1 2 3; do super_opens && { opened=$((opened + 1)); xdotool key super; sleep 1; }; done
rc=$XDG_CONFIG_HOME/kwinrulesrc
if grep -qx 'rules=planted,jox-ignore-global-shortcuts' "$rc" && grep -qx 'count=2' "$rc" &&
    [ "$(sed -n '/^\[planted\]/,$p' "$work/planted.rc")" = "$(sed -n '/^\[planted\]/,/^$/p' "$rc" | sed '$d')" ] &&
    [ "$(head -n 4 "$rc")" = "$(head -n 4 "$work/planted.rc")" ] &&
    grep -qx '\[jox-ignore-global-shortcuts\]' "$rc" && grep -q '^reconfigure$' "$work/kde-calls"; then
    pass "KDE Plasma X11: jox adds its window rule beside the one planted, and KWin is told"
else
    fail "KDE Plasma X11: jox adds its window rule beside the one planted" "heard: $(tr '\n' ' ' <"$work/kde-calls"), file: $(tr '\n' ' ' <"$rc")"
fi
if [ "$opened" -eq 0 ]; then
    pass "KDE Plasma X11 with the window rule: a tap of Super opens no launcher over JOX (three taps)"
else
    fail "KDE Plasma X11 with the window rule: a tap of Super opens no launcher over JOX" "opened $opened times of 3"
fi
leave
sleep 1
if [ "$status" = 0 ] && [ "$(grep -v reconfigure "$work/kde-calls" | head -n 1)" = "block true" ] &&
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

# The rule changed by the user to not ignore them: jox leaves the file as it is and tells KWin
# nothing, and KWin's own Super tap (which the block does not reach) opens the launcher.
sed -i 's/^disableglobalshortcuts=true/disableglobalshortcuts=false/' "$rc"
dbus-send --session --type=method_call --dest=org.kde.KWin /KWin org.kde.KWin.reconfigure
sleep 1
cp "$rc" "$work/changed.rc"
: >"$work/kde-calls"
start_jox
if super_opens; then opened=yes; xdotool key super; sleep 1; else opened=no; fi
leave
if cmp -s "$rc" "$work/changed.rc" && ! grep -q '^reconfigure$' "$work/kde-calls" && [ "$opened" = yes ]; then
    pass "KDE Plasma X11: the user's rule set to not ignore them is kept, and then Super opens the launcher over JOX"
else
    fail "KDE Plasma X11: the user's changed rule" "file kept: $(cmp -s "$rc" "$work/changed.rc" && echo yes || echo no), heard: $(tr '\n' ' ' <"$work/kde-calls"), launcher: $opened"
fi
finish
