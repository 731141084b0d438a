#!/usr/bin/env bash
# Desktop benchmark: start to first picture, CPU and memory of jox beside bambam (a toddler
# keyboard game, the Debian package, run as it is) under the same Xvfb + openbox, on the
# title, idle and at 10 keys a second, with nothing of ours inside jox, and idle wake-ups;
# then, in a run of its own with jox's timing probe (JOX_TIMING_FILE) on, its key-to-present
# latency and sound queue; then a storm of keys (30 s at 100 and at 1,000 keys a second,
# grey keys and letters) followed by the way out (Ctrl+Scroll Lock three times at a human
# rhythm): whether jox ended within a second of the third press, the sound queue's maximum
# and the peak memory beside the idle figure.
#   bench/desktop/run.sh [BUILD_DIR]     (default: build)
# Environment: BENCH_SECONDS (length of each phase, default 30), BENCH_MONITORS (1 or 2),
# BENCH_BEFORE=OTHER_BUILD_DIR (an earlier build's jox measured in the same run, in a column
# and rows of its own), BENCH_STORM_ONLY=1 (only the idle and storm phases).
# Targets for jox: the title within 0.3 s of the start, idle below 0.1 % of a core with at
# most 5 wake-ups a second, 10 keys/s below 2 %, resident memory below 40 MB,
# key-to-present under 5 ms at the 99th percentile; sound queued at most 40 ms with no
# underruns (SDL's dummy audio driver plays in real time); in the storm, sound queued at
# most 50 ms, peak memory within 5 MB of idle, the end within 1 s of the third press.
# CPU is read from the kernel's run time of each thread (/proc/PID/task/*/schedstat).
set -u
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
build=$(cd "${1:-$top/build}" && pwd) || exit 1
jox=$build/jox
seconds=${BENCH_SECONDS:-30}
case "$seconds" in ''|*[!0-9]*) echo "BENCH_SECONDS must be a whole number" >&2; exit 2 ;; esac

before=
if [ -n "${BENCH_BEFORE:-}" ]; then
    before=$(cd "$BENCH_BEFORE" && pwd)/jox || exit 1
    [ -x "$before" ] || { echo "bench: no $before" >&2; exit 1; }
fi
for tool in Xvfb openbox xdotool xwd; do
    command -v "$tool" >/dev/null || { echo "bench: $tool is missing (apt-get install xvfb openbox xdotool x11-apps imagemagick)" >&2; exit 1; }
done
[ -x "$jox" ] || { echo "bench: no $jox (build first)" >&2; exit 1; }
bambam=$(PATH=$PATH:/usr/games command -v bambam || true)
[ -n "$bambam" ] || echo "bench: bambam is not installed (apt-get install bambam): jox alone"

# BENCH_MONITORS=2: two 1024x768 monitors (Debian's X server with the dummy driver, as root).
case "${BENCH_MONITORS:-1}" in 1) server=xvfb ;; 2) server=dummy2 ;; *) echo "BENCH_MONITORS must be 1 or 2" >&2; exit 2 ;; esac
. "$top/tests/e2e/x_session.sh"
start_x_session 161 220 "$server" || { echo "bench: $x_session_error" >&2; exit 1; }
echo "== $(xrandr --listmonitors 2>/dev/null | head -n 1 || echo "Monitors: 1")"

