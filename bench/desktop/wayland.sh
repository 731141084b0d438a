#!/usr/bin/env bash
# Desktop benchmark on native Wayland: jox's memory and idle CPU under headless sway (pixman
# renderer, one 1024x768 output, then two; keys from wtype) and under weston nested in Xvfb (pixman,
# 1024x768; keys from xdotool on the outer X server): resident, proportional and private
# memory and the GL library's share on the title and after 30 keys, and the typing screen's
# idle CPU over 10 s.
#   bench/desktop/wayland.sh [BUILD_DIR]     (default: build)
# BENCH_BEFORE=OTHER_BUILD_DIR measures an earlier build's jox in the same run, row by row.
# JOX_TEST_DISPLAYS=FIRST-LAST: the X display numbers weston's Xvfb may take (default 90-99).
# Targets: resident memory at most 30 MB, idle at most 0.3 % of a core.
set -u
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
build=$(cd "${1:-$top/build}" && pwd) || exit 1
. "$top/tests/e2e/common.sh"
need sway wtype weston Xvfb xdotool
missing_line bench "apt-get install sway wtype weston xvfb xdotool" >&2 || exit 1
. "$top/tests/e2e/user_session.sh"
start_user_session "$build" || { echo "bench: $user_session_error" >&2; exit 1; }
builds=(now)
if [ -n "${BENCH_BEFORE:-}" ]; then
    before=$(cd "$BENCH_BEFORE" && pwd) || exit 1
    mkdir -p "$work/before"
    cp "$before/jox" "$work/before/" && cp "$build"/*.FON "$work/before/" && chmod -R a+rX "$work/before"
    builds=(before now)
fi
jox_of() { if [ "$1" = before ]; then echo "$work/before/jox"; else echo "$work/app/jox"; fi; }

memory() {  # pid: "resident proportional private GL" in MB
    awk '/^[0-9a-f]+-/ { file = $6 }
        /^Rss:/ { rss += $2; if (file ~ /libLLVM|_dri\.so|libGL|libEGL/) gl += $2 }
        /^Pss:/ { pss += $2 }
        /^Private_(Clean|Dirty):/ { priv += $2 }
        END { printf "%5.1f %5.1f %5.1f %5.1f", rss / 1024, pss / 1024, priv / 1024, gl / 1024 }' "/proc/$1/smaps"
}
# CPU of process $1 over $2 seconds, in % of a core, from the scheduler's nanoseconds.
idle_cpu() {
    local c0 c1 w0 w1
    c0=$(awk '{ print $1 }' "/proc/$1/schedstat"); w0=$(date +%s%N)
    sleep "$2"
    c1=$(awk '{ print $1 }' "/proc/$1/schedstat"); w1=$(date +%s%N)
    awk -v c="$((c1 - c0))" -v w="$((w1 - w0))" 'BEGIN { printf "%.2f", 100 * c / w }'
}
# One run of jox ($2) on the compositor ($1): start it with the environment given after, the
# title, a key, the typing screen idle, 30 keys. Keys through the function `press KEY`.
run_one() {
    local name=$1 which=$2 jox
    shift 2
    as_user_bg "$@" SDL_AUDIODRIVER=dummy "$(jox_of "$which")" >"$work/jox.$name.$which.err" 2>&1 </dev/null &
    jox=$!
    pids+=($jox)
    sleep 5
    if ! kill -0 "$jox" 2>/dev/null; then echo "bench: jox ended early under $name ($which)" >&2; return 1; fi
    local title idle keys
    title=$(memory "$jox")
    press space
    sleep 2
    idle=$(idle_cpu "$jox" 10)
    for _ in $(seq 30); do press space; sleep 0.1; done
    sleep 1
    keys=$(memory "$jox")
    printf '%-7s %-7s | title: %s | 30 keys: %s | idle %5s %% | peak %5.1f MB\n' "$name" "$which" \
        "$title" "$keys" "$idle" "$(awk '/^VmHWM:/ { print $2 / 1024 }' "/proc/$jox/status")"
    kill "$jox" 2>/dev/null
    wait "$jox" 2>/dev/null
}
echo "compositor build | resident proportional private GL (MB) on the title | after 30 keys | typing screen idle, % of a core | peak"

start_sway "xwayland disable
output HEADLESS-1 resolution 1024x768 position 0 0" 1 || { echo "bench: sway does not start: $sway_error" >&2; exit 1; }
sway_pid=${pids[-1]}
sleep 1
press() { as_user WAYLAND_DISPLAY="$socket" wtype -k "$1"; }
for b in "${builds[@]}"; do run_one sway "$b" WAYLAND_DISPLAY="$socket"; done
kill "$sway_pid" 2>/dev/null
wait "$sway_pid" 2>/dev/null
rm -f "$rt"/wayland-* "$rt"/sway-ipc.*
# Two outputs: a window on each.
start_sway "xwayland disable
output HEADLESS-1 resolution 1024x768 position 0 0
output HEADLESS-2 resolution 1024x768 position 1024 0" 2 || { echo "bench: sway does not start: $sway_error" >&2; exit 1; }
sleep 1
for b in "${builds[@]}"; do run_one sway2 "$b" WAYLAND_DISPLAY="$socket"; done

# weston inside an X server of our own.
first=90 last=99
case "${JOX_TEST_DISPLAYS:-}" in *[0-9]-[0-9]*) first=${JOX_TEST_DISPLAYS%-*}; last=${JOX_TEST_DISPLAYS#*-} ;; esac
x=
for n in $(seq "$first" "$last"); do
    if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then x=":$n"; break; fi
done
[ -n "$x" ] || { echo "bench: no free X display in $first-$last" >&2; exit 1; }
Xvfb "$x" -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do DISPLAY=$x xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done
as_user_bg DISPLAY="$x" weston --backend=x11-backend.so --use-pixman --width=1024 --height=768 \
    --socket=wayland-jox-bench >"$work/weston.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -S "$rt/wayland-jox-bench" ] && break; sleep 0.1; done
[ -S "$rt/wayland-jox-bench" ] || { echo "bench: weston does not start: $(tail -n 3 "$work/weston.log")" >&2; exit 1; }
sleep 2
press() { DISPLAY=$x xdotool key "$1"; }
for b in "${builds[@]}"; do run_one weston "$b" WAYLAND_DISPLAY=wayland-jox-bench; done
