#!/usr/bin/env bash
# The session details popup under native Wayland lands beside the row it tells about, tied to the
# main window's surface (the compositor places top-level windows itself). Weston runs as a window
# of Xvfb so that real keys reach the program.
# Usage: wayland-popup.sh --list | wayland-popup.sh [--shots DIR] BIN_DIR [CASE...]   (lib.sh)
source "$(dirname "$0")/wayland-lib.sh"
HERE=$(cd "$(dirname "$0")" && pwd)

case_details_popup() {
    SHOTS=${SHOTS:-$WORK/shots-kept}
    mkdir -p "$SHOTS"
    start_display
    start_session_bus
    start_accessibility
    start_weston_on_x11
    # The keys go to the window that has weston's keyboard, in weston's window once that has the X
    # server's. Weston gives a window the keyboard as it maps it; the X focus comes first, so that
    # the two do not cross (on a busy machine the main window was once left without the keyboard).
    xdotool windowfocus --sync "$WESTON_WINDOW"

    mkdir -p "$(dirname "$DB")"
    reg import - <<REG
Windows Registry Editor Version 5.00

[HKEY_LOCAL_MACHINE\\Software\\Horavex]
"ShowLog"=dword:00000001

$(sample_log)
REG
    # No tray: the main window opens at start. The program sees Wayland only.
    (cd "$WORK/cwd" && exec env -u DISPLAY LC_ALL=C.UTF-8 "$HORAVEX") >"$WORK/horavex.log" 2>&1 &
    HORAVEX_PID=$!
    PIDS+=($HORAVEX_PID)
    windows() { /usr/bin/python3 "$HERE/wayland_windows.py" "$@"; }
    wait_for "the main window" 60 windows shown "$HORAVEX_PID" "Horavex - " \
        || { cat "$WORK/horavex.log" >&2; fail "the main window did not open"; }
    wait_for "the safe-mode stamp" 60 has_value 'Software\Horavex\Logz' 'Log 3!' \
        || { cat "$WORK/horavex.log" >&2; reg export >&2; fail "the program did not start"; }
    screenshot_x() { import -window root "$1"; }

    wait_for "the main window's focus" 60 windows active "$HORAVEX_PID" "Horavex - " \
        || fail "the main window has no focus"
    screenshot_x "$SHOTS/wayland-main.png"
    # The second row (the crash) and its details, from the keyboard as a screen reader user does.
    xdotool key --clearmodifiers Down Down Menu
    wait_for "the details popup" 60 windows exact "$HORAVEX_PID" "Horavex" || fail "no details popup"

    # Beside the row: its top-left corner at the row's middle, as the window's layout puts it (the
    # design sizes and the bundled fonts fix it), wherever the compositor put the main window. A
    # top-level window would land where the compositor likes (weston: anywhere on the screen).
    popup_offset() {
        screenshot_x "$SHOTS/wayland-popup.png"
        convert "$SHOTS/wayland-popup.png" "$WORK/popup.ppm"
        /usr/bin/python3 "$HERE/popup_geometry.py" "$WORK/popup.ppm" >"$WORK/offset"
    }
    wait_for "the popup on the screen" 60 popup_offset || fail "no popup seen on the screen"
    read -r dx dy <"$WORK/offset"
    [ "$dx" -ge 133 ] && [ "$dx" -le 149 ] && [ "$dy" -ge -183 ] && [ "$dy" -le -167 ] \
        || fail "the popup is at $dx,$dy from the main window's bottom-left, not beside the row (141,-175)"
    echo "ok: the details popup beside its row ($dx,$dy from the main window): $SHOTS/wayland-popup.png"

    kill -TERM "$HORAVEX_PID"
    wait_exit "$HORAVEX_PID" 60 || fail "SIGTERM did not end the program"
    [ ! -s "$WORK/horavex.log" ] || { cat "$WORK/horavex.log" >&2; fail "the program wrote output"; }
}

add_case details_popup
run_cases "$@"
