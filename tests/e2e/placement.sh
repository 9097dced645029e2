#!/usr/bin/env bash
# Window placement under a real window manager (openbox), which frames the windows only once
# they are mapped: every placement is by the outer frame, as read from the X server.
# Usage: placement.sh BIN_DIR [SCREENSHOT_DIR]
source "$(dirname "$0")/lib.sh"
SHOTS=${2:-}

start_display
openbox --sm-disable >"$WORK/openbox.log" 2>&1 &
PIDS+=($!)
wait_for "the window manager" 10 bash -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"'
SCREEN_W=$(xdpyinfo | awk '/dimensions:/ { split($2, d, "x"); print d[1] }')
SCREEN_H=$(xdpyinfo | awk '/dimensions:/ { split($2, d, "x"); print d[2] }')

# frame WINDOW: sets FX FY FW FH to the window's outer frame (client area plus the frame the
# window manager announces in _NET_FRAME_EXTENTS).
frame() {
    local info X Y WIDTH HEIGHT l r t b
    info=$(xwininfo -id "$1")
    X=$(awk '/Absolute upper-left X:/ { print $4 }' <<<"$info")
    Y=$(awk '/Absolute upper-left Y:/ { print $4 }' <<<"$info")
    WIDTH=$(awk '/Width:/ { print $2 }' <<<"$info")
    HEIGHT=$(awk '/Height:/ { print $2 }' <<<"$info")
    read -r l r t b < <(xprop -id "$1" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')
    [ -n "$t" ] || fail "window $1 has no frame"
    FX=$((X - l)) FY=$((Y - t)) FW=$((WIDTH + l + r)) FH=$((HEIGHT + t + b))
}

# near WHAT ACTUAL EXPECTED: within one pixel (integer halves of odd sizes).
near() {
    echo "$1: $2 (expected $3)"
    local d=$(($2 - $3))
    [ ${d#-} -le 1 ] || fail "$1 is $2, expected $3"
}

check_centred() {
    frame "$2"
    near "$1 frame left" "$FX" $(((SCREEN_W - FW) / 2))
    near "$1 frame top" "$FY" $(((SCREEN_H - FH) / 2))
}

shot() { [ -z "$SHOTS" ] || import -window root "$SHOTS/placement-$1.png"; }

tray_menu() {
    local X Y WIDTH HEIGHT SCREEN WINDOW
    eval "$(xdotool getwindowgeometry --shell "$ICON")"
    xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) click 3
    sleep 0.7
    xdotool key "$1"
}

mkdir -p "$(dirname "$DB")"
# The clock alarm at the next whole minute (the one after when that is too close).
read -r hour minute second < <(date '+%-H %-M %-S')
at=$((hour * 60 + minute + 1 + (second > 50 ? 1 : 0)))
at=$((at % 1440))
reg import - <<REG
Windows Registry Editor Version 5.00

[HKEY_LOCAL_MACHINE\\Software\\Horavex]
"ShowLog"=dword:00000001
"Alarm"=dword:00000002
"Alarm2"=dword:$(printf '%08x' $((at * 60000)))
REG
start_horavex
wait_for "the tray icon" 20 window_named "$HORAVEX_PID" Horavex || fail "no tray icon"
ICON=$(window_named "$HORAVEX_PID" Horavex)

# --- The alarm window, centred by its frame --------------------------------------------------
wait_for "the alarm" 130 window_named "$HORAVEX_PID" 'Horavex Alarm' || fail "no alarm window"
sleep 1
alarm=$(window_named "$HORAVEX_PID" 'Horavex Alarm')
shot alarm
check_centred "alarm window" "$alarm"
press_in "$alarm" Escape
wait_for "the alarm to close" 10 bash -c "! xdotool search --onlyvisible --name '^Horavex Alarm$'"
echo "ok: alarm window centred"

# --- The statistics window opened with the main window hidden: centred -----------------------
tray_menu t
wait_for "the statistics window" 10 window_named "$HORAVEX_PID" 'Horavex Statistics' \
    || fail "the tray menu's Statistics opened nothing"
sleep 1
statz=$(window_named "$HORAVEX_PID" 'Horavex Statistics')
shot statz-centred
check_centred "statistics window" "$statz"
echo "ok: statistics window centred"

# --- Its Show Log: the main window comes back beside it, 5 pixels to its right, same top -----
xdotool mousemove --window "$statz" 200 308 click 1
wait_for "the main window" 10 main_window || fail "Show Log did not show the main window"
sleep 1
main=$(main_window)
shot show-log
frame "$statz"
SX=$FX SY=$FY SW=$FW
frame "$main"
if [ $((SX + SW + FW + 5)) -lt "$SCREEN_W" ]; then
    near "main window frame left" "$FX" $((SX + SW + 5))
else
    near "main window frame left" "$FX" $((SX + SW + 4))
fi
near "main window frame top" "$FY" "$SY"
echo "ok: Show Log places the main window beside the statistics window"

# --- Reopened with the main window shown: beside it, tops aligned ----------------------------
press_in "$statz" Escape
wait_for "the statistics window to close" 10 bash -c "! xdotool search --onlyvisible --name '^Horavex Statistics$'"
MX=$FX MY=$FY MW=$FW
tray_menu t
wait_for "the statistics window" 10 window_named "$HORAVEX_PID" 'Horavex Statistics' \
    || fail "the statistics window did not reopen"
sleep 1
statz=$(window_named "$HORAVEX_PID" 'Horavex Statistics')
shot statz-beside
frame "$statz"
if [ $((MX - FW - 3)) -gt 0 ]; then
    near "statistics window frame left" "$FX" $((MX - FW - 3))
elif [ $((MX + MW + FW + 3)) -lt "$SCREEN_W" ]; then
    near "statistics window frame left" "$FX" $((MX + MW + 3))
else
    near "statistics window frame left" "$FX" $(((SCREEN_W - FW) / 2))
fi
near "statistics window frame top" "$FY" "$MY"
press_in "$statz" Escape
echo "ok: statistics window beside the main window"

# --- The dump's message at (5, 155) from the main window's frame -----------------------------
sleep 0.5
press_in "$main" alt+d
wait_for "the dump's message" 10 window_named "$HORAVEX_PID" Information \
    || fail "Alt+D showed no message"
sleep 1
box=$(window_named "$HORAVEX_PID" Information)
shot dump-message
frame "$main"
MX=$FX MY=$FY
frame "$box"
near "dump message frame left" "$FX" $((MX + 5))
near "dump message frame top" "$FY" $((MY + 155))
press_in "$box" Return
echo "ok: dump message placed from the main window"

# --- The about box: 110 pixels below the main window (5 above it near the bottom), centred ----
# on its width, on top of the other windows; Enter closes it
press_in "$main" alt+a
wait_for "the about box" 10 window_named "$HORAVEX_PID" 'About ...' || fail "Alt+A opened no about box"
sleep 1
about=$(window_named "$HORAVEX_PID" 'About ...')
shot about
frame "$main"
MX=$FX MY=$FY MW=$FW
frame "$about"
near "about box frame left" "$FX" $((MX - (FW - MW) / 2))
if [ $((MY + 110 + FH)) -lt "$SCREEN_H" ]; then
    near "about box frame top" "$FY" $((MY + 110))
else
    near "about box frame top" "$FY" $((MY - FH - 5))
fi
xprop -id "$about" _NET_WM_STATE | grep -q _NET_WM_STATE_ABOVE || fail "the about box is not on top"
press_in "$about" Return
wait_for "the about box to close" 10 bash -c "! xdotool search --onlyvisible --name '^About \.\.\.\$'" \
    || fail "Enter did not close the about box"
echo "ok: about box placed from the main window, on top, closed by Enter"

# --- The options dialog: placed from the main window like the about box (or centred on the ---
# screen when there is no room above); Escape closes it
press_in "$main" alt+o
wait_for "the options dialog" 10 window_named "$HORAVEX_PID" 'Horavex Options' \
    || fail "Alt+O opened no options dialog"
sleep 1
options=$(window_named "$HORAVEX_PID" 'Horavex Options')
shot options
frame "$main"
MX=$FX MY=$FY MW=$FW
frame "$options"
near "options dialog frame left" "$FX" $((MX - (FW - MW) / 2))
if [ $((MY + 110 + FH)) -lt "$SCREEN_H" ]; then
    near "options dialog frame top" "$FY" $((MY + 110))
elif [ $((MY - FH - 5)) -ge 0 ]; then
    near "options dialog frame top" "$FY" $((MY - FH - 5))
else
    near "options dialog frame top" "$FY" $(((SCREEN_H - FH) / 2))
fi
press_in "$options" Escape
wait_for "the options dialog to close" 10 bash -c "! xdotool search --onlyvisible --name '^Horavex Options\$'" \
    || fail "Escape did not close the options dialog"
echo "ok: options dialog placed from the main window"

# --- The exit dialog, centred; Exit ends the program -----------------------------------------
tray_menu e
wait_for "the exit dialog" 10 window_named "$HORAVEX_PID" 'Exit Horavex' \
    || fail "the tray menu's Exit did not open the exit dialog"
sleep 1
dialog=$(window_named "$HORAVEX_PID" 'Exit Horavex')
shot exit
check_centred "exit dialog" "$dialog"
xdotool mousemove --window "$dialog" 70 131 click 1
wait_exit "$HORAVEX_PID" 15 || fail "Exit in the exit dialog did not end the program"
echo "ok: exit dialog centred"
