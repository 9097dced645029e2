#!/usr/bin/env bash
# Window placement under a real window manager (openbox), which frames the windows only once
# they are mapped: every placement is by the outer frame, as read from the X server.
# Usage: placement.sh --list | placement.sh [--shots DIR] BIN_DIR [CASE...]   (lib.sh)
source "$(dirname "$0")/lib.sh"
SHARE_DISPLAY=yes

# start_wm: the window manager on the display, and the screen's size in SCREEN_W, SCREEN_H.
start_wm() {
    openbox --sm-disable >"$WORK/openbox.log" 2>&1 &
    WM_PID=$!
    PIDS+=($WM_PID)
    wait_for_wm
    SCREEN_W=$(xdpyinfo | awk '/dimensions:/ { split($2, d, "x"); print d[1] }')
    SCREEN_H=$(xdpyinfo | awk '/dimensions:/ { split($2, d, "x"); print d[2] }')
}

# frame WINDOW: sets FX FY FW FH to the window's outer frame (client area plus the frame the
# window manager announces in _NET_FRAME_EXTENTS); fails while the window is not framed.
frame() {
    local info X Y WIDTH HEIGHT l r t b
    info=$(xwininfo -id "$1")
    X=$(awk '/Absolute upper-left X:/ { print $4 }' <<<"$info")
    Y=$(awk '/Absolute upper-left Y:/ { print $4 }' <<<"$info")
    WIDTH=$(awk '/Width:/ { print $2 }' <<<"$info")
    HEIGHT=$(awk '/Height:/ { print $2 }' <<<"$info")
    read -r l r t b < <(xprop -id "$1" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')
    [ -n "$t" ] || { echo "window $1 has no frame"; return 1; }
    FX=$((X - l)) FY=$((Y - t)) FW=$((WIDTH + l + r)) FH=$((HEIGHT + t + b))
}

# near WHAT ACTUAL EXPECTED: within one pixel (integer halves of odd sizes).
near() {
    echo "$1: $2 (expected $3)"
    local d=$(($2 - $3))
    [ ${d#-} -le 1 ]
}

# placed WHAT CHECK...: waits until the window manager has framed the window and CHECK (a
# function that reads the frames and compares them with `near`) holds; else prints the last
# frames seen and fails.
placed() {
    local what=$1
    shift
    wait_for "$what" 60 "$@" || fail "$what"
    "$@"
}

centred() {
    frame "$1" || return 1
    near "frame left" "$FX" $(((SCREEN_W - FW) / 2)) && near "frame top" "$FY" $(((SCREEN_H - FH) / 2))
}

shot() { [ -z "$SHOTS" ] || import -window root "$SHOTS/placement-$1.png"; }

tray_menu() {
    local X Y WIDTH HEIGHT SCREEN WINDOW
    eval "$(xdotool getwindowgeometry --shell "$ICON")"
    xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) click 3
    menu_key "$HORAVEX_PID" "$1"
}

# start_placed: the window manager, then the program with its log unfolded, in the tray; ICON is
# the tray icon's window.
start_placed() {
    start_display
    start_wm
    mkdir -p "$(dirname "$DB")"
    reg import - <<'REG'
Windows Registry Editor Version 5.00

[HKEY_LOCAL_MACHINE\Software\Horavex]
"ShowLog"=dword:00000001
REG
    start_horavex
    wait_for "the tray icon" 60 window_named "$HORAVEX_PID" Horavex || fail "no tray icon"
    ICON=$(window_named "$HORAVEX_PID" Horavex)
}

# open_statz: the statistics window from the tray menu; statz is its id.
open_statz() {
    tray_menu t
    wait_for "the statistics window" 60 window_named "$HORAVEX_PID" 'Horavex Statistics' \
        || fail "the tray menu's Statistics opened nothing"
    statz=$(window_named "$HORAVEX_PID" 'Horavex Statistics')
}

# The main window shown from the tray and framed; main is its id.
show_framed_main() {
    show_main_window
    wait_for "the main window framed" 60 framed "$main" || fail "the window manager did not frame the main window"
}

# --- The alarm window, centred by its frame --------------------------------------------------
case_alarm_centred() {
    start_display
    start_wm
    mkdir -p "$(dirname "$DB")"
    # The clock alarm at the next whole minute, or the one after: the program, however slow to
    # start on a busy machine, has at least 40 seconds to be up before it.
    read -r hour minute second < <(date '+%-H %-M %-S')
    at=$((hour * 60 + minute + 1 + (second > 20 ? 1 : 0)))
    at=$((at % 1440))
    reg import - <<REG
Windows Registry Editor Version 5.00

[HKEY_LOCAL_MACHINE\\Software\\Horavex]
"ShowLog"=dword:00000001
"Alarm"=dword:00000002
"Alarm2"=dword:$(printf '%08x' $((at * 60000)))
REG
    start_horavex
    wait_for "the tray icon" 60 window_named "$HORAVEX_PID" Horavex || fail "no tray icon"
    ICON=$(window_named "$HORAVEX_PID" Horavex)
    read -r hour minute < <(date '+%-H %-M')
    [ $(((at - hour * 60 - minute + 1440) % 1440)) -ge 1 ] && [ $(((at - hour * 60 - minute + 1440) % 1440)) -le 2 ] \
        || fail "the program took until $hour:$minute to show its icon, past the alarm's minute"

    wait_for "the alarm" 190 window_named "$HORAVEX_PID" 'Horavex Alarm' || fail "no alarm window"
    alarm=$(window_named "$HORAVEX_PID" 'Horavex Alarm')
    placed "the alarm window centred" centred "$alarm"
    shot alarm
    press_in "$alarm" Escape
    wait_for "the alarm to close" 60 bash -c "! xdotool search --onlyvisible --name '^Horavex Alarm$'"
    echo "ok: alarm window centred"
}

# --- The statistics window opened with the main window hidden: centred -----------------------
case_statz_centred() {
    start_placed
    open_statz
    placed "the statistics window centred" centred "$statz"
    shot statz-centred
    echo "ok: statistics window centred"
}

# --- Its Show Log: the main window comes back beside it, 5 pixels to its right, same top -----
case_show_log_beside_statz() {
    start_placed
    open_statz
    xdotool mousemove --window "$statz" 200 308 click 1
    wait_for "the main window" 60 main_window || fail "Show Log did not show the main window"
    main=$(main_window)
    beside_statz() {
        local SX SY SW left
        frame "$statz" || return 1
        SX=$FX SY=$FY SW=$FW
        frame "$main" || return 1
        left=$((SX + SW + (SX + SW + FW + 5 < SCREEN_W ? 5 : 4)))
        near "main window frame left" "$FX" "$left" && near "main window frame top" "$FY" "$SY"
    }
    placed "the main window beside the statistics window" beside_statz
    shot show-log
    echo "ok: Show Log places the main window beside the statistics window"
}

# --- Opened with the main window shown: beside it, tops aligned ------------------------------
case_statz_beside_main() {
    start_placed
    show_framed_main
    open_statz
    beside_main() {
        local MX MY MW left
        frame "$main" || return 1
        MX=$FX MY=$FY MW=$FW
        frame "$statz" || return 1
        if [ $((MX - FW - 3)) -gt 0 ]; then
            left=$((MX - FW - 3))
        elif [ $((MX + MW + FW + 3)) -lt "$SCREEN_W" ]; then
            left=$((MX + MW + 3))
        else
            left=$(((SCREEN_W - FW) / 2))
        fi
        near "statistics window frame left" "$FX" "$left" && near "statistics window frame top" "$FY" "$MY"
    }
    placed "the statistics window beside the main window" beside_main
    shot statz-beside
    press_in "$statz" Escape
    wait_for "the statistics window to close" 60 bash -c "! xdotool search --onlyvisible --name '^Horavex Statistics$'"
    echo "ok: statistics window beside the main window"
}

# --- The dump's message at (5, 155) from the main window's frame -----------------------------
case_dump_message() {
    start_placed
    show_framed_main
    press_in "$main" alt+d
    wait_for "the dump's message" 60 window_named "$HORAVEX_PID" Information \
        || fail "Alt+D showed no message"
    box=$(window_named "$HORAVEX_PID" Information)
    from_main() {
        local MX MY
        frame "$main" || return 1
        MX=$FX MY=$FY
        frame "$box" || return 1
        near "dump message frame left" "$FX" $((MX + 5)) && near "dump message frame top" "$FY" $((MY + 155))
    }
    placed "the dump message placed from the main window" from_main
    shot dump-message
    press_in "$box" Return
    wait_for "the dump message to close" 60 bash -c "! xdotool search --onlyvisible --name '^Information\$'"
    echo "ok: dump message placed from the main window"
}

# --- The about box: 110 pixels below the main window (5 above it near the bottom), centred ----
# on its width, on top of the other windows; Enter closes it. The window manager is held up
# while the box is shown, for longer than a program could keep watching for the frame (as on a
# busy machine): the box must still land by its frame, from what the program told the window
# manager before it was framed.
below_main() {
    local MX MY MW top
    frame "$main" || return 1
    MX=$FX MY=$FY MW=$FW
    frame "$1" || return 1
    if [ $((MY + 110 + FH)) -lt "$SCREEN_H" ]; then
        top=$((MY + 110))
    elif [ $((MY - FH - 5)) -ge 0 ] || [ "$2" = about ]; then
        top=$((MY - FH - 5))
    else
        top=$(((SCREEN_H - FH) / 2))
    fi
    near "$2 frame left" "$FX" $((MX - (FW - MW) / 2)) && near "$2 frame top" "$FY" "$top"
}
# The box's window exists (unmapped while the window manager is stopped) with its position
# given to the window manager.
about_asked() {
    local w
    w=$(xdotool search --name '^About \.\.\.$' | head -n 1) && [ -n "$w" ] \
        && xprop -id "$w" WM_NORMAL_HINTS | grep -q 'specified location'
    }
    case_about_box() {
        start_placed
        show_framed_main
        kill -STOP "$WM_PID"
        press_in "$main" alt+a
        wait_for "the about box asking to be shown" 60 about_asked || { kill -CONT "$WM_PID"; fail "Alt+A made no about box"; }
        # Held up on purpose: the window manager's delay, not a wait for the program.
        sleep 8
        kill -CONT "$WM_PID"
        wait_for "the about box" 60 window_named "$HORAVEX_PID" 'About ...' || fail "Alt+A opened no about box"
        about=$(window_named "$HORAVEX_PID" 'About ...')
        xprop -id "$about" WM_NORMAL_HINTS | grep -q 'window gravity: NorthWest' \
            || fail "the about box's position is not given by its frame's corner: $(xprop -id "$about" WM_NORMAL_HINTS)"
        placed "the about box placed from the main window" below_main "$about" about
        shot about
        xprop -id "$about" _NET_WM_STATE | grep -q _NET_WM_STATE_ABOVE || fail "the about box is not on top"
        press_in "$about" Return
        wait_for "the about box to close" 60 bash -c "! xdotool search --onlyvisible --name '^About \.\.\.\$'" \
            || fail "Enter did not close the about box"
        echo "ok: about box placed from the main window, on top, closed by Enter"
}

# --- The options dialog: placed from the main window like the about box (or centred on the ---
# screen when there is no room above); Escape closes it
case_options_dialog() {
    start_placed
    show_framed_main
    press_in "$main" alt+o
    wait_for "the options dialog" 60 window_named "$HORAVEX_PID" 'Horavex Options' \
        || fail "Alt+O opened no options dialog"
    options=$(window_named "$HORAVEX_PID" 'Horavex Options')
    placed "the options dialog placed from the main window" below_main "$options" "options dialog"
    shot options
    press_in "$options" Escape
    wait_for "the options dialog to close" 60 bash -c "! xdotool search --onlyvisible --name '^Horavex Options\$'" \
        || fail "Escape did not close the options dialog"
    echo "ok: options dialog placed from the main window"
}

# --- The exit dialog, centred; Exit ends the program -----------------------------------------
case_exit_dialog() {
    start_placed
    tray_menu e
    wait_for "the exit dialog" 60 window_named "$HORAVEX_PID" 'Exit Horavex' \
        || fail "the tray menu's Exit did not open the exit dialog"
    dialog=$(window_named "$HORAVEX_PID" 'Exit Horavex')
    placed "the exit dialog centred" centred "$dialog"
    shot exit
    xdotool mousemove --window "$dialog" 70 131 click 1
    wait_exit "$HORAVEX_PID" 60 || fail "Exit in the exit dialog did not end the program"
    echo "ok: exit dialog centred"
}

add_case alarm_centred
add_case statz_centred
add_case show_log_beside_statz
add_case statz_beside_main
add_case dump_message
add_case about_box
add_case options_dialog
add_case exit_dialog
run_cases "$@"