# Run time of every thread of process $1 so far, in ns.
cpu_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ s += $1 } END { printf "%.0f", s }'; }
# Times the threads of process $1 went to sleep of their own accord (every wait, a reply
# from the X server included).
sleeps() { cat /proc/"$1"/task/*/status 2>/dev/null | awk '/^voluntary_ctxt_switches:/ { s += $2 } END { print s + 0 }'; }
rss_kb() { awk '/^VmRSS:/ { print $2 }' "/proc/$1/status" 2>/dev/null || echo 0; }
peak_kb() { awk '/^VmHWM:/ { print $2 }' "/proc/$1/status" 2>/dev/null || echo 0; }
mb() { awk -v k="$1" 'BEGIN { if (k == "" || k == "-") print "-"; else printf "%.1f", k / 1024 }'; }
# CPU of process $1 over $2 seconds while command $3... runs (or sleeps), in % of a core.
measure() {
    local pid=$1 secs=$2; shift 2
    local t0 w0 t1 w1
    t0=$(cpu_ns "$pid"); w0=$(date +%s%N)
    if [ $# -gt 0 ]; then "$@"; else sleep "$secs"; fi
    t1=$(cpu_ns "$pid"); w1=$(date +%s%N)
    awk -v t="$((t1 - t0))" -v w="$((w1 - w0))" 'BEGIN { printf "%.3f", 100 * t / w }'
}
# Process $1 idle for $2 seconds: CPU in % of a core and sleeps a second.
measure_idle() {
    local pid=$1 secs=$2 c0 c1 s0 s1 w0 w1
    c0=$(cpu_ns "$pid"); s0=$(sleeps "$pid"); w0=$(date +%s%N)
    sleep "$secs"
    c1=$(cpu_ns "$pid"); s1=$(sleeps "$pid"); w1=$(date +%s%N)
    awk -v c="$((c1 - c0))" -v s="$((s1 - s0))" -v w="$((w1 - w0))" \
        'BEGIN { printf "%.3f %.1f", 100 * c / w, s / (w / 1e9) }'
}
# Wake-ups a second of process $1 over 10 s: the waits with a timeout (a reply awaited
# from the X server is no wake-up of its own), counted with strace; "-" without strace.
wakeups() {
    command -v strace >/dev/null || { echo -; return; }
    local out=$work/wakeups.$1
    timeout 10 strace -f -qq -e trace=poll,ppoll,select,pselect6,epoll_wait,nanosleep,clock_nanosleep \
        -o "$out" -p "$1" >/dev/null 2>&1
    [ -s "$out" ] || { echo -; return; }
    awk '/poll\(/ && / -1\) += / { next } /poll|select|epoll_wait|nanosleep/ { n++ } END { printf "%.1f", n / 10 }' "$out"
}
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
    local title idle sleeps_s typing rss peak wakes
    title=$(measure "$pid" 10)
    xdotool key space
    sleep 2
    read -r idle sleeps_s < <(measure_idle "$pid" "$seconds")
    typing=$(measure "$pid" "$seconds" type_keys "$seconds")
    rss=$(rss_kb "$pid"); peak=$(peak_kb "$pid")
    sleep 3
    wakes=$(wakeups "$pid")
    stop "$pid"
    echo "$name $idle $typing $rss $peak $first $title $sleeps_s $wakes"
}

# jox ($1) started with its timing probe writing to $2 and its output to $3, and taken past
# the title to the typing screen; its pid is left in typing_pid.
start_typing() {
    JOX_TIMING_FILE=$2 SDL_AUDIODRIVER=dummy "$1" >"$3" 2>&1 </dev/null &
    typing_pid=$!
    pids+=($typing_pid)
    timeout 20 xdotool search --sync --onlyvisible --class jox >/dev/null 2>&1
    sleep 3
    xdotool key space
    sleep 2
}

# The typing screen idle, then a storm: $2 keys a second for $seconds seconds in rounds of
# a tenth of a second (grey keys and letters outside the magic name and "quit"), then a
# second later Ctrl+Scroll Lock three times at a human rhythm. Prints: idle CPU, sleeps a second,
# wake-ups a second, idle resident memory, the keys sent a second, the peak memory, the
# time from the third press to the end in ms ("-": not within 10 s), the most sound queued
# in us as the probe says ("-": no line).
run_storm() {  # jox, keys a second
    local jox=$1 rate=$2 probe=$work/storm.timing
    rm -f "$probe"
    start_typing "$jox" "$probe" "$work/storm.out"
    local pid=$typing_pid
    local idle sleeps_s wakes idle_rss
    read -r idle sleeps_s < <(measure_idle "$pid" 10)
    wakes=$(wakeups "$pid")
    idle_rss=$(rss_kb "$pid")
    local keys=(F2 a F3 b F4 c F5 d F6 e F7 f F8 g F9 h Tab k BackSpace l KP_Add m KP_Subtract n)
    local per=$((rate / 10)) list=() i sent=0 t0 t_end now
    for i in $(seq 0 $((per - 1))); do list+=("${keys[$((i % ${#keys[@]}))]}"); done
    t0=$(date +%s%N); t_end=$((t0 + seconds * 1000000000))
    local round=$t0
    while [ "$round" -lt "$t_end" ]; do
        xdotool key --delay 0 "${list[@]}" 2>/dev/null
        sent=$((sent + per))
        round=$((round + 100000000))
        now=$(date +%s%N)
        [ "$now" -lt "$round" ] && sleep "$(awk -v d="$((round - now))" 'BEGIN { printf "%.3f", d / 1e9 }')"
    done
    local rate_seen
    rate_seen=$(awk -v n="$sent" -v w="$(($(date +%s%N) - t0))" 'BEGIN { printf "%.0f", n / (w / 1e9) }')
    # The way out a second later: Ctrl held, Scroll Lock pressed three times 400 ms apart,
    # each held 100 ms.
    sleep 1
    xdotool keydown Control_L; sleep 0.3
    local third
    for i in 1 2 3; do
        xdotool keydown Scroll_Lock
        [ "$i" = 3 ] && third=$(date +%s%N)
        sleep 0.1; xdotool keyup Scroll_Lock
        [ "$i" != 3 ] && sleep 0.3
    done
    local peak=0 p ended=-
    for i in $(seq 500); do
        p=$(peak_kb "$pid")
        [ "${p:-0}" -gt "$peak" ] && peak=$p
        kill -0 "$pid" 2>/dev/null || { ended=$((($(date +%s%N) - third) / 1000000)); break; }
        sleep 0.02
    done
    xdotool keyup Control_L
    [ "$ended" = - ] && stop "$pid"
    wait "$pid" 2>/dev/null
    local queued
    queued=$(sed -n 's/^# sound queued at most \([0-9]*\) us.*/\1/p' "$probe" 2>/dev/null)
    echo "$idle $sleeps_s $wakes $idle_rss $rate_seen $peak $ended ${queued:--}"
}

