#!/usr/bin/env bash
# The program's windows carry the desktop entry's name, so docks and task switchers match them to
# the menu entry and its icon: the Wayland app_id and both parts of the X11 WM_CLASS are
# org.horavex.Horavex (StartupWMClass). Without a tray the X11 main window can be minimised. A dead
# Wayland socket is named on one line.
# Usage: desktop-identity.sh --list | desktop-identity.sh BIN_DIR [CASE...]   (lib.sh)
source "$(dirname "$0")/wayland-lib.sh"
ID=org.horavex.Horavex

# --- A dead WAYLAND_DISPLAY: one line naming the variable, exit 1 ---------------------------------
case_dead_socket() {
    touch "$XDG_RUNTIME_DIR/wayland-dead"
    set +e
    (cd "$WORK/cwd" && WAYLAND_DISPLAY=wayland-dead exec "$HORAVEX") >"$WORK/out" 2>"$WORK/err"
    code=$?
    set -e
    [ "$code" -eq 1 ] || fail "dead socket: exit status $code, not 1"
    [ "$(wc -l <"$WORK/err")" -eq 1 ] || fail "dead socket: not one line: $(cat "$WORK/err")"
    grep -q "WAYLAND_DISPLAY" "$WORK/err" || fail "dead socket: the variable is not named"
    [ ! -s "$WORK/out" ] || fail "dead socket: wrote to standard output"
    echo "ok: a dead Wayland socket is one line: $(cat "$WORK/err")"
}

# --- Wayland: the app_id, as the client library sends it ------------------------------------------
case_wayland_app_id() {
    start_session_bus
    start_weston
    WAYLAND_DEBUG=client start_horavex
    wait_for "the main window's app_id" 60 grep -q 'xdg_toplevel@[0-9]*\.set_app_id' "$WORK/horavex.log" \
        || fail "no app_id was sent"
    app_ids=$(grep -o 'set_app_id("[^"]*")' "$WORK/horavex.log" | sort -u)
    [ "$app_ids" = "set_app_id(\"$ID\")" ] || fail "the app_id is $app_ids"
    kill -TERM "$HORAVEX_PID"
    wait_exit "$HORAVEX_PID" 60 || fail "SIGTERM did not end the program"
    echo "ok: Wayland app_id $ID"
}

# --- X11: WM_CLASS of every window -----------------------------------------------------------------
# wm_class WINDOW: both parts of the window's WM_CLASS are the desktop entry's name (desktops match
# StartupWMClass against the instance or the class); WHAT names the window in a failure.
WANTED_CLASS="WM_CLASS(STRING) = \"$ID\", \"$ID\""
check_wm_class() {
    local what=$1 window=$2 class
    class=$(xprop -id "$window" WM_CLASS)
    [ "$class" = "$WANTED_CLASS" ] || fail "X11, the $what: $class"
}

case_x11_wm_class() {
    unset WAYLAND_DISPLAY
    export QT_QPA_PLATFORM=xcb XDG_SESSION_TYPE=x11
    start_display
    start_horavex
    show_main_window
    check_wm_class "tray icon's window" "$ICON"
    check_wm_class "main window" "$main"
    press_in "$main" alt+o
    wait_for "the options dialog" 60 window_named "$HORAVEX_PID" 'Horavex Options' \
        || fail "Alt+O in the main window did not open the options"
    check_wm_class "options window" "$(window_named "$HORAVEX_PID" 'Horavex Options')"
    kill -TERM "$HORAVEX_PID"
    wait_exit "$HORAVEX_PID" 60 || fail "SIGTERM did not end the program"
    echo "ok: X11 $WANTED_CLASS on the tray icon, the main window and the options"
}

# --- X11 without a tray: the main window can be minimised, until a tray comes -----------------------
# motif_functions WINDOW: the functions word of the window's _MOTIF_WM_HINTS (flags, functions,
# decorations, ...), which window managers such as mutter follow: 0x8 allows minimising.
motif_functions() {
    xprop -id "$1" _MOTIF_WM_HINTS | sed -n 's/^_MOTIF_WM_HINTS([^)]*) = [^,]*, *\([^,]*\),.*/\1/p'
}
minimisable() { [ $(($(motif_functions "$1") & 0x8)) -ne 0 ]; }

case_x11_without_tray() {
    unset WAYLAND_DISPLAY
    export QT_QPA_PLATFORM=xcb XDG_SESSION_TYPE=x11
    start_bare_display
    start_horavex
    # No tray: the main window opens by itself, as a window of the taskbar that can be minimised.
    wait_for "the main window" 60 main_window || fail "without a tray the main window did not open"
    main=$(main_window)
    [ -n "$(motif_functions "$main")" ] || fail "no Motif hints on the main window"
    minimisable "$main" || fail "without a tray the main window cannot be minimised: \
functions $(motif_functions "$main")"
    check_wm_class "main window without a tray" "$main"
    # A tray comes: the window becomes the tray's tool window again, with its class kept.
    start_tray_host
    wait_for "the tray icon" 60 window_named "$HORAVEX_PID" Horavex || fail "no tray icon"
    check_wm_class "tray icon's window" "$(window_named "$HORAVEX_PID" Horavex)"
    not_minimisable() { main=$(main_window) && ! minimisable "$main"; }
    wait_for "the main window to leave minimising out" 60 not_minimisable \
        || fail "with a tray the main window still asks to be minimisable"
    check_wm_class "main window once the tray came" "$main"
    kill -TERM "$HORAVEX_PID"
    wait_exit "$HORAVEX_PID" 60 || fail "SIGTERM did not end the program"
    echo "ok: X11 without a tray: functions could minimise, then not once the tray came"
}

add_case dead_socket
add_case wayland_app_id
add_case x11_wm_class
add_case x11_without_tray
run_cases "$@"
