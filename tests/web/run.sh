#!/usr/bin/env bash
# The web page's tests: headless Chromium (the same pictures as jox-sim, real keys, the
# address, a tablet, offline), then a headed Chromium and a headed Firefox under Xvfb +
# openbox with keys from xdotool, full screen judged from outside.
#   tests/web/run.sh WEB_BUILD_DIR NATIVE_BUILD_DIR      (the page is served from its site/)
# Skips with one line when emscripten's build, chromium, node or the npm package is not to
# be had. JOX_TEST_DISPLAYS=FIRST-LAST narrows the X display numbers tried. Every wait is
# bounded; the whole run takes about four minutes.
set -u
here=$(cd "$(dirname "$0")" && pwd)
web=${1:?usage: tests/web/run.sh WEB_BUILD_DIR NATIVE_BUILD_DIR}
native=${2:?usage: tests/web/run.sh WEB_BUILD_DIR NATIVE_BUILD_DIR}
# The scripts run in this folder: the build folders as absolute paths.
web=$(cd "$web" 2>/dev/null && pwd) || { echo "web page tests skipped: no folder $1"; exit 0; }
native=$(cd "$native" 2>/dev/null && pwd) || { echo "web page tests skipped: no folder $2"; exit 0; }
chromium=${JOX_CHROMIUM:-/usr/bin/chromium}
firefox=${JOX_FIREFOX:-/usr/bin/firefox-esr}

skip() { echo "web page tests skipped: $1"; exit 0; }
[ -d "$web/site" ] && web=$web/site
[ -f "$web/jox.wasm" ] || skip "no web build in $web (emscripten missing?)"
[ -x "$chromium" ] || skip "no chromium at $chromium"
command -v node >/dev/null || skip "no node"
command -v npm >/dev/null || skip "no npm"
[ -x "$native/jox-sim" ] || skip "no jox-sim in $native"
[ -x /usr/bin/convert ] || skip "no ImageMagick convert"
if [ ! -d "$here/node_modules/playwright-core" ]; then
    (cd "$here" && timeout 300 npm ci --no-audit --no-fund --loglevel=error >/dev/null 2>&1) ||
        skip "npm could not install playwright-core"
fi

status=0
"$here/site_files.sh" "$web" || status=1
echo "-- headless"
(cd "$here" && timeout 600 node headless_test.js "$web" "$native/jox-sim") || status=1

echo "-- headed, under Xvfb"
. "$here/../e2e/x_session.sh"
if start_x_session 170 199; then
    (cd "$here" && timeout 300 node headed_test.js "$web") || status=1
    echo "-- Firefox, headed, under Xvfb"
    if [ -x "$firefox" ]; then
        (cd "$here" && timeout 200 node firefox_test.js "$web" "$firefox") || status=1
    else
        echo "Firefox smoke test skipped: no firefox-esr at $firefox"
    fi
else
    echo "FAIL X session: $x_session_error"
    status=1
fi
exit $status