# jox's key-to-present latency, in a run of its own with its timing probe on; then the
# magic name (a sweep for each letter, the warble, the sparks and the tune) for the sound.
run_latency() {
    start_typing "$jox" "$timing" "$work/latency.out"
    local pid=$typing_pid
    type_keys "$seconds"
    local k
    for k in j o x; do xdotool key "$k"; sleep 1; done
    sleep 4
    stop "$pid"
}

convert=/usr/bin/convert
[ -x "$convert" ] || convert=$(command -v convert || echo convert)
timing=$work/timing.txt
storm_report() {  # label, jox
    local label=$1 j=$2 rate r
    for rate in 100 1000; do
        echo "== $label: idle, then a storm of $rate keys/s for ${seconds}s, then the way out"
        r=$(run_storm "$j" "$rate")
        read -r s_idle s_sleeps s_wakes s_rss s_rate s_peak s_ended s_queued <<<"$r"
        storm_lines+=("$(printf '%-8s %6s %6s %9s %9s %7s %8s %8s %9s %10s' "$label" "$rate" "$s_rate" \
            "$s_idle" "$s_wakes" "$s_sleeps" "$(mb "$s_rss")" "$(mb "$s_peak")" \
            "$( [ "$s_ended" = - ] && echo no || echo "$s_ended")" \
            "$( [ "$s_queued" = - ] && echo - || awk -v u="$s_queued" 'BEGIN { printf "%.1f", u / 1000 }')")")
        sleep 1
    done
}
print_storm() {
    echo
    echo "storm: keys/s asked and sent; on the typing screen before it: CPU in % of a core, wake-ups/s, sleeps/s,"
    echo "resident MB; then the peak MB, the end after the third Ctrl+Scroll Lock in ms, the most sound queued in ms"
    printf '%-8s %6s %6s %9s %9s %7s %8s %8s %9s %10s\n' "" asked sent "idle CPU" wake-ups sleeps "idle MB" "peak MB" "ended ms" "queued ms"
    local l
    for l in "${storm_lines[@]}"; do echo "$l"; done
    echo "storm targets: ended within 1000 ms, queued at most 50 ms, peak within 5 MB of idle"
}
storm_lines=()
if [ -z "${BENCH_STORM_ONLY:-}" ]; then
    echo "== measuring jox (start to first picture, 10s on the title, ${seconds}s idle, ${seconds}s at 10 keys/s; no probe)"
    read -r _ j_idle j_type j_rss j_peak j_first j_look j_title j_sleeps j_wakes < <(run_cpu jox "$jox")
    sleep 1
    if [ -n "$before" ]; then
        echo "== measuring the earlier jox ($before)"
        read -r _ e_idle e_type e_rss e_peak e_first e_look e_title e_sleeps e_wakes < <(run_cpu before "$before")
        sleep 1
    fi
    if [ -n "$bambam" ]; then
        echo "== measuring bambam"
        read -r _ b_idle b_type b_rss b_peak b_first b_look b_title b_sleeps b_wakes < <(run_cpu bambam "$bambam")
        sleep 1
    fi
    echo "== measuring jox's key-to-present latency (${seconds}s at 10 keys/s, probe on)"
    run_latency
