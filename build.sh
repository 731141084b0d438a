#!/usr/bin/env bash
# JOX developer entry point.
#   ./build.sh run    install what is missing, build, and run jox
#   ./build.sh test   install what is missing, build, and run every test
#   ./build.sh deb    install what is missing and build the Debian package into build-deb/
#   ./build.sh web    install what is missing, build the web page into build-web/site/ and
#                     serve it
# Extra words after "run" go to jox (for example: ./build.sh run VENRA! NS 4).
set -euo pipefail
cd "$(dirname "$0")"
top=$(pwd)
jobs=$(nproc 2>/dev/null || echo 2)

build_packages=(cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev libbenchmark-dev
  libpng-dev libfreetype-dev libsdl2-dev libx11-dev hershey-fonts-data fonts-dejavu-core
  xkb-data libxkbcommon-dev libxkbcommon-x11-dev
  libxrandr-dev libwayland-dev wayland-protocols
  libxss-dev libdbus-1-dev
)
deb_packages=(debhelper dpkg-dev)
test_packages=(clang libclang-rt-14-dev clang-format clang-tidy cppcheck xvfb xauth xfonts-base xdotool openbox x11-apps
  x11-utils imagemagick
  x11-xkb-utils
  "${deb_packages[@]}"
  lintian desktop-file-utils appstream man-db
  sway grim wtype weston
  mutter xwayland dbus python3-dbus python3-gi
  kwin-x11 plasma-workspace plasma-desktop
  gnome-shell
  xserver-xorg-core xserver-xorg-video-dummy
  x11-xserver-utils
  i3-wm marco mate-settings-daemon-common xmonad
  libxfixes-dev libxext-dev
)
# The web page: emscripten (its own build folder, build-web/), served by python3.
web_packages=(
  emscripten python3
)
# The web page's tests: the browsers (Firefox for a smoke test without Keyboard Lock).
web_test_packages=(
  chromium firefox-esr
)

install_missing() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  # Wait for another package manager run instead of failing at once.
  local lock=(-o DPkg::Lock::Timeout=600)
  "${sudo[@]}" apt-get "${lock[@]}" update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get "${lock[@]}" install -y -qq \
    --no-install-recommends "${missing[@]}"
}

configure_and_build() {  # dir, extra cmake args...
  local dir=$1; shift
  cmake -S "$top" -B "$top/$dir" -G Ninja "$@" >/dev/null
  ninja -C "$top/$dir" -j "$jobs" ${targets[@]+"${targets[@]}"}
}
targets=()  # what configure_and_build builds; empty: everything

