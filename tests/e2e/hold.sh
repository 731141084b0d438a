#!/usr/bin/env bash
# End-to-end: JOX holds the child on X11, on three desktops of its own.
#   tests/e2e/hold.sh [BUILD_DIR [DESKTOP...]]   (default: build; all of bare, openbox, two,
#   managers; "i3", "marco", "xmonad" one of the managers alone)
# - no window manager (what the JOX session gives): the window covers the whole screen,
#   the picture is whole, the pointer is hidden and grabbed, the screen saver is held off
#   while jox runs and allowed again after, Ctrl+Scroll Lock ends it;
# - openbox: another window activated by a second client, Alt+middle-click, Alt+wheel,
#   iconify or another desktop asked by a second client: each time JOX is back on top, focused and grabbed
#   within a second; a second client holding the keyboard (a password dialog) is left alone;
# - two monitors (Debian's X server with the dummy driver; needs root), with openbox and with
#   no window manager: both show JOX, a click where another client's window lay reaches
#   only JOX, the pointer stays hidden over a JOX window wherever it is moved, a second
#   client grabs neither keyboard nor pointer, Ctrl+Scroll Lock ends it with status 0; a
#   monitor turned on while jox runs gets its window;
# - two monitors under i3, marco and xmonad (each as its session starts it): a window on each
#   monitor, covering it, both monitors all JOX's (a shot from outside), keyboard and pointer
#   held (a second client's grab fails), the manager's own shortcuts (Alt+Tab, Super+D,
#   desktop switching, its launcher and terminal keys) and a desktop switch asked by a second
#   client change nothing, Ctrl+Scroll Lock ends it.
# Installs nothing; every wait is bounded. Ends with "N passed, N failed".
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/common.sh"
use_build hold "${1:-}"
jox=$build/jox
jox_sim=$build/jox-sim
probe=$build/tests/e2e_x_probe

need Xvfb openbox xdotool xwd xwininfo xsetroot xset xrandr xev xlogo
need_convert compare
need_file "$jox" "$jox_sim" "$probe"
requirements hold "build.sh installs the test packages; build first"

. "$here/x_session.sh"

# Pixels of the colour the test gave the root window (magenta): desktop showing through.
root_pixels() {
    "$convert" "$1" -fill black +opaque '#ff00ff' -fill white -opaque '#ff00ff' \
        -format '%[fx:round(mean*w*h)]' info: 2>/dev/null || echo -1
}
jox_windows() { xdotool search --onlyvisible --class jox 2>/dev/null | sort -n | tr '\n' ' '; }

# Start jox with sound off; wait for $1 windows and the title (three colours or more).
start_jox() {
    SDL_AUDIODRIVER=dummy "$jox" >"$work/jox.out" 2>"$work/jox.err" </dev/null &
    jox_pid=$!
    pids+=($jox_pid)
    local i
    for i in $(seq 100); do
        [ "$(jox_windows | wc -w)" -ge "$1" ] && break
        sleep 0.2
    done
    ws=$(jox_windows)
    wait_title "$work/title.png"
}

# Ctrl+Scroll Lock three times (after a key that ends the title); its exit status in $status.
leave() {
    xdotool key space
    sleep 1
    way_out
    if wait_exit "$jox_pid" 10; then
        status=$(cat "$work/status.$jox_pid")
    else
        status=running
        kill "$jox_pid"
    fi
}

# Held: every JOX window mapped, on top and focused, and neither keyboard nor pointer to be
# had by a second client.
held() {
    "$probe" held $ws >/dev/null &&
        ! "$probe" grab keyboard >/dev/null && ! "$probe" grab pointer >/dev/null
}
# Wait up to $1 tenths of a second for held; the tenths it took in $took.
wait_held() {
    local i
    for i in $(seq 0 "$1"); do
        held && { took=$i; return 0; }
        sleep 0.1
    done
    took=$1
    return 1
}
# After action $1 (a description) was done: held again within a second?
check_back() {
    if wait_held 10; then
        pass "$1: back on top, focused and grabbed within a second ($((took * 100)) ms)"
    else
        fail "$1: back on top, focused and grabbed within a second" "$("$probe" held $ws)"
    fi
}

