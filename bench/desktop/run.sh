#!/usr/bin/env bash
# Desktop benchmark: start to first picture, CPU and memory of jox beside bambam (a toddler
# keyboard game, the Debian package, run as it is) under the same Xvfb + openbox, idle and
# at 10 keys a second, with nothing of ours inside jox; then, in a run of its own with
# jox's timing probe (JOX_TIMING_FILE) on, its key-to-present latency and sound queue.
#   bench/desktop/run.sh [BUILD_DIR]     (default: build)
# Environment: BENCH_SECONDS (length of each phase, default 30), BENCH_MONITORS (1 or 2).
# Targets for jox: the title within 0.3 s of the start, idle below 0.3 % of a core, 10 keys/s below 2 %, resident memory below
# 40 MB, key-to-present under 5 ms at the 99th percentile; sound queued at most 40 ms
# with no underruns (SDL's dummy audio driver plays in real time).
set -u
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
build=$(cd "${1:-$top/build}" && pwd) || exit 1
jox=$build/jox
seconds=${BENCH_SECONDS:-30}
case "$seconds" in ''|*[!0-9]*) echo "BENCH_SECONDS must be a whole number" >&2; exit 2 ;; esac

. "$top/tests/e2e/common.sh"
need Xvfb openbox xdotool xwd
need_convert
need_file "$jox"
missing_line bench "apt-get install xvfb openbox xdotool x11-apps imagemagick; build first" >&2 || exit 1
bambam=$(PATH=$PATH:/usr/games command -v bambam || true)
[ -n "$bambam" ] || echo "bench: bambam is not installed (apt-get install bambam): jox alone"

# BENCH_MONITORS=2: two 1024x768 monitors (Debian's X server with the dummy driver, as root).
case "${BENCH_MONITORS:-1}" in 1) server=xvfb ;; 2) server=dummy2 ;; *) echo "BENCH_MONITORS must be 1 or 2" >&2; exit 2 ;; esac
. "$top/tests/e2e/x_session.sh"
start_x_session 161 220 "$server" || { echo "bench: $x_session_error" >&2; exit 1; }
echo "== $(xrandr --listmonitors 2>/dev/null | head -n 1 || echo "Monitors: 1")"

rss_kb() { awk '/^VmRSS:/ { print $2 }' "/proc/$1/status" 2>/dev/null || echo 0; }
peak_kb() { awk '/^VmHWM:/ { print $2 }' "/proc/$1/status" 2>/dev/null || echo 0; }
# 10 keys a second for $1 seconds: letters outside the magic name and outside "quit".
type_keys() {
    local n=$(($1 * 10)) keys=(a b c d e f g h k l m n p r s v w y z) list=() i
    for i in $(seq 0 $((n - 1))); do list+=("${keys[$((i % ${#keys[@]}))]}"); done
    xdotool key --delay 100 "${list[@]}"
}
# The main process of a program started through a wrapper script (bambam is Python).
main_pid() {
    local pid=$1 child
    child=$(pgrep -P "$pid" | head -n 1)
    [ -n "$child" ] && echo "$child" || echo "$pid"
}

# Milliseconds from now until the screen shows at least three colours (the first picture:
# jox's title), or "-" after 20 s. Each look takes a screen shot, so the figure is good to
# the time of one look (printed too).
first_picture_ms() {
    local t0=$1 n t looks=0 t_first
    t_first=$(date +%s%N)
    while :; do
        n=$(xwd -root -silent 2>/dev/null | "$convert" xwd:- -format %k info: 2>/dev/null || echo 0)
        looks=$((looks + 1))
        t=$(date +%s%N)
        if [ "${n:-0}" -ge 3 ]; then
            echo "$(((t - t0) / 1000000)) $(((t - t_first) / 1000000 / looks))"
            return
        fi
        [ $((t - t0)) -gt 20000000000 ] && { echo "- -"; return; }
    done
}

stop() {  # pid
    kill "$1" 2>/dev/null
    local i
    for i in $(seq 50); do kill -0 "$1" 2>/dev/null || break; sleep 0.1; done
}

