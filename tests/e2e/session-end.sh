#!/usr/bin/env bash
# End-to-end checks that every way a desktop session ends is recorded: a logout through a real
# X session manager with the main window open, the display going away, and an end request while
# a start-up message box waits for an answer.
# Usage: session-end.sh --list | session-end.sh BIN_DIR [CASE...]   (lib.sh)
source "$(dirname "$0")/lib.sh"
SHARE_DISPLAY=yes

# The running session's slot holds a logout close to now and no safe-mode stamp.
expect_logout_recorded() {
    local what=$1 end
    has_value 'Software\Horavex\Logz' 'Log 0' || fail "$what: the session was not recorded"
    end=$(value_line 'Software\Horavex\Logz' 'Log 0+') \
        || { cat "$WORK"/*.log >&2 || true; fail "$what: no logout recorded"; }
    ! has_value 'Software\Horavex\Logz' 'Log 0!' || fail "$what: the safe-mode stamp was left"
    perl -e 'my ($o, $n) = @ARGV; exit(abs($o - $n) < 30 / 86400 ? 0 : 1)' \
        "$(hex_double "$end")" "$(now_days)" || fail "$what: the logout is not close to now"
}

# The program the session manager started: a process of the program's path with this check's
# data folder (xsm detaches what it starts, and other checks may run theirs at the same time).
started_by_xsm() { own_processes "$HORAVEX" | head -n 1 | grep .; }

# start_xsm: a session manager (xsm) in a fresh home that starts the program; pid is the
# program's.
start_xsm() {
    export HOME="$WORK/home"
    mkdir -p "$HOME"
    echo "$HORAVEX" >"$HOME/.xsmstartup"
    (cd "$WORK/cwd" && exec xsm) >"$WORK/xsm.log" 2>&1 &
    XSM_PID=$!
    PIDS+=($XSM_PID)
    wait_for "the program started by the session manager" 60 started_by_xsm \
        || { cat "$WORK/xsm.log" || true; fail "xsm did not start the program"; }
    pid=$(started_by_xsm)
}

# --- Logout through the session manager while the main window is shown ------------------------
case_xsm_logout() {
    start_display
    start_xsm
    wait_for "the stamp" 60 has_value 'Software\Horavex\Logz' 'Log 0!' || fail "no stamp"
    # Show the main window from the tray, then log out through xsm.
    wait_for "the tray icon" 60 window_named "$pid" Horavex || fail "no tray icon"
    eval "$(xdotool getwindowgeometry --shell "$(window_named "$pid" Horavex)")"
    xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) click 1
    wait_for "the main window" 60 bash -c "xdotool search --onlyvisible --pid \$(pgrep -P $pid) --name '^Horavex - '" \
        || fail "the main window did not show"
    # xsm answers SIGTERM with a logout: save yourself (shutdown), then die, to every client.
    kill -TERM "$XSM_PID"
    wait_exit "$pid" 60 || fail "the program refused the end of the session"
    expect_logout_recorded "logout with the main window shown"
    echo "ok: logout through the session manager with the main window shown"
}

# --- The session manager goes away -------------------------------------------------------------
case_xsm_gone() {
    start_display
    start_xsm
    wait_for "the stamp" 60 has_value 'Software\Horavex\Logz' 'Log 0!' || fail "no stamp"
    kill -KILL "$XSM_PID"
    wait_exit "$pid" 60 || fail "the program outlived its session manager"
    expect_logout_recorded "lost session manager"
    echo "ok: the loss of the session manager ends the session"
}

# --- The display goes away while the program runs ----------------------------------------------
case_display_lost() {
    start_display own
    start_horavex
    wait_for "the stamp" 60 has_value 'Software\Horavex\Logz' 'Log 0!' || fail "no stamp"
    # The X server and its tray host.
    for p in "${PIDS[@]}"; do
        [ "$p" = "$HORAVEX_PID" ] || ! running "$p" || kill "$p" 2>/dev/null || true
    done
    wait_exit "$HORAVEX_PID" 60 || fail "the program outlived its display"
    expect_logout_recorded "lost display"
    echo "ok: the loss of the display ends the session"
}

# --- SIGTERM while a start-up message box waits ------------------------------------------------
case_sigterm_during_message() {
    start_display
    # A folder where the working-folder test file cannot be created, whoever runs the test.
    rm -rf "$WORK/cwd"
    mkdir -p "$WORK/cwd/Horavex.tmp"
    start_horavex
    wait_for "the start-up message" 60 window_named "$HORAVEX_PID" Horavex \
        || { cat "$WORK/horavex.log" || true; fail "no start-up message box"; }
    kill -TERM "$HORAVEX_PID"
    # Nobody answers the box: a program that waited for it would never end.
    wait_exit "$HORAVEX_PID" 60 || fail "the end request waited for the message box"
    expect_logout_recorded "SIGTERM during a start-up message"
    echo "ok: an end request during a start-up message box records the session and its end"
}

add_case xsm_logout
add_case xsm_gone
add_case display_lost
add_case sigterm_during_message
run_cases "$@"