# The Debian package, built by dpkg-buildpackage from a copy of the tree so that neither
# the tree nor its parent folder gets the build's files: build-deb/jox_*.deb and the rest.
build_deb() {
  local out=$top/build-deb
  rm -rf "$out"
  mkdir -p "$out/jox"
  tar -C "$top" --exclude=./.git --exclude=./build --exclude='./build-*' --exclude=./out \
    --exclude=./tests/web/node_modules -cf - . |
    tar -C "$out/jox" -xf -
  (cd "$out/jox" && dpkg-buildpackage -us -uc -b -j"$jobs" >"$out/build.log" 2>&1) || {
    tail -n 30 "$out/build.log" >&2
    echo "dpkg-buildpackage failed: the whole log is build-deb/build.log" >&2
    return 1
  }
  rm -rf "$out/jox"
  (cd "$top" && ls build-deb/*.deb)
}

# The web page in build-web/site/ (the build's own files stay in build-web/): the fonts from
# the native build, then emscripten's build.
build_web() {
  local saved=(${targets[@]+"${targets[@]}"})
  targets=(fonts)
  configure_and_build build
  targets=(${saved[@]+"${saved[@]}"})
  export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
  emcmake cmake -S "$top" -B "$top/build-web" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DJOX_WEB_FONTS="$top/build" >/dev/null
  ninja -C "$top/build-web" -j "$jobs"
}

cmd=${1:-}
[ $# -gt 0 ] && shift
case "$cmd" in
  run)
    install_missing "${build_packages[@]}"
    # jox, its fonts and jox-sim (small, for bug reports); the tests come with "test".
    targets=(jox jox-sim fonts)
    configure_and_build build
    exec "$top/build/jox" "$@"
    ;;
  test)
    install_missing "${build_packages[@]}" "${test_packages[@]}"
    echo "== build and unit/scenario tests"
    configure_and_build build
    ctest --test-dir "$top/build" -j "$jobs" --output-on-failure --timeout 600
    echo "== the same tests under AddressSanitizer and UndefinedBehaviorSanitizer"
    configure_and_build build-asan -DJOX_SANITIZE=ON -DJOX_DESKTOP=OFF -DJOX_BENCH=OFF \
      -DCMAKE_BUILD_TYPE=Debug
    ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
      ctest --test-dir "$top/build-asan" -j "$jobs" --output-on-failure --timeout 900
    echo "== fuzzing (bounded)"
    CXX=clang++ configure_and_build build-fuzz -DJOX_FUZZ=ON -DJOX_TESTS=OFF -DJOX_DESKTOP=OFF \
      -DJOX_BENCH=OFF
    for fuzzer in "$top"/build-fuzz/fuzz_*; do
      [ -x "$fuzzer" ] || continue
      name=$(basename "$fuzzer")
      corpus="$top/tests/fuzz/${name#fuzz_}_corpus"
      work=$(mktemp -d)
      [ -d "$corpus" ] && cp -r "$corpus"/. "$work"/
      "$fuzzer" -max_total_time=20 -max_len=65536 -timeout=10 "$work" 2>&1 | tail -n 3
      rm -rf "$work"
    done
    echo "== lint"
    "$top/tools/lint.sh" build
    echo "== desktop end-to-end"
    "$top/tests/e2e/run.sh" "$top/build"
    echo "== desktop keyboard layout end-to-end"
    "$top/tests/e2e/layout.sh" "$top/build" 150 159
    "$top/tests/e2e/hold.sh" "$top/build"
    echo "== desktop end-to-end: KDE's global shortcuts (a private bus, then KDE Plasma X11)"
    timeout 300 "$top/tests/e2e/kde.sh" "$top/build"
    "$top/tests/e2e/record.sh" "$top/build"
    echo "== desktop end-to-end: Wayland without X (sway)"
    timeout 300 "$top/tests/e2e/sway.sh" "$top/build"
    echo "== desktop end-to-end: Wayland without a shortcuts inhibitor (weston)"
    timeout 300 "$top/tests/e2e/weston.sh" "$top/build"
    echo "== desktop end-to-end: GNOME (mutter, XWayland)"
    timeout 300 "$top/tests/e2e/gnome.sh" "$top/build"
    echo "== Debian package: build, lint, install"
    build_deb
    "$top/tests/e2e/package.sh" "$top/build-deb"
    echo "== web page"
    if ! install_missing "${web_packages[@]}" "${web_test_packages[@]}"; then
      echo "web page tests skipped: emscripten or chromium could not be installed"
    elif ! command -v emcmake >/dev/null; then
      echo "web page tests skipped: no emscripten"
    else
      build_web
      "$top/tests/web/run.sh" "$top/build-web" "$top/build"
    fi
    ;;
  deb)
    install_missing "${build_packages[@]}" "${deb_packages[@]}"
    build_deb
    ;;
  web)
    install_missing "${build_packages[@]}" "${web_packages[@]}"
    build_web
    echo "JOX is served on http://localhost:8000/ (Ctrl+C stops the server)"
    cd "$top/build-web/site"
    exec python3 -m http.server 8000 --bind 127.0.0.1
    ;;
  *)
    echo "usage: ./build.sh run [WORD...] | ./build.sh test | ./build.sh deb | ./build.sh web" >&2
    exit 2
    ;;
esac
