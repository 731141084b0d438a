#!/usr/bin/env bash
# Web page benchmark, beside the desktop jox in the same run: the download (each file and
# all, gzipped), load to the title's first frame in headless Chromium, then, full screen in a
# headed Chromium under Xvfb, CPU idle on the title, idle on the typing screen and at 10 keys
# a second (all of Chromium's processes, beside an empty page full screen) and memory (PSS);
# jox's own on the same Xvfb.
#   bench/web/run.sh [WEB_BUILD_DIR [NATIVE_BUILD_DIR]]     (default: build-web, build)
# Environment: BENCH_SECONDS (length of each CPU phase, default 10); BENCH_THREADS=1 adds
# each renderer thread's share to the JSON line's "...By" shares, BENCH_PROFILE=1 prints the
# page's JavaScript profile of each phase (stderr); BENCH_QUERY adds settings to the address.
# Aims for the page: under 1 MB gzipped, the title within 300 ms, idle on the title at most 3x
# the desktop's, on the typing screen within 0.5 % of an empty page, 10 keys/s at most 3x.
set -u
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
web=$(cd "${1:-$top/build-web}" && pwd) || exit 1
native=$(cd "${2:-$top/build}" && pwd) || exit 1
[ -d "$web/site" ] && web=$web/site
seconds=${BENCH_SECONDS:-10}
case "$seconds" in ''|*[!0-9]*) echo "BENCH_SECONDS must be a whole number" >&2; exit 2 ;; esac
[ -d "$top/tests/web/node_modules/playwright-core" ] ||
    (cd "$top/tests/web" && npm ci --no-audit --no-fund --loglevel=error >/dev/null) || exit 1

echo "== download (gzip -9)"
total_raw=0
total_gz=0
for f in index.html page.js sw.js manifest.webmanifest jox.svg jox.js jox.wasm jox.data; do
    raw=$(stat -c %s "$web/$f")
    gz=$(gzip -9c "$web/$f" | wc -c)
    total_raw=$((total_raw + raw))
    total_gz=$((total_gz + gz))
    printf '  %-22s %9d bytes %9d gzipped\n' "$f" "$raw" "$gz"
done
printf '  %-22s %9d bytes %9d gzipped (%.2f MB)\n' "all" "$total_raw" "$total_gz" \
    "$(awk -v b="$total_gz" 'BEGIN { print b / 1048576 }')"

. "$top/tests/e2e/common.sh"
. "$top/tests/e2e/x_session.sh"
start_x_session 161 220 || { echo "bench: $x_session_error" >&2; exit 1; }

echo "== the page: load in headless Chromium; ${seconds}s phases full screen in a headed one under Xvfb"
page=$(cd "$here" && node bench.js "$web" "$seconds") || exit 1
echo "  $page"

echo "== the desktop jox under Xvfb (the same phases)"
cpu_format=%.2f
pss_mb() { awk '/^Pss:/ { printf "%.1f", $2 / 1024 }' "/proc/$1/smaps_rollup" 2>/dev/null; }
type_keys() { xdotool key --delay 100 $(for i in $(seq "$(($1 * 10))"); do echo a; done); }
SDL_AUDIODRIVER=dummy "$native/jox" >"$work/jox.out" 2>&1 </dev/null &
pid=$!
pids+=($pid)
wait_window 20
sleep 3
d_idle=$(measure "$pid" "$seconds")
xdotool key space
sleep 3
d_typing_idle=$(measure "$pid" "$seconds")
d_type=$(measure "$pid" "$seconds" type_keys "$seconds")
d_pss=$(pss_mb "$pid")
kill "$pid" 2>/dev/null

field() { sed -E 's/.*"'"$1"'":"?([^",]*)"?.*/\1/' <<<"$page"; }
loads=$(sed -E 's/.*"loads":\[([^]]*)\].*/\1/' <<<"$page")
echo
printf '%-40s %14s %14s\n' "" "web page" "desktop jox"
printf '%-40s %14s %14s\n' "download, gzipped, bytes" "$total_gz" "-"
printf '%-40s %14s %14s\n' "load to title, ms (5 loads)" "$loads" "-"
printf '%-40s %14s %14s\n' "CPU, an empty page (Chromium's own)" "$(field blank)" "-"
printf '%-40s %14s %14s\n' "CPU idle on the title, % of a core" "$(field idle)" "$d_idle"
printf '%-40s %14s %14s\n' "  pictures a second on the title" "$(field titleFramesPerS)" "-"
printf '%-40s %14s %14s\n' "  the program's waits a second there" "$(field titleWaitsPerS)" "-"
printf '%-40s %14s %14s\n' "  sound buffers a second there" "$(field titleBuffersPerS)" "-"
printf '%-40s %14s %14s\n' "  the most sound queued there, ms" "$(field titleMostQueuedMs)" "-"
printf '%-40s %14s %14s\n' "CPU idle on the typing screen" "$(field typingIdle)" "$d_typing_idle"
printf '%-40s %14s %14s\n' "  the program's waits a second there" "$(field waitsPerS)" "-"
printf '%-40s %14s %14s\n' "CPU at 10 keys/s" "$(field typing)" "$d_type"
printf '%-40s %14s %14s\n' "  pictures a second there" "$(field typingFramesPerS)" "-"
printf '%-40s %14s %14s\n' "  the program's waits a second there" "$(field typingWaitsPerS)" "-"
printf '%-40s %14s %14s\n' "  the most sound queued there, ms" "$(field typingMostQueuedMs)" "-"
printf '%-40s %14s %14s\n' "memory PSS, MB (empty page: $(field blankPssMB))" "$(field pssMB)" "$d_pss"
