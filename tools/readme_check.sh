#!/usr/bin/env bash
# Runs every block of the README fenced as ```sh runnable and fails when one fails.
#   tools/readme_check.sh [BUILD_DIR [README]]    (default: build, README.md at the top)
# Each block runs on its own in bash (-e, pipefail) in a fresh folder where build/ is
# BUILD_DIR, so that the README's build/jox-sim lines work from any build tree and what
# they write is thrown away. Mark only fast commands that change nothing outside.
set -u
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$top/build}" 2>/dev/null && pwd) || { echo "readme_check: no build directory ${1:-build}"; exit 2; }
readme=${2:-$top/README.md}
[ -r "$readme" ] || { echo "readme_check: cannot read $readme"; exit 2; }

blocks=$(mktemp -d)
trap 'rm -rf "$blocks"' EXIT
# Each runnable block into its own file, named by the line it starts on.
awk -v dir="$blocks" '
    /^```sh runnable[[:space:]]*$/ { file = sprintf("%s/%06d.sh", dir, NR); next }
    /^```/ && file != "" { close(file); file = ""; next }
    file != "" { print > file }
' "$readme"

count=0 failed=0
for block in "$blocks"/*.sh; do
    [ -e "$block" ] || break
    count=$((count + 1))
    line=$(basename "$block" .sh); line=$((10#$line))
    run=$(mktemp -d)
    ln -s "$build" "$run/build"
    if out=$(cd "$run" && timeout 60 bash -e -o pipefail "$block" 2>&1); then
        echo "ok   the block at line $line"
    else
        failed=$((failed + 1))
        echo "FAIL the block at line $line:"
        sed 's/^/     | /' "$block"
        printf '%s\n' "$out" | tail -n 10 | sed 's/^/     > /'
    fi
    rm -rf "$run"
done
if [ "$count" -eq 0 ]; then
    echo "FAIL no block of $readme is marked sh runnable"
    exit 1
fi
echo "$count blocks, $failed failed"
[ "$failed" -eq 0 ]