desktop_bare() {
    start_x_session 221 260 xvfb none || { fail "X session (no window manager)" "$x_session_error"; return; }
    xsetroot -solid '#ff00ff'
    xset s 3 0  # the X server's own screen saver after 3 idle seconds
    xdotool mousemove 640 512
    start_jox 1 || fail "no window manager: the title is drawn"
    local geometry
    geometry=$(xwininfo -id "${ws%% *}" 2>/dev/null | awk '/Absolute upper-left X/ { x = $NF }
        /Absolute upper-left Y/ { y = $NF } /Width/ { w = $NF } /Height/ { h = $NF }
        END { print x "," y " " w "x" h }')
    if [ "$geometry" = "0,0 1280x1024" ]; then
        pass "no window manager: the window covers the whole screen"
    else
        fail "no window manager: the window covers the whole screen" "$geometry"
    fi
    # The picture is whole: the shot's 4:3 picture (1280x960 between black bars of 32 rows)
    # has the drawn pixels where jox-sim draws the title, scaled; a picture cut at the
    # window's edge or laid out for another size differs in tens of thousands of pixels.
    "$jox_sim" --shot 6000:"$work/sim.png" --until 6500 >/dev/null 2>&1
    "$convert" "$work/title.png" -crop 1280x960+0+32 +repage -fill white +opaque black \
        -monochrome "$work/mask-jox.png"
    "$convert" "$work/sim.png" -filter point -resize '1280x960!' -fill white +opaque black \
        -monochrome "$work/mask-sim.png"
    local differ bars
    differ=$("$compare" -metric AE "$work/mask-jox.png" "$work/mask-sim.png" null: 2>&1 | cut -d' ' -f1)
    bars=$(colours "$work/title.png" -crop 1280x32+0+0 +repage)$(colours "$work/title.png" -crop 1280x32+0+992 +repage)
    if [ "${differ%.*}" -le 12288 ] 2>/dev/null && [ "$bars" = 11 ] && [ "$(root_pixels "$work/title.png")" -eq 0 ]; then
        pass "no window manager: the picture is whole, at 4:3 between black bars ($differ pixels differ)"
    else
        fail "no window manager: the picture is whole" "$differ pixels differ from jox-sim's title, bars of $bars colours"
        cp "$work/title.png" "${TMPDIR:-/tmp}/hold-bare-title.png" 2>/dev/null
    fi
    xdotool mousemove 5 1020
    local where
    where=$("$probe" pointer)
    case "$where" in
        *"cursor hidden"*) pass "no window manager: the pointer is hidden over JOX" ;;
        *) fail "no window manager: the pointer is hidden over JOX" "$where" ;;
    esac
    if held; then pass "no window manager: focused, keyboard and pointer grabbed"; else fail "no window manager: focused, keyboard and pointer grabbed" "$("$probe" held $ws)"; fi
    # With no window manager another client's new window lands on top, and can take the
    # focus (done while jox cannot answer at once, to see it really happen).
    kill -STOP "$jox_pid"
    xlogo -geometry 400x300+100+100 >/dev/null 2>&1 &
    pids+=($!)
    local other away
    other=$(timeout 10 xdotool search --sync --onlyvisible --class xlogo 2>/dev/null | head -n 1)
    [ -n "$other" ] && xdotool windowfocus "$other" 2>/dev/null
    away=$("$probe" held $ws)
    kill -CONT "$jox_pid"
    check_back "no window manager: another client's window mapped and focused ($away meanwhile)"
    # No input for 4 seconds: the saver would be on by now.
    sleep 4
    local saver
    saver=$("$probe" saver)
    case "$saver" in
        "saver off"*) pass "while jox runs the screen saver stays off ($saver)" ;;
        *) fail "while jox runs the screen saver stays off" "$saver" ;;
    esac
    case "$saver" in *"dpms none") skip "power saving: this X server has no DPMS" ;; *"dpms on") pass "while jox runs the monitor stays powered" ;; *) fail "while jox runs the monitor stays powered" "$saver" ;; esac
    leave
    if [ "$status" = 0 ]; then pass "no window manager: Ctrl+Scroll Lock ends it with status 0"; else fail "no window manager: Ctrl+Scroll Lock ends it with status 0" "status $status"; fi
    sleep 4
    saver=$("$probe" saver)
    case "$saver" in
        "saver on"*) pass "after jox the screen saver comes on again" ;;
        *) fail "after jox the screen saver comes on again" "$saver" ;;
    esac
}

