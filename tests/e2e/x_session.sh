# Sourced by the end-to-end test and the desktop benchmark: a private X session.
#   start_x_session FIRST LAST    picks a free display number in FIRST..LAST, makes $work
#                                 (removed on exit with every process in $pids), starts
#                                 Xvfb + openbox, and exports DISPLAY and XDG_RUNTIME_DIR.
#                                 JOX_TEST_DISPLAYS=FIRST-LAST overrides the range.
# Returns 1 with a reason in $x_session_error when no display is free or Xvfb fails.
start_x_session() {
    work=$(mktemp -d)
    pids=()
    trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done; wait 2>/dev/null; rm -rf "$work"' EXIT
    local n display= first=$1 last=$2
    # JOX_TEST_DISPLAYS=FIRST-LAST narrows the range (a machine shared by several runs).
    case "${JOX_TEST_DISPLAYS:-}" in
        *[0-9]-[0-9]*) first=${JOX_TEST_DISPLAYS%-*}; last=${JOX_TEST_DISPLAYS#*-} ;;
    esac
    for n in $(seq "$first" "$last"); do
        if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then display=":$n"; break; fi
    done
    if [ -z "$display" ]; then x_session_error="no free display"; return 1; fi
    export DISPLAY=$display
    # Our own runtime directory: jox's one-per-display lock lives there.
    export XDG_RUNTIME_DIR=$work/runtime
    mkdir -m 700 "$XDG_RUNTIME_DIR"
    Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
    pids+=($!)
    for _ in $(seq 50); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done
    if ! xdotool getdisplaygeometry >/dev/null 2>&1; then
        x_session_error="Xvfb does not start: $(tail -n 3 "$work/xvfb.log")"
        return 1
    fi
    openbox >"$work/openbox.log" 2>&1 &
    pids+=($!)
    sleep 1
}
