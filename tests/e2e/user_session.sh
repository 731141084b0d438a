# Sourced by the Wayland end-to-end tests and benchmark (after common.sh): sway and mutter
# refuse root or misbehave under it, so they and their clients run as an unprivileged user.
#   start_user_session BUILD_DIR   makes $work (removed on exit, with every process in $pids
#                                  and every process group in $groups), $work/app (jox and
#                                  its fonts, readable by that user), $work/out (writable by
#                                  it), $rt (its runtime directory) and defines as_user and
#                                  as_user_bg.
# Returns 1 with a reason in $user_session_error when it cannot be done on this machine.
start_user_session() {
    local build=$1
    work=$(mktemp -d)
    pids=()
    groups=()
    gnome_logs=()
    trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
          for g in "${groups[@]}"; do kill -- "-$g" 2>/dev/null; done
          wait 2>/dev/null; clean_x_displays; rm -rf "$work"' EXIT
    chmod 755 "$work"
    mkdir -p "$work/app" "$work/out" "$work/rt" "$work/home"
    share_jox "$work/app" || { user_session_error="no jox or fonts in $build"; return 1; }
    chmod 700 "$work/rt"
    rt=$work/rt
    if [ "$(id -u)" -eq 0 ]; then
        if ! command -v setpriv >/dev/null; then user_session_error="running as root without setpriv"; return 1; fi
        local uid gid
        uid=$(id -u nobody 2>/dev/null) && gid=$(id -g nobody 2>/dev/null) ||
            { user_session_error="running as root with no user nobody"; return 1; }
        chown "$uid:$gid" "$work/out" "$work/rt" "$work/home"
        user=(setpriv --reuid="$uid" --regid="$gid" --clear-groups)
    else
        user=()
    fi
    return 0
}

# as_user VAR=VALUE... COMMAND...: COMMAND as that user, with only the given environment
# (and PATH, HOME, XDG_RUNTIME_DIR). as_user_bg is the same for `as_user_bg ... &`: it takes
# the place of the background shell, so $! is the command's own process.
as_user() {
    "${user[@]}" env -i PATH=/usr/local/bin:/usr/bin:/bin HOME="$work/home" XDG_RUNTIME_DIR="$rt" "$@"
}
as_user_bg() {
    exec "${user[@]}" env -i PATH=/usr/local/bin:/usr/bin:/bin HOME="$work/home" XDG_RUNTIME_DIR="$rt" "$@"
}

# start_sway CONFIG OUTPUTS: headless sway (pixman, OUTPUTS outputs) as that user with the
# configuration text CONFIG, its log in $work/sway.log; its Wayland socket's name in $socket.
# Returns 1 with a reason in $sway_error when it does not come up within ten seconds.
start_sway() {
    printf '%s\n' "$1" >"$work/sway.conf"
    chmod 644 "$work/sway.conf"
    as_user_bg WLR_BACKENDS=headless WLR_HEADLESS_OUTPUTS="$2" WLR_LIBINPUT_NO_DEVICES=1 \
        WLR_RENDERER=pixman sway -c "$work/sway.conf" >"$work/sway.log" 2>&1 &
    pids+=($!)
    socket=
    for _ in $(seq 100); do
        socket=$(cd "$rt" && ls wayland-* 2>/dev/null | grep -v '\.lock$' | head -n 1)
        [ -n "$socket" ] && return 0
        sleep 0.1
    done
    sway_error=$(tail -n 5 "$work/sway.log")
    return 1
}

# start_gnome NAME LOG COMMAND...: a GNOME compositor (mutter or gnome-shell, headless) as that
# user, in a process group of its own (ended on exit), with its own session bus; its Wayland
# socket is NAME, its output goes to $work/LOG.log. Sets $display (its XWayland), $auth, $bus; 1 with $gnome_error when it does
# not come up within 20 seconds; $session_env is what a GNOME session gives its programs. Extra environment for it in the array gnome_env.
start_gnome() {
    local name=$1 log=$work/$2.log
    shift 2
    as_user_bg "${gnome_env[@]}" setsid timeout 600 dbus-run-session -- sh -c \
        'echo "$DBUS_SESSION_BUS_ADDRESS" >"$XDG_RUNTIME_DIR/bus"; exec "$@" --wayland-display="$0"' \
        "$name" "$@" >"$log" 2>&1 &
    groups+=($!)
    gnome_group=$!
    gnome_logs+=("$log")
    display=
    for _ in $(seq 200); do
        display=$(sed -n 's/.*Using public X11 display \(:[0-9]*\).*/\1/p' "$log" | head -n 1)
        [ -n "$display" ] && [ -S "$rt/$name" ] && [ -s "$rt/bus" ] && break
        sleep 0.1
    done
    auth=$(ls -t "$rt"/.mutter-Xwaylandauth.* 2>/dev/null | head -n 1)
    if [ -z "$display" ] || [ -z "$auth" ] || [ ! -s "$rt/bus" ]; then
        gnome_error=$(grep -v -E 'VERBOSE|STACK|BACKEND' "$log" | tail -n 5)
        return 1
    fi
    bus=$(cat "$rt/bus")
    # What a GNOME session gives its programs.
    session_env=(DISPLAY="$display" XAUTHORITY="$auth" WAYLAND_DISPLAY="$name"
        DBUS_SESSION_BUS_ADDRESS="$bus" XDG_CURRENT_DESKTOP=GNOME XDG_SESSION_TYPE=wayland)
    return 0
}

# clean_x_displays: the X display sockets and locks that the compositors started here left
# behind (mutter holds two displays for its XWayland), once their owner has gone.
clean_x_displays() {
    local log n pid
    for log in "${gnome_logs[@]}"; do
        for n in $(sed -n 's/.*Using public X11 display :\([0-9]*\), (using :\([0-9]*\) for.*/\1 \2/p' \
            "$log" 2>/dev/null | head -n 1); do
            [ -e "/tmp/.X$n-lock" ] || continue
            pid=$(tr -d ' \n' <"/tmp/.X$n-lock" 2>/dev/null)
            if [ -n "$pid" ] && ! kill -0 "$pid" 2>/dev/null; then
                rm -f "/tmp/.X$n-lock" "/tmp/.X11-unix/X$n"
            fi
        done
    done
}

# stop_gnome NAME: ends the compositor start_gnome started and waits for it to go.
stop_gnome() {
    kill -- "-$gnome_group" 2>/dev/null
    for _ in $(seq 50); do kill -0 -- "-$gnome_group" 2>/dev/null || break; sleep 0.1; done
    clean_x_displays
    rm -f "$rt/bus" "$rt/$1" "$rt/$1.lock" "$rt"/.mutter-Xwaylandauth.*
}
