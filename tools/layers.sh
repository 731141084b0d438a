#!/usr/bin/env bash
# The layers of src/: every folder includes only its own folder and the floors below it.
#   tools/layers.sh [ROOT]    (ROOT holds src/; default the repository)
#
# Floors, the ground first (a folder on a floor never includes one on the same floor):
#   1 pc                 the virtual PC: includes nothing outside src/pc
#   2 gfx                the graphics library over the video adapter
#   3 app                the shared records, the clock, random numbers, delays, settings
#   4 input sound        the keyboard hook and lights; the speaker and the tune
#   5 screens            title, typing, finale, saver, and what they share
#   6 start              the start-up steps and program_main, the one way in
#   7 host/layout host/live  the keyboard layout from the system's keyboard data; the live
#                        loop, pacer and sound feed the desktop and the page share
#   8 host/headless host/desktop
#   9 host/web           the web page; its test mode follows jox-sim's scripts (host/headless)
# Inside host/desktop, its rooms on floors of their own (an inner room includes only its own
# room, the rooms below it and, of the desktop's own files beside them, the plain ones named
# in DESKTOP_ROOMS_MAY_INCLUDE, which include no inner room):
#   1 x11 wayland        the X connection and window holding; the Wayland window and inhibitor
#   2 keyboard           lights, the lights' note, the lock keeper, layout choice, the key map
#   3 terminal           the tty, the terminal screen and keys
#   4 host/desktop       the host itself: main, the host, the window, sound, settings
# The program's folders (floors 2 to 6) take from src/pc only pc/seam.h and the plain
# helpers that know no machine (PROGRAM_MAY_INCLUDE_FROM_PC below); never pc/machine*.h
# nor a device's own header. The hosts take of the program only start/program.h, the one
# way in.
set -uo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root" || exit 2

declare -A floor=([pc]=1 [gfx]=2 [app]=3 [input]=4 [sound]=4 [screens]=5 [start]=6
  [host/layout]=7 [host/live]=7 [host/headless]=8 [host/desktop]=8 [host/web]=9)
PROGRAM_MAY_INCLUDE_FROM_PC=" pc/seam.h pc/ascii.h pc/expected.h pc/le_bytes.h "
declare -A desktop_floor=([host/desktop/x11]=1 [host/desktop/wayland]=1 [host/desktop/keyboard]=2
  [host/desktop/terminal]=3 [host/desktop]=4)
DESKTOP_ROOMS_MAY_INCLUDE=" host/desktop/signals.h host/desktop/video_choice.h "

room_of() {  # a path under src/ (or an include path) -> its room, or nothing
    case $1 in
        host/*) local rest=${1#host/}; echo "host/${rest%%/*}" ;;
        */*) echo "${1%%/*}" ;;
    esac
}

desktop_room_of() {  # a path under host/desktop/ -> its inner room (host/desktop for its own files)
    local rest=${1#host/desktop/}
    case $rest in
        */*) echo "host/desktop/${rest%%/*}" ;;
        *) echo host/desktop ;;
    esac
}

# An include between two files of host/desktop: only down its inner floors.
check_desktop_include() {  # file line include
    local from to
    from=$(desktop_room_of "${1#src/}")
    to=$(desktop_room_of "$3")
    [ "$from" = "$to" ] && return 0
    if [ -z "${desktop_floor[$from]:-}" ] || [ -z "${desktop_floor[$to]:-}" ]; then
        echo "$1:$2: \"$3\": host/desktop's rooms are named in tools/layers.sh"; return 1
    fi
    if [ "$to" = host/desktop ] && [ "$from" != host/desktop ]; then
        if [[ $DESKTOP_ROOMS_MAY_INCLUDE == *" $3 "* ]]; then return 0; fi
        echo "$1:$2: $from includes \"$3\" of the host above it: only${DESKTOP_ROOMS_MAY_INCLUDE%" "}"
        return 1
    fi
    if [ "$from" = host/desktop ] && [[ $DESKTOP_ROOMS_MAY_INCLUDE == *" ${1#src/} "* ]]; then
        echo "$1:$2: ${1#src/} is one the inner rooms include: it includes none of them"; return 1
    fi
    if [ "${desktop_floor[$to]}" -ge "${desktop_floor[$from]}" ]; then
        echo "$1:$2: $from (floor ${desktop_floor[$from]}) includes \"$3\" of $to (floor ${desktop_floor[$to]}): includes only look down"
        return 1
    fi
    return 0
}

status=0
while IFS= read -r file; do
    rel=${file#src/}
    room=$(room_of "$rel")
    if [ -z "${floor[$room]:-}" ]; then
        echo "$file: folder $room is on no floor (tools/layers.sh names them)"; status=1; continue
    fi
    while IFS=: read -r line include; do
        target=$(room_of "$include")
        if [ -z "$target" ] || [ -z "${floor[$target]:-}" ]; then
            echo "$file:$line: \"$include\" is not in a room of src/"; status=1; continue
        fi
        if [ "$target" = "$room" ]; then
            if [ "$room" = host/desktop ] && ! check_desktop_include "$file" "$line" "$include"; then
                status=1
            fi
            continue
        fi
        if [ "$room" = pc ]; then
            echo "$file:$line: src/pc includes \"$include\" from outside src/pc"; status=1
        elif [ "${floor[$target]}" -ge "${floor[$room]}" ]; then
            echo "$file:$line: $room (floor ${floor[$room]}) includes \"$include\" of $target (floor ${floor[$target]}): includes only look down"
            status=1
        elif [ "$target" = pc ] && [ "${floor[$room]}" -le 6 ] &&
            [[ $PROGRAM_MAY_INCLUDE_FROM_PC != *" $include "* ]]; then
            echo "$file:$line: the program reaches the machine only through pc/seam.h, not \"$include\""
            status=1
        elif [ "${floor[$room]}" -ge 7 ] && [ "${floor[$target]}" -lt 7 ] && [ "$target" != pc ] &&
            [ "$include" != start/program.h ]; then
            echo "$file:$line: a host calls the program only through start/program.h, not \"$include\""
            status=1
        fi
    done < <(sed -n -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]+)".*/\1/p;t;s/.*//p' "$file" |
             grep -n '' | grep -v ':$')
done < <(find src -type f \( -name '*.cpp' -o -name '*.h' \) | sort)
[ $status -eq 0 ] && echo "layers: every include looks down"
exit $status
