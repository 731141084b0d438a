#!/usr/bin/env bash
# Desktop benchmark on native Wayland: jox's memory under headless sway (pixman renderer, one
# 1024x768 output), idle on its title and after a burst of keys: resident, proportional and
# private memory, and the part of it that is the GL library SDL's Wayland driver loads.
#   bench/desktop/wayland.sh [BUILD_DIR]     (default: build)
# Target: resident memory below 40 MB (see the README for what stands in the way).
set -u
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
build=$(cd "${1:-$top/build}" && pwd) || exit 1
. "$top/tests/e2e/common.sh"
need sway wtype
missing_line bench "apt-get install sway wtype" >&2 || exit 1
. "$top/tests/e2e/user_session.sh"
start_user_session "$build" || { echo "bench: $user_session_error" >&2; exit 1; }

start_sway "xwayland disable
output HEADLESS-1 resolution 1024x768 position 0 0" 1 || { echo "bench: sway does not start: $sway_error" >&2; exit 1; }
sleep 1
as_user_bg WAYLAND_DISPLAY="$socket" SDL_AUDIODRIVER=dummy "$work/app/jox" >/dev/null 2>&1 </dev/null &
jox=$!
pids+=($jox)

report() {  # what was measured
    awk -v what="$1" '
        /^[0-9a-f]+-/ { file = $6 }
        /^Rss:/ { rss += $2; if (file ~ /libLLVM|_dri\.so|libGL|libEGL/) gl += $2 }
        /^Pss:/ { pss += $2 }
        /^Private_(Clean|Dirty):/ { priv += $2 }
        END { printf "%-22s resident %5.1f MB  proportional %5.1f MB  private %5.1f MB  GL library %5.1f MB\n",
                     what, rss / 1024, pss / 1024, priv / 1024, gl / 1024 }' "/proc/$jox/smaps"
}
sleep 5
kill -0 "$jox" 2>/dev/null || { echo "bench: jox ended early" >&2; exit 1; }
report "title, idle"
for _ in $(seq 30); do as_user WAYLAND_DISPLAY="$socket" wtype -k space -s 100; done
sleep 1
report "after 30 keys"
awk '/^VmHWM:/ { printf "%-22s %5.1f MB\n", "peak resident", $2 / 1024 }' "/proc/$jox/status"
