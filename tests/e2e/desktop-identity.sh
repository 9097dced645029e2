#!/usr/bin/env bash
# The program's windows carry the desktop entry's name, so docks and task switchers match them to
# the menu entry and its icon: the Wayland app_id and the X11 WM_CLASS instance are
# org.horavex.Horavex (StartupWMClass). A dead Wayland socket is named on one line.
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

# --- X11: WM_CLASS of the main window ---------------------------------------------------------------
case_x11_wm_class() {
    unset WAYLAND_DISPLAY
    export QT_QPA_PLATFORM=xcb XDG_SESSION_TYPE=x11
    start_display
    start_horavex
    show_main_window
    class=$(xprop -id "$main" WM_CLASS)
    # The instance part is what desktops match StartupWMClass against first; the class part is the
    # application's name.
    [ "$class" = "WM_CLASS(STRING) = \"$ID\", \"Horavex\"" ] || fail "X11: $class"
    kill -TERM "$HORAVEX_PID"
    wait_exit "$HORAVEX_PID" 60 || fail "SIGTERM did not end the program"
    echo "ok: X11 $class"
}

add_case dead_socket
add_case wayland_app_id
add_case x11_wm_class
run_cases "$@"