fi
[ -n "$before" ] && storm_report before "$before"
storm_report jox "$jox"
if [ -n "${BENCH_STORM_ONLY:-}" ]; then
    print_storm
    exit 0
fi

latency=$(grep -v '^#' "$timing" 2>/dev/null | sort -n | awk '{ v[NR] = $1 } END {
    if (NR == 0) { print "no keys timed"; exit }
    i50 = int(NR * 0.50 + 0.5); i99 = int(NR * 0.99 + 0.5)
    if (i50 < 1) i50 = 1; if (i99 < 1) i99 = 1; if (i99 > NR) i99 = NR
    printf "%d keys: median %.2f ms, 99th percentile %.2f ms, worst %.2f ms", NR, v[i50] / 1000, v[i99] / 1000, v[NR] / 1000 }')
echo
row() { printf '%-30s %12s %12s %12s\n' "$@"; }
row "" "jox" "bambam" "$( [ -n "$before" ] && echo "earlier jox" )"
row "start to first picture, ms" "$j_first" "${b_first:--}" "${e_first:-}"
row "CPU on the title, % of a core" "$j_title" "${b_title:--}" "${e_title:-}"
row "CPU idle, % of a core" "$j_idle" "${b_idle:--}" "${e_idle:-}"
row "idle wake-ups a second" "$j_wakes" "${b_wakes:--}" "${e_wakes:-}"
row "idle sleeps a second" "$j_sleeps" "${b_sleeps:--}" "${e_sleeps:-}"
row "CPU at 10 keys/s" "$j_type" "${b_type:--}" "${e_type:-}"
row "resident memory, MB" "$(mb "$j_rss")" "$(mb "${b_rss:--}")" "$( [ -n "$before" ] && mb "$e_rss")"
row "peak resident memory, MB" "$(mb "$j_peak")" "$(mb "${b_peak:--}")" "$( [ -n "$before" ] && mb "$e_peak")"
if [ -n "$bambam" ]; then
    ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }
    printf '%-28s %12s\n' "jox / bambam, idle CPU" "$(ratio "$j_idle" "$b_idle")"
    printf '%-28s %12s\n' "jox / bambam, 10 keys/s CPU" "$(ratio "$j_type" "$b_type")"
    printf '%-28s %12s\n' "jox / bambam, memory" "$(ratio "$j_rss" "$b_rss")"
fi
echo "jox key-to-present: $latency"
echo "jox sound (the magic name's sweeps, warble and tune), delay before new sound plays: $(grep '^# sound' "$timing" 2>/dev/null | sed 's/^# sound //' || echo "no sound device")"
echo "start to first picture: good to one look at the screen, about $j_look ms here"
echo "idle: wake-ups are the waits with a timeout (strace); sleeps are every wait, the X server's replies included"
echo "targets: first picture < 300 ms, idle < 0.1 % with at most 5 wake-ups/s, 10 keys/s < 2 %, memory < 40 MB, key-to-present 99th percentile < 5 ms"
print_storm