# CPU and memory, with nothing of ours inside the program: start to first picture, idle,
# 10 keys a second, resident memory.
run_cpu() {  # name, command...
    local name=$1; shift
    local t0 pid
    t0=$(date +%s%N)
    SDL_AUDIODRIVER=dummy "$@" >"$work/$name.out" 2>&1 </dev/null &
    pid=$!
    pids+=($pid)
    local first
    first=$(first_picture_ms "$t0")
    sleep 3  # whatever else start-up does
    pid=$(main_pid "$pid")
    xdotool key space
    sleep 2
    local idle typing rss peak
    idle=$(measure "$pid" "$seconds")
    typing=$(measure "$pid" "$seconds" type_keys "$seconds")
    rss=$(rss_kb "$pid"); peak=$(peak_kb "$pid")
    stop "$pid"
    echo "$name $idle $typing $rss $peak $first"
}

# jox's key-to-present latency, in a run of its own with its timing probe on; then the
# magic name (a sweep for each letter, the warble, the sparks and the tune) for the sound.
run_latency() {
    JOX_TIMING_FILE=$timing SDL_AUDIODRIVER=dummy "$jox" >"$work/latency.out" 2>&1 </dev/null &
    local pid=$!
    pids+=($pid)
    wait_window 20
    sleep 3
    xdotool key space
    sleep 2
    type_keys "$seconds"
    local k
    for k in j o x; do xdotool key "$k"; sleep 1; done
    sleep 4
    stop "$pid"
}

timing=$work/timing.txt
echo "== measuring jox (start to first picture, ${seconds}s idle, ${seconds}s at 10 keys/s; no probe)"
read -r _ j_idle j_type j_rss j_peak j_first j_look < <(run_cpu jox "$jox")
sleep 1
if [ -n "$bambam" ]; then
    echo "== measuring bambam"
    read -r _ b_idle b_type b_rss b_peak b_first b_look < <(run_cpu bambam "$bambam")
    sleep 1
fi
echo "== measuring jox's key-to-present latency (${seconds}s at 10 keys/s, probe on)"
run_latency

latency=$(grep -v '^#' "$timing" 2>/dev/null | sort -n | awk '{ v[NR] = $1 } END {
    if (NR == 0) { print "no keys timed"; exit }
    i50 = int(NR * 0.50 + 0.5); i99 = int(NR * 0.99 + 0.5)
    if (i50 < 1) i50 = 1; if (i99 < 1) i99 = 1; if (i99 > NR) i99 = NR
    printf "%d keys: median %.2f ms, 99th percentile %.2f ms, worst %.2f ms", NR, v[i50] / 1000, v[i99] / 1000, v[NR] / 1000 }')
echo
printf '%-28s %12s %12s\n' "" "jox" "bambam"
printf '%-28s %12s %12s\n' "start to first picture, ms" "$j_first" "${b_first:--}"
printf '%-28s %12s %12s\n' "CPU idle, % of a core" "$j_idle" "${b_idle:--}"
printf '%-28s %12s %12s\n' "CPU at 10 keys/s" "$j_type" "${b_type:--}"
printf '%-28s %12s %12s\n' "resident memory, MB" "$(awk -v k="$j_rss" 'BEGIN{printf "%.1f", k/1024}')" \
    "$( [ -n "${b_rss:-}" ] && awk -v k="$b_rss" 'BEGIN{printf "%.1f", k/1024}' || echo -)"
printf '%-28s %12s %12s\n' "peak resident memory, MB" "$(awk -v k="$j_peak" 'BEGIN{printf "%.1f", k/1024}')" \
    "$( [ -n "${b_peak:-}" ] && awk -v k="$b_peak" 'BEGIN{printf "%.1f", k/1024}' || echo -)"
if [ -n "$bambam" ]; then
    ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }
    printf '%-28s %12s\n' "jox / bambam, idle CPU" "$(ratio "$j_idle" "$b_idle")"
    printf '%-28s %12s\n' "jox / bambam, 10 keys/s CPU" "$(ratio "$j_type" "$b_type")"
    printf '%-28s %12s\n' "jox / bambam, memory" "$(ratio "$j_rss" "$b_rss")"
fi
echo "jox key-to-present: $latency"
echo "jox sound (the magic name's sweeps, warble and tune), delay before new sound plays: $(grep '^# sound' "$timing" 2>/dev/null | sed 's/^# sound //' || echo "no sound device")"
echo "start to first picture: good to one look at the screen, about $j_look ms here"
echo "targets: first picture < 300 ms, idle < 0.3 %, 10 keys/s < 2 %, memory < 40 MB, key-to-present 99th percentile < 5 ms"
