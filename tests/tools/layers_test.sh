#!/usr/bin/env bash
# tools/layers.sh: a tree that breaks each rule once is refused with every fault named;
# the repository itself passes.
#   tests/tools/layers_test.sh SOURCE_DIR
set -uo pipefail
src=$1
check="$src/tools/layers.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

mkdir -p "$work"/src/{pc,gfx,app,input,sound,screens,start,host/headless,host/desktop,host/live,misc}
printf '#include "pc/clock.h"\n#include "gfx/gfx.h"\n' > "$work/src/pc/a.cpp"
printf '#include "pc/seam.h"\n#include "pc/machine_impl.h"\n  #  include "app/common.h"\n' \
  > "$work/src/gfx/b.cpp"
printf '#include <vector>\n#include "sound/tune.h"\n#include "input/x.h"\n' > "$work/src/input/c.h"
printf '#include "start/program.h"\n#include "host/headless/run.h"\n#include "pc/machine.h"\n' \
  > "$work/src/host/desktop/d.cpp"
# host/desktop's inner rooms: a room including one above it, the host's own files beyond the
# plain ones, a plain one including a room, and a room on no floor.
mkdir -p "$work"/src/host/desktop/{x11,keyboard,terminal,den}
printf '#include "host/desktop/keyboard/keymap.h"\n#include "host/desktop/x11/x11.h"\n' \
  > "$work/src/host/desktop/terminal/t.cpp"
printf '#include "host/desktop/terminal/tty.h"\n#include "host/desktop/signals.h"\n#include "host/desktop/window.h"\n' \
  > "$work/src/host/desktop/keyboard/k.cpp"
printf '#include "host/desktop/x11/x11.h"\n' > "$work/src/host/desktop/signals.h"
printf '#include "host/desktop/den/d.h"\n' > "$work/src/host/desktop/x11/x.cpp"
printf '#include "fon.h"\n' > "$work/src/screens/e.cpp"
printf '#include "pc/machine.h"\n#include "start/program.h"\n#include "gfx/gfx.h"\n' \
  > "$work/src/host/headless/g.cpp"
printf '#include "screens/exits.h"\n#include "gfx/gfx.h"\n' > "$work/src/start/ok.cpp"
# The live loop: the machine below it, never a host above it nor the program's own floors.
printf '#include "pc/machine.h"\n#include "host/desktop/audio.h"\n#include "screens/exits.h"\n' \
  > "$work/src/host/live/l.cpp"
: > "$work/src/misc/f.cpp"

out=$("$check" "$work") && fail "a tree with bad includes passed"
expected=(
  'src/pc/a.cpp:2: src/pc includes "gfx/gfx.h" from outside src/pc'
  'src/gfx/b.cpp:2: the program reaches the machine only through pc/seam.h, not "pc/machine_impl.h"'
  'src/gfx/b.cpp:3: gfx (floor 2) includes "app/common.h" of app (floor 3): includes only look down'
  'src/input/c.h:2: input (floor 4) includes "sound/tune.h" of sound (floor 4): includes only look down'
  'src/host/desktop/d.cpp:2: host/desktop (floor 8) includes "host/headless/run.h" of host/headless (floor 8): includes only look down'
  'src/screens/e.cpp:1: "fon.h" is not in a room of src/'
  'src/host/headless/g.cpp:3: a host calls the program only through start/program.h, not "gfx/gfx.h"'
  'src/misc/f.cpp: folder misc is on no floor (tools/layers.sh names them)'
  'src/host/live/l.cpp:2: host/live (floor 7) includes "host/desktop/audio.h" of host/desktop (floor 8): includes only look down'
  'src/host/live/l.cpp:3: a host calls the program only through start/program.h, not "screens/exits.h"'
  'src/host/desktop/keyboard/k.cpp:1: host/desktop/keyboard (floor 2) includes "host/desktop/terminal/tty.h" of host/desktop/terminal (floor 3): includes only look down'
  'src/host/desktop/keyboard/k.cpp:3: host/desktop/keyboard includes "host/desktop/window.h" of the host above it: only host/desktop/signals.h host/desktop/video_choice.h'
  'src/host/desktop/signals.h:1: host/desktop/signals.h is one the inner rooms include: it includes none of them'
  'src/host/desktop/x11/x.cpp:1: "host/desktop/den/d.h": host/desktop'"'"'s rooms are named in tools/layers.sh'
)
for line in "${expected[@]}"; do
  grep -qxF "$line" <<< "$out" || fail "not reported: $line"$'\n'"got:"$'\n'"$out"
done
[ "$(wc -l <<< "$out")" -eq ${#expected[@]} ] || fail "more faults than planted:"$'\n'"$out"

"$check" "$src" > "$work/real.txt" || fail "the repository breaks its layers:"$'\n'"$(cat "$work/real.txt")"
echo "layers_test: ok"
