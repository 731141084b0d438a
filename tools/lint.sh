#!/usr/bin/env bash
# The one lint entry point: formatting, naming, the layers of src/, static checks.
#   tools/lint.sh [BUILD_DIR]    (BUILD_DIR holds compile_commands.json; default build)
set -uo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
status=0
mapfile -t sources < <(git ls-files 'src/*.cpp' 'src/*.h' 'tools/*.cpp' 'tools/*.h' \
  'tests/*.cpp' 'tests/*.h' 'bench/*.cpp' 'bench/*.h' | grep -v '_data\.cpp$')

echo "clang-format: ${#sources[@]} files"
if ! clang-format --dry-run -Werror "${sources[@]}"; then
  echo "clang-format: run clang-format -i on the files above"; status=1
fi

echo "clang-tidy (naming)"
# The web page's emscripten-only files are not in a native build's compile database.
mapfile -t tidy_sources < <(printf '%s\n' "${sources[@]}" | grep -E '^src/.*\.cpp$' |
  grep -v -E '^src/host/web/(main|web_host)\.cpp$')
if ! printf '%s\n' "${tidy_sources[@]}" |
    xargs -P "$(nproc)" -n 4 clang-tidy -p "$build" --quiet 2>/dev/null; then
  echo "clang-tidy: naming problems above"; status=1
fi

echo "layers"
if ! tools/layers.sh; then
  echo "layers: includes above run back up (tools/layers.sh lists the floors)"; status=1
fi

echo "cppcheck"
if ! cppcheck --quiet --error-exitcode=1 --std=c++20 --language=c++ --inline-suppr \
    --enable=warning,portability --suppress=missingIncludeSystem -I src src tools; then
  echo "cppcheck: problems above"; status=1
fi

[ $status -eq 0 ] && echo "lint: clean"
exit $status