desktop_openbox() {
    start_x_session 221 260 xvfb openbox || { fail "X session (openbox)" "$x_session_error"; return; }
    xlogo -geometry 400x300+100+100 >/dev/null 2>&1 &
    pids+=($!)
    sleep 0.5
    start_jox 1 || fail "openbox: the title is drawn"
    local other
    other=$(xdotool search --class xlogo | head -n 1)
    if held; then pass "openbox: on top, focused and grabbed"; else fail "openbox: on top, focused and grabbed" "$("$probe" held $ws)"; fi

    xdotool windowactivate "$other" 2>/dev/null
    check_back "another window activated by a second client"
    xdotool mousemove 640 512 keydown alt click 2 keyup alt
    check_back "Alt+middle-click (openbox lowers)"
    xdotool keydown alt click 4 click 5 keyup alt
    local desk
    desk=$(xdotool get_desktop)
    check_back "Alt+mouse wheel (openbox switches desktop)"
    if [ "$desk" = 0 ]; then pass "Alt+mouse wheel: still on the first desktop"; else fail "Alt+mouse wheel: still on the first desktop" "desktop $desk"; fi
    xdotool windowminimize "${ws%% *}"
    check_back "iconify asked by a second client"
    xdotool set_desktop 1
    check_back "another desktop asked for by a second client"

    # The same while jox cannot answer at once: the action really takes JOX away.
    kill -STOP "$jox_pid"
    xdotool windowactivate "$other" 2>/dev/null
    local away
    away=$("$probe" held $ws)
    kill -CONT "$jox_pid"
    check_back "another window activated while jox was busy ($away meanwhile)"
    kill -STOP "$jox_pid"
    xdotool windowminimize "${ws%% *}"
    sleep 0.3
    away=$("$probe" held $ws)
    kill -CONT "$jox_pid"
    check_back "iconified while jox was busy ($away meanwhile)"

    # A password dialog takes the keyboard while JOX is away (iconified while it was busy):
    # JOX then neither raises nor grabs until the dialog is gone, and then comes back.
    kill -STOP "$jox_pid"
    xdotool windowminimize "${ws%% *}"
    "$probe" dialog 4 >"$work/dialog.out" 2>&1 &
    local dialog=$!
    sleep 0.5
    kill -CONT "$jox_pid"
    sleep 2
    local during
    during=$("$probe" held $ws)
    if grep -q '^dialog 0x' "$work/dialog.out" && [ "${during#mapped 0 top 0 focused 0}" != "$during" ]; then
        pass "while a second client holds the keyboard JOX stays away ($during)"
    else
        fail "while a second client holds the keyboard JOX stays away" "$(cat "$work/dialog.out"); $during"
    fi
    wait "$dialog"
    if wait_held 15; then
        pass "once it lets go, JOX takes itself back ($((took * 100)) ms)"
    else
        fail "once it lets go, JOX takes itself back" "$("$probe" held $ws)"
    fi
    leave
    if [ "$status" = 0 ]; then pass "openbox: Ctrl+Scroll Lock ends it with status 0"; else fail "openbox: Ctrl+Scroll Lock ends it with status 0" "status $status"; fi
}

