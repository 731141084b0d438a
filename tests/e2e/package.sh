#!/usr/bin/env bash
# The Debian package, judged and installed.
#   tests/e2e/package.sh [DEB_DIR]      (default: build-deb, beside this script's tree)
# DEB_DIR holds what ./build.sh deb wrote (jox_*.deb, jox_*.changes). First the checks Debian
# uses on a package (lintian, desktop-file-validate, appstreamcli, man --warnings), the one
# version number and the build dependencies; then, as root only, the package is installed
# with dpkg -i, the installed /usr/games/jox runs under Xvfb from another folder, and dpkg -P
# takes it away again, leaving no file of ours (the settings file included). Installs nothing else. Ends with the line
# "N passed, N failed" and a non-zero status on failure. JOX_TEST_DISPLAYS=FIRST-LAST narrows
# the X display numbers tried (see x_session.sh).
set -u
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
debs=${1:-$top/build-deb}
. "$here/common.sh"
start_results

debs=$(cd "$debs" 2>/dev/null && pwd) || { fail "package folder" "no folder ${1:-build-deb}: run ./build.sh deb"; finish; }
deb=$(ls "$debs"/jox_*.deb 2>/dev/null | head -n 1)
changes=$(ls "$debs"/jox_*.changes 2>/dev/null | head -n 1)
need dpkg-deb dpkg-parsechangelog lintian desktop-file-validate appstreamcli man
[ -n "$deb" ] || missing+=("$debs/jox_*.deb")
[ -n "$changes" ] || missing+=("$debs/jox_*.changes")
requirements package "apt-get install dpkg-dev lintian desktop-file-utils appstream man-db; ./build.sh deb first"

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
dpkg-deb -x "$deb" "$tmp/root"

