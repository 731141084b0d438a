# shellcheck shell=bash
# Sourced by every end-to-end test and by the benchmarks that start desktops: what they share.
#   use_build NAME [DIR]    $build, the build folder (default: build beside the tree) as an
#                           absolute path; without one the lines "NAME: no build directory
#                           DIR" and "0 passed, 1 failed", status 1
#   pass WHAT, fail WHAT [WHY], skip WHAT [WHY], finish
#                           results (from use_build or start_results on), counted also from
#                           subshells; finish ends the script with the line "N passed,
#                           N failed", non-zero when anything failed
#   need TOOL..., need_file FILE..., need_convert [compare]
#                           gather what is missing in $missing; missing_line NAME HINT says it
#                           (with the install hint), requirements NAME HINT fails the test's
#                           prerequisites with it
#   shot FILE, colours FILE [OPERATIONS]
#                           the X screen to a PNG, and the number of colours of a picture
#   alive PID, wait_exit PID SECONDS, wait_window SECONDS, wait_title FILE, wait_sparks FILE,
#   wait_black_title FILE, check_exit PID WHAT
#   way_out [KEY]           Ctrl held, KEY (default Scroll_Lock) pressed three times, as a
#                           person does it
#   share_jox DIR           jox and its fonts copied into DIR, for a program of another user
#   measure PID SECONDS [COMMAND...]
#                           (benchmarks) CPU of a process in % of a core, in $cpu_format
e2e_top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

use_build() {
    local name=$1 dir=${2:-$e2e_top/build}
    build=$(cd "$dir" 2>/dev/null && pwd) && { start_results; return 0; }
    echo "$name: no build directory ${2:-build}"
    echo "0 passed, 1 failed"
    exit 1
}

# The results go to a file, so that a test run in a subshell counts too.
start_results() { e2e_results=$(mktemp); }
pass() { echo "PASS $1" | tee -a "$e2e_results"; }
fail() { echo "FAIL $1${2:+: $2}" | tee -a "$e2e_results"; }
skip() { echo "SKIP $1${2:+: $2}"; }
finish() {
    local p f
    p=$(grep -c '^PASS' "$e2e_results")
    f=$(grep -c '^FAIL' "$e2e_results")
    rm -f "$e2e_results"
    echo "$p passed, $f failed"
    [ "$f" -eq 0 ]
    exit $?
}

missing=()
need() {
    local tool
    for tool in "$@"; do command -v "$tool" >/dev/null || missing+=("$tool"); done
}
need_file() {
    local f
    for f in "$@"; do [ -x "$f" ] || missing+=("$f"); done
}
# ImageMagick's convert (and compare beside it) in $convert and $compare.
convert=/usr/bin/convert
[ -x "$convert" ] || convert=$(command -v convert || true)
compare=${convert:+$(dirname "$convert")/compare}
need_convert() {
    [ -n "$convert" ] || { missing+=(convert); return; }
    [ "${1:-}" != compare ] || [ -x "$compare" ] || missing+=(compare)
}
missing_line() {
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "$1: missing: ${missing[*]} ($2)"
    return 1
}
requirements() {
    missing_line "$1" "$2" && return 0
    fail "prerequisites"
    finish
}

shot() { xwd -root -silent | "$convert" xwd:- "$1" 2>/dev/null; }
colours() { "$convert" "$@" -format %k info: 2>/dev/null || echo 0; }

alive() { kill -0 "$1" 2>/dev/null; }
# Wait up to $2 seconds for process $1 to end; its status in $work/status.$1.
wait_exit() {
    local i
    for i in $(seq $(($2 * 10))); do alive "$1" || break; sleep 0.1; done
    if alive "$1"; then return 1; fi
    # Quietly: the shell would report a job that a signal ended; its status says it.
    wait "$1" 2>/dev/null; echo $? >"$work/status.$1"
    return 0
}
wait_window() {
    timeout "$1" xdotool search --sync --onlyvisible --class jox >/dev/null 2>&1
}
# Shots into $1 every $3 seconds, at most $4, until one has $2 colours or more; the colours
# last seen in $n, the most in $best.
wait_colours() {
    n=0
    best=0
    for _ in $(seq "$4"); do
        sleep "$3"
        shot "$1"
        n=$(colours "$1")
        [ "$n" -gt "$best" ] && best=$n
        [ "$n" -ge "$2" ] && return 0
    done
    return 1
}
# The title after the two seconds of calibration: three colours at least.
wait_title() { wait_colours "$1" 3 0.25 40; }
# The finale's screen of sparks: eight colours at least.
wait_sparks() { wait_colours "$1" 8 0.5 30; }
# The title where the fonts were found: three colours or more on a black ground (the page
# asking for the fonts has three colours too, but on blue); the ground last seen in $g.
ground() { "$convert" "$1" -format %c histogram:info: 2>/dev/null | sort -rn | head -n 1 | grep -o '#[0-9A-F]\{6\}'; }
wait_black_title() {
    n=0
    g=none
    for _ in $(seq 40); do
        sleep 0.25
        shot "$1"
        n=$(colours "$1")
        g=$(ground "$1")
        [ "$n" -ge 3 ] && [ "$g" = "#000000" ] && return 0
    done
    return 1
}

# Whether process $1 ends within ten seconds with status 0: pass WHAT ($2), else fail it with
# the status, or "still running" (and the process is ended).
check_exit() {
    if ! wait_exit "$1" 10; then
        fail "$2" "still running"
        kill "$1" 2>/dev/null
        wait_exit "$1" 5 || kill -KILL "$1" 2>/dev/null
        return 1
    fi
    local status
    status=$(cat "$work/status.$1")
    if [ "$status" -eq 0 ]; then pass "$2"; else fail "$2" "status $status"; fi
}

# The way out: Ctrl held, then Scroll Lock (or $1) three times at a person's pace.
way_out() {
    xdotool keydown Control_L
    sleep 0.3
    for _ in 1 2 3; do xdotool key "${1:-Scroll_Lock}"; sleep 0.5; done
    xdotool keyup Control_L
}

# A program run as another user may not reach the build folder (a clone in a home folder
# only its owner enters): it gets jox and the fonts in DIR, which every user can read. DIR's
# parent must let that user through.
share_jox() {
    mkdir -p "$1" && cp "$build/jox" "$build"/*.FON "$1/" && chmod -R a+rX "$1"
}

# CPU of process $1 over $2 seconds while the command after them runs (or a sleep), in % of
# a core, printed with $cpu_format.
cpu_format=%.3f
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat" 2>/dev/null || echo 0; }
measure() {
    local pid=$1 secs=$2 hz t0 w0 t1 w1
    shift 2
    hz=$(getconf CLK_TCK)
    t0=$(cpu_ticks "$pid"); w0=$(date +%s%N)
    if [ $# -gt 0 ]; then "$@"; else sleep "$secs"; fi
    t1=$(cpu_ticks "$pid"); w1=$(date +%s%N)
    awk -v t="$((t1 - t0))" -v hz="$hz" -v w="$((w1 - w0))" -v f="$cpu_format" \
        'BEGIN { printf f, 100 * (t / hz) / (w / 1e9) }'
}