desktop_two() {  # window manager: openbox or none
    local wm=$1 name="two monitors, $1"
    start_x_session 221 260 dummy2 "$wm" || { fail "X session ($name)" "$x_session_error"; return; }
    xsetroot -solid '#ff00ff'
    # Another client's window on the second monitor, which reports the clicks it gets.
    xev -geometry 300x300+1200+100 -event button >"$work/xev.out" 2>&1 &
    pids+=($!)
    sleep 0.5
    start_jox 2 || fail "$name: the title is drawn"
    if [ "$(echo $ws | wc -w)" -eq 2 ]; then pass "$name: a window on each monitor"; else fail "$name: a window on each monitor" "windows: $ws"; fi
    local left right magenta differ try
    # The same picture on both: a shot taken between the two windows' presents (the title
    # redraws its name in a new colour every second) is taken again.
    for try in 1 2 3 4 5; do
        sleep 0.3
        shot "$work/two.png"
        magenta=$(root_pixels "$work/two.png")
        "$convert" "$work/two.png" -crop 1024x768+0+0 +repage "$work/left.png"
        "$convert" "$work/two.png" -crop 1024x768+1024+0 +repage "$work/right.png"
        left=$(colours "$work/left.png")
        differ=$("$compare" -metric AE "$work/left.png" "$work/right.png" null: 2>&1 | cut -d' ' -f1)
        [ "${differ%.*}" -le 7864 ] 2>/dev/null && break
    done
    if [ "$magenta" -eq 0 ] && [ "$left" -ge 2 ] && [ "${differ%.*}" -le 7864 ] 2>/dev/null; then
        pass "$name: both monitors show the same JOX picture ($left colours, $differ pixels differ, no desktop)"
    else
        fail "$name: both monitors show the same JOX picture" "$magenta desktop pixels, $left colours, $differ pixels differ"
    fi
    xdotool mousemove 1300 200 click 1
    sleep 0.5
    if ! grep -q ButtonPress "$work/xev.out" && held; then
        pass "$name: a click where another client's window lay reaches only JOX"
    else
        fail "$name: a click where another client's window lay reaches only JOX" "$(grep -c ButtonPress "$work/xev.out") clicks reached it; $("$probe" held $ws); $("$probe" grab keyboard); $("$probe" grab pointer)"
    fi
    local pos where bad=
    for pos in "10 10" "1500 300" "2040 760" "1023 400" "1030 5" "5 760"; do
        xdotool mousemove $pos
        sleep 0.1
        where=$("$probe" pointer)
        local win=${where#window }
        win=$((${win%% *}))
        case " $ws " in *" $win "*) ;; *) bad+="[$pos: $where] " ;; esac
        case "$where" in *"cursor hidden"*) ;; *) bad+="[$pos: $where] " ;; esac
    done
    if [ -z "$bad" ]; then pass "$name: the pointer moved anywhere stays hidden over a JOX window"; else fail "$name: the pointer moved anywhere stays hidden over a JOX window" "$bad"; fi
    if held; then pass "$name: a second client grabs neither keyboard nor pointer"; else fail "$name: a second client grabs neither keyboard nor pointer" "$("$probe" held $ws)"; fi
    leave
    if [ "$status" = 0 ]; then pass "$name: Ctrl+Scroll Lock ends it with status 0"; else fail "$name: Ctrl+Scroll Lock ends it with status 0" "status $status"; fi
}