# --- one version: CMake's project() has it; the package, man page and entry follow ---
version=$(sed -n '/^project.*jox/s/.*VERSION \([0-9.]*\).*/\1/p' "$top/CMakeLists.txt")
meta=$(ls "$top"/data/*.metainfo.xml | head -n 1)
v_changelog=$(dpkg-parsechangelog -l "$top/debian/changelog" -S Version)
v_deb=$(dpkg-deb -f "$deb" Version)
v_man=$(sed -n 's/^\.TH .*"JOX \([0-9.]*\)".*/\1/p' "$top/data/jox.6")
v_meta=$(grep -o -m 1 '<release version="[^"]*"' "$meta" | cut -d'"' -f2)
v_readme=$(sed -n 's/^This is JOX \([0-9][0-9.]*[0-9]\).*/\1/p' "$top/README.md" | head -n 1)
declare -A found
found[debian/changelog]=$v_changelog
found[the .deb]=$v_deb
found[data/jox.6]=$v_man
found[the metainfo]=$v_meta
found[README.md]=$v_readme
wrong=()
for place in "${!found[@]}"; do
    [ "${found[$place]}" = "$version" ] || wrong+=("$place has '${found[$place]}'")
done
if [ -n "$version" ] && [ ${#wrong[@]} -eq 0 ]; then
    pass "one version, $version, in CMakeLists.txt, the changelog, the .deb, the man page, the metainfo, the README"
else
    fail "one version" "CMakeLists.txt has '$version'; ${wrong[*]}"
fi

# --- Build-Depends: build.sh's build packages, less what only the tests and benchmarks use ---
# (g++ comes with build-essential, which every Debian build has.)
not_for_package=" g++ libgtest-dev libgmock-dev libbenchmark-dev "
script=$(sed -n '/^build_packages=(/,/)/p' "$top/build.sh" | tr -d '()' | sed 's/build_packages=//')
wanted=$(for p in $script; do [[ $not_for_package == *" $p "* ]] || echo "$p"; done | sort -u)
declared=$(sed -n '/^Build-Depends:/,/^[A-Z]/p' "$top/debian/control" | sed 's/^Build-Depends://' |
    grep -v '^[A-Z]' | tr ',' '\n' | sed 's/[(<].*//; s/[[:space:]]//g' | grep -v '^$' |
    grep -v '^debhelper-compat$' | sort -u)
if [ "$wanted" = "$declared" ]; then
    pass "Build-Depends match build.sh's build packages"
else
    fail "Build-Depends match build.sh's build packages" \
        "$(diff <(echo "$wanted") <(echo "$declared") | grep '^[<>]' | sed 's/^</only in build.sh:/; s/^>/only in debian\/control:/' | tr '\n' ' ')"
fi

# --- the tools Debian judges a package by ---
if lintian --fail-on error,warning "$changes" >"$tmp/lintian.out" 2>&1; then
    pass "lintian: no error, no warning"
else
    fail "lintian" "$(grep -E '^[EW]:' "$tmp/lintian.out" | head -n 10 | tr '\n' ' ')$(tail -n 2 "$tmp/lintian.out")"
fi
for entry in usr/share/applications/jox.desktop usr/share/xsessions/jox.desktop; do
    out=$(desktop-file-validate "$tmp/root/$entry" 2>&1)
    status=$?
    if [ -f "$tmp/root/$entry" ] && [ "$status" -eq 0 ] && [ -z "$out" ]; then
        pass "desktop-file-validate /$entry"
    else
        fail "desktop-file-validate /$entry" "${out:-not in the package}"
    fi
done
metainfo=$(ls "$tmp"/root/usr/share/metainfo/*.metainfo.xml 2>/dev/null | head -n 1)
if [ -n "$metainfo" ] && out=$(appstreamcli validate --no-net --pedantic "$metainfo" 2>&1); then
    pass "appstreamcli validate --no-net /usr/share/metainfo/$(basename "$metainfo")"
else
    fail "appstreamcli validate --no-net" "${out:-no metainfo in the package}"
fi
page=$tmp/root/usr/share/man/man6/jox.6.gz
if [ -f "$page" ] && out=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null) && [ -z "$out" ]; then
    pass "man --warnings -l jox.6: quiet"
else
    fail "man --warnings -l jox.6" "${out:-not in the package}"
fi

# --- where things land: Debian's games layout, no menu file ---
layout=()
for f in usr/games/jox usr/share/games/jox/ROMAN.FON usr/share/games/jox/HELVB.FON \
    usr/share/games/jox/FONTS-NOTICE.txt usr/share/icons/hicolor/scalable/apps/jox.svg \
    usr/share/doc/jox/copyright; do
    [ -f "$tmp/root/$f" ] || layout+=("no /$f")
done
for entry in applications xsessions; do
    grep -qx 'Exec=/usr/games/jox' "$tmp/root/usr/share/$entry/jox.desktop" 2>/dev/null ||
        layout+=("the $entry entry does not run /usr/games/jox")
done
[ -e "$tmp/root/usr/bin" ] && layout+=("has /usr/bin")
[ -e "$tmp/root/usr/share/menu" ] && layout+=("has a menu file")
if [ ${#layout[@]} -eq 0 ]; then pass "the games layout"; else fail "the games layout" "${layout[*]}"; fi

# --- the system's settings file: a conffile that sets nothing ---
conf=$tmp/root/etc/jox/jox.conf
if [ -f "$conf" ] && grep -qx '#scroll-lock-key = Pause' "$conf" &&
    ! grep -v '^[[:space:]]*\(#.*\)\?$' "$conf" >/dev/null &&
    dpkg-deb --ctrl-tarfile "$deb" | tar -xO ./conffiles 2>/dev/null | grep -qx /etc/jox/jox.conf; then
    pass "/etc/jox/jox.conf is a conffile with every setting commented out"
else
    fail "/etc/jox/jox.conf is a conffile with every setting commented out" "$(grep -v '^[[:space:]]*\(#.*\)\?$' "$conf" 2>&1 | head -c 200)"
fi

# --- installed on this machine, run, removed ---
if [ "$(id -u)" -ne 0 ]; then
    echo "SKIP install: dpkg -i needs root"
    finish
fi
if dpkg-query -W -f='${Status}' jox 2>/dev/null | grep -q "ok installed"; then
    echo "SKIP install: a jox package is already installed here (dpkg -r jox to run this step)"
    finish
fi
# Every path of the package that is not on the machine now must be gone again at the end.
dpkg-deb -c "$deb" | awk '{ print $6 }' | sed 's|^\./|/|; s|/$||' | grep -v '^$' >"$tmp/paths"
absent=()
present_files=()
while read -r p; do
    if [ -e "$p" ] || [ -L "$p" ]; then
        [ -d "$p" ] || present_files+=("$p")
    else
        absent+=("$p")
    fi
done <"$tmp/paths"
if [ ${#present_files[@]} -gt 0 ]; then
    echo "SKIP install: files of the package are already here without it: ${present_files[*]}"
    finish
fi

need Xvfb openbox xdotool xwd
need_convert
if [ ${#missing[@]} -gt 0 ]; then
    fail "prerequisites of the install step" "missing ${missing[*]}"
    finish
fi

installed=no
removed=no
remove_package() {
    [ "$installed" = yes ] || return 0
    installed=no
    dpkg -P jox >"$tmp/remove.log" 2>&1 && removed=yes
}
if dpkg -i "$deb" >"$tmp/install.log" 2>&1; then
    installed=yes
    pass "dpkg -i $(basename "$deb")"
else
    fail "dpkg -i $(basename "$deb")" "$(tail -n 5 "$tmp/install.log" | tr '\n' ' ')"
    dpkg -P jox >/dev/null 2>&1
    finish
fi

out=$(/usr/games/jox --version 2>&1 </dev/null)
if [ "$out" = "jox $version" ]; then pass "/usr/games/jox --version: $out"; else fail "/usr/games/jox --version" "$out"; fi

. "$here/x_session.sh"
# Our own cleanup before the X session's: the package goes, whatever happens.
x_cleanup_of() { trap -p EXIT | sed -e "s/^trap -- '//" -e "s/' EXIT\$//"; }
start_x_session 91 160
x_started=$?
eval "x_cleanup() { $(x_cleanup_of); }"
trap 'remove_package; x_cleanup; rm -rf "$tmp"' EXIT
if [ "$x_started" -eq 0 ]; then

    mkdir "$work/elsewhere"
    (cd "$work/elsewhere" && exec env -u JOX SDL_AUDIODRIVER=dummy /usr/games/jox \
        >"$work/jox.out" 2>"$work/jox.err" </dev/null) &
    jox_pid=$!
    pids+=($jox_pid)
    wait_window 20
    # The title: a black ground and at least two colours on it.
    if wait_black_title "$work/title.png"; then
        pass "the installed /usr/games/jox shows its title, no font prompt ($n colours)"
    else
        fail "the installed /usr/games/jox shows its title" "$n colours, mostly $g: $(head -c 300 "$work/jox.err")"
    fi
    # A letter leaves the title first: a Ctrl pressed on the title is taken up by the
    # change of screen, and its light exchange can then meet the first Scroll Lock and
    # swallow it as the keyboard's reply. Ctrl and Scroll Lock are grey keys: each one's
    # light exchange is over before the next.
    xdotool key a
    sleep 1
    way_out
    check_exit "$jox_pid" "Ctrl+Scroll Lock three times ends the installed jox with status 0"
else
    fail "X session" "$x_session_error"
fi

remove_package
if [ "$removed" = yes ] && ! dpkg-query -W -f='${Status}' jox 2>/dev/null | grep -q "ok installed"; then
    left=()
    for p in "${absent[@]}"; do
        if [ -e "$p" ] || [ -L "$p" ]; then left+=("$p"); fi
    done
    if [ ${#left[@]} -eq 0 ]; then
        pass "dpkg -P jox leaves no file of ours behind"
    else
        fail "dpkg -P jox leaves no file of ours behind" "${left[*]}"
    fi
else
    fail "dpkg -P jox" "$(tail -n 5 "$tmp/remove.log" | tr '\n' ' ')"
fi
finish
