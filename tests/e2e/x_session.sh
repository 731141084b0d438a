# Sourced by the end-to-end tests and the desktop benchmark: a private X session.
#   start_x_session FIRST LAST [SERVER [WM]]
#       picks a free display number in FIRST..LAST (JOX_TEST_DISPLAYS=FIRST-LAST
#       overrides both), makes $work (removed on exit with every process in $pids), starts the X
#       server and the window manager, and exports DISPLAY and XDG_RUNTIME_DIR.
#       SERVER: xvfb (default; one monitor, 1280x1024) or dummy2 (Debian's X server with
#       the dummy video driver, two 1024x768 monitors side by side; needs root).
#       x_session_screen=WxHxD, set before the call, gives Xvfb another screen size.
#       WM: openbox (default), none (an X server alone, as the JOX session runs), or, each
#       as its session starts it with its defaults: i3 (a user's config: the stock one
#       without its first-start wizard), marco (MATE's, on a session bus of its own) or
#       xmonad (no EWMH); their home is $work.
# Returns 1 with a reason in $x_session_error when no display is free or a server fails.
start_x_session() {
    work=$(mktemp -d)
    pids=()
    trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done; wait 2>/dev/null; rm -rf "$work"' EXIT
    local first=$1 last=$2 server=${3:-xvfb} wm=${4:-openbox}
    # JOX_TEST_DISPLAYS=FIRST-LAST narrows the range (a machine shared by several runs).
    case "${JOX_TEST_DISPLAYS:-}" in
        *[0-9]-[0-9]*) first=${JOX_TEST_DISPLAYS%-*}; last=${JOX_TEST_DISPLAYS#*-} ;;
    esac
    local n display=
    for n in $(seq "$first" "$last"); do
        if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then display=":$n"; break; fi
    done
    if [ -z "$display" ]; then x_session_error="no free display"; return 1; fi
    export DISPLAY=$display
    # Our own runtime directory: jox's one-per-display lock lives there.
    export XDG_RUNTIME_DIR=$work/runtime
    mkdir -m 700 "$XDG_RUNTIME_DIR"
    # -noreset: settings made before the first client (monitors, saver times) stay.
    case "$server" in
        xvfb)
            Xvfb "$display" -screen 0 "${x_session_screen:-1280x1024x24}" -nolisten tcp -noreset >"$work/x.log" 2>&1 &
            ;;
        dummy2)
            _dummy_config >"$work/xorg.conf"
            Xorg "$display" -config "$work/xorg.conf" -noreset -nolisten tcp \
                -logfile "$work/xorg.log" >"$work/x.log" 2>&1 &
            ;;
        *) x_session_error="unknown X server $server"; return 1 ;;
    esac
    pids+=($!)
    for _ in $(seq 100); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done
    if ! xdotool getdisplaygeometry >/dev/null 2>&1; then
        x_session_error="$server does not start: $(tail -n 3 "$work/x.log" "$work/xorg.log" 2>/dev/null)"
        return 1
    fi
    if [ "$server" = dummy2 ]; then
        xrandr --addmode DUMMY1 1024x768 &&
            xrandr --output DUMMY0 --mode 1024x768 --pos 0x0 --output DUMMY1 --mode 1024x768 --pos 1024x0 ||
            { x_session_error="xrandr cannot turn on the second monitor"; return 1; }
        # Clients reading the outputs as they stand (SDL does) see the second monitor only
        # once a client has asked for the monitors.
        xrandr --listmonitors >/dev/null
    fi
    case "$wm" in
        none) return 0 ;;
        openbox) openbox >"$work/wm.log" 2>&1 & ;;
        i3)
            mkdir -p "$work/.config/i3"
            grep -v 'i3-config-wizard' /etc/i3/config >"$work/.config/i3/config"
            HOME=$work i3 >"$work/wm.log" 2>&1 &
            ;;
        marco) HOME=$work dbus-run-session -- marco --replace >"$work/wm.log" 2>&1 & ;;
        xmonad) HOME=$work xmonad >"$work/wm.log" 2>&1 & ;;
        *) x_session_error="unknown window manager $wm"; return 1 ;;
    esac
    pids+=($!)
    # Managing: the root's children redirected.
    for _ in $(seq 50); do
        [ -n "$(_wm_running)" ] && break
        sleep 0.1
    done
    sleep 0.5
    [ -n "$(_wm_running)" ] || { x_session_error="$wm does not start: $(tail -n 3 "$work/wm.log")"; return 1; }
}

# Prints something when a window manager holds the root's SubstructureRedirect (without the
# tests' probe, after a second: it is taken to run).
_wm_running() {
    local probe=${build:-}/tests/e2e_x_probe
    if [ -x "$probe" ]; then "$probe" manager 2>/dev/null | grep -v '^none'; else sleep 1; echo unknown; fi
}

# The dummy driver's outputs DUMMY0..DUMMY15 on one screen wide enough for two monitors.
# No input devices of the machine are taken: the tests type through XTEST.
_dummy_config() {
    cat <<'CONF'
Section "ServerFlags"
    Option "AutoAddDevices" "false"
    Option "AutoEnableDevices" "false"
    Option "DontVTSwitch" "true"
EndSection
Section "Device"
    Identifier "d"
    Driver "dummy"
    VideoRam 256000
EndSection
Section "Monitor"
    Identifier "m"
    HorizSync 5.0-1000.0
    VertRefresh 5.0-200.0
EndSection
Section "Screen"
    Identifier "s"
    Device "d"
    Monitor "m"
    DefaultDepth 24
    SubSection "Display"
        Depth 24
        Virtual 2048 768
    EndSubSection
EndSection
CONF
}