desktop_plug() {  # a monitor turned on while jox runs gets its window
    start_x_session 221 260 dummy2 openbox || { fail "X session (a monitor plugged in)" "$x_session_error"; return; }
    xrandr --output DUMMY1 --off
    xsetroot -solid '#ff00ff'
    start_jox 1 || fail "a monitor plugged in: the title is drawn"
    local before=$ws
    xrandr --output DUMMY1 --mode 1024x768 --pos 1024x0 && xrandr --listmonitors >/dev/null
    local i
    for i in $(seq 30); do
        [ "$(jox_windows | wc -w)" -ge 2 ] && break
        sleep 0.1
    done
    sleep 1
    ws=$(jox_windows)
    shot "$work/plugged.png"
    local magenta
    magenta=$(root_pixels "$work/plugged.png")
    if [ "$(echo $before | wc -w)" -eq 1 ] && [ "$(echo $ws | wc -w)" -eq 2 ] && [ "$magenta" -eq 0 ]; then
        pass "a monitor plugged in while jox runs gets its window"
    else
        fail "a monitor plugged in while jox runs gets its window" "windows before: $before, after: $ws; $magenta desktop pixels"
    fi
    if wait_held 10; then pass "a monitor plugged in: still held"; else fail "a monitor plugged in: still held" "$("$probe" held $ws)"; fi
    leave
    if [ "$status" = 0 ]; then pass "a monitor plugged in: Ctrl+Scroll Lock ends it with status 0"; else fail "a monitor plugged in: Ctrl+Scroll Lock ends it with status 0" "status $status"; fi
}

# The manager's own shortcuts, as its default configuration has them.
wm_routes() {
    case "$1" in
        i3) echo "alt+Tab super+d alt+d alt+2 alt+shift+2 alt+Return alt+f alt+shift+space alt+shift+q alt+Right" ;;
        marco) echo "alt+Tab super+d ctrl+alt+d ctrl+alt+Right ctrl+alt+Down alt+F1 alt+F2 alt+F7 alt+F10 super" ;;
        xmonad) echo "alt+Tab super+d alt+2 alt+shift+2 alt+space alt+Tab alt+w alt+e alt+p alt+shift+Return alt+t" ;;
    esac
}

# Where JOX's windows are, sorted: "X,Y+WxH " each.
geometries() {
    local w
    for w in $ws; do
        xwininfo -id "$w" 2>/dev/null | awk '/Absolute upper-left X/ { x = $NF }
            /Absolute upper-left Y/ { y = $NF } /Width/ { w = $NF } /Height/ { h = $NF }
            END { print x "," y "+" w "x" h }'
    done | sort | tr '\n' ' '
}

desktop_wm() {  # i3, marco or xmonad, on two monitors
    local wm=$1 name="two monitors, $1"
    start_x_session 221 260 dummy2 "$wm" || { fail "X session ($name)" "$x_session_error"; return; }
    xsetroot -solid '#ff00ff'
    # The pointer on the second monitor: a manager places a new window where it is.
    xdotool mousemove 1500 300
    start_jox 2 || fail "$name: the title is drawn"
    sleep 1
    ws=$(jox_windows)
    if [ "$(geometries)" = "0,0+1024x768 1024,0+1024x768 " ]; then
        pass "$name: a window on each monitor, covering it"
    else
        fail "$name: a window on each monitor, covering it" "windows $ws at $(geometries)"
    fi
    shot "$work/wm.png"
    local magenta
    magenta=$(root_pixels "$work/wm.png")
    if [ "$magenta" = 0 ] && [ "$(colours "$work/wm.png" -crop 1024x768+0+0 +repage)" -ge 2 ] &&
        [ "$(colours "$work/wm.png" -crop 1024x768+1024+0 +repage)" -ge 2 ]; then
        pass "$name: both monitors all JOX's"
    else
        fail "$name: both monitors all JOX's" "$magenta desktop pixels"
        cp "$work/wm.png" "${TMPDIR:-/tmp}/hold-$wm.png" 2>/dev/null
    fi
    if wait_held 20; then pass "$name: focused, keyboard and pointer held"; else fail "$name: focused, keyboard and pointer held" "$("$probe" held $ws); $("$probe" grab keyboard); $("$probe" grab pointer)"; fi
    local key escaped=
    for key in $(wm_routes "$wm"); do
        xdotool key "$key"
        sleep 0.3
        wait_held 10 || escaped+="[$key: $("$probe" held $ws); $("$probe" grab keyboard); $("$probe" grab pointer)] "
    done
    xdotool set_desktop 1 2>/dev/null
    sleep 0.3
    wait_held 10 || escaped+="[another desktop asked by a second client: $("$probe" held $ws)] "
    shot "$work/after.png"
    magenta=$(root_pixels "$work/after.png")
    [ "$magenta" = 0 ] || escaped+="[$magenta desktop pixels after them] "
    if [ -z "$escaped" ]; then
        pass "$name: its shortcuts and a desktop switch change nothing ($(wm_routes "$wm"))"
    else
        fail "$name: its shortcuts and a desktop switch change nothing" "$escaped"
    fi
    # A second client sends the second monitor's window over to the first (as a manager that
    # places new windows where the pointer is does): back on its own monitor within a second.
    local second i
    for w in $ws; do
        case "$(xwininfo -id "$w" | awk '/Absolute upper-left X/ { print $NF }')" in 1024) second=$w ;; esac
    done
    if [ -n "${second:-}" ]; then
        "$probe" monitor "$second" 0
        xdotool windowmove "$second" 0 0 2>/dev/null
        for i in $(seq 15); do
            sleep 0.1
            [ "$(geometries)" = "0,0+1024x768 1024,0+1024x768 " ] && break
        done
        if [ "$(geometries)" = "0,0+1024x768 1024,0+1024x768 " ] && held; then
            pass "$name: a window sent to the other monitor is back on its own ($((i * 100)) ms)"
        else
            fail "$name: a window sent to the other monitor is back on its own" "windows at $(geometries); $("$probe" held $ws)"
        fi
    fi
    leave
    if [ "$status" = 0 ]; then pass "$name: Ctrl+Scroll Lock ends it with status 0"; else fail "$name: Ctrl+Scroll Lock ends it with status 0" "status $status"; fi
}

# Two monitors need Debian's X server with the dummy driver, as root: why not, or nothing.
no_two_monitors() {
    if [ "$(id -u)" -ne 0 ]; then
        echo "Debian's X server with the dummy driver needs root here"
    elif ! command -v Xorg >/dev/null || [ ! -e /usr/lib/xorg/modules/drivers/dummy_drv.so ]; then
        echo "Xorg or its dummy driver is missing (xserver-xorg-core, xserver-xorg-video-dummy)"
    fi
}

desktops=${*:2}
[ -n "$desktops" ] || desktops="bare openbox two managers"
for desktop in $desktops; do
    case "$desktop" in
        bare) (desktop_bare) ;;
        openbox) (desktop_openbox) ;;
        two)
            if [ "$(id -u)" -ne 0 ]; then
                skip "two monitors: Debian's X server with the dummy driver needs root here"
            elif ! command -v Xorg >/dev/null || [ ! -e /usr/lib/xorg/modules/drivers/dummy_drv.so ]; then
                fail "two monitors" "Xorg or its dummy driver is missing (xserver-xorg-core, xserver-xorg-video-dummy)"
            else
                (desktop_two openbox)
                (desktop_two none)
                (desktop_plug)
            fi
            ;;
        managers | i3 | marco | xmonad)
            why=$(no_two_monitors)
            [ "$desktop" = managers ] && list="i3 marco xmonad" || list=$desktop
            for wm in $list; do
                if [ -n "$why" ]; then
                    skip "two monitors, $wm: $why"
                elif ! command -v "$wm" >/dev/null; then
                    fail "two monitors, $wm" "$wm is missing (build.sh installs the test packages)"
                else
                    (desktop_wm "$wm")
                fi
            done
            ;;
        *) fail "unknown desktop $desktop" ;;
    esac
done
finish
