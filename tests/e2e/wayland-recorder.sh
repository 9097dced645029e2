#!/usr/bin/env bash
# Under native Wayland, Qt ends the window process at once (_exit) when the compositor goes: the
# recorder must write the logout, and the windows say nothing about that expected end. Weston's
# headless backend is stopped with the windows running, with a 999-entry log, N times (--rounds N,
# 3 unless given).
# Usage: wayland-recorder.sh --list | wayland-recorder.sh [--rounds N] BIN_DIR [CASE...]   (lib.sh)
source "$(dirname "$0")/wayland-lib.sh"
LOGZ='Software\Horavex\Logz'

case_compositor_gone() {
    ROUNDS=${ROUNDS:-3}
    start_session_bus
    start_accessibility
    for round in $(seq "$ROUNDS"); do
        seed_sessions 998
        start_weston
        start_horavex
        # No tray here: the main window opens at start, so the windows are up once the stamp and
        # the window's surface are there.
        wait_for "the windows" 60 bash -c "pgrep -P $HORAVEX_PID -f horavex-gui >/dev/null" ||
            fail "round $round: no window process"
        wait_for "the stamp" 60 bash -c "reg() { \"$REG_TOOL\" --db \"$DB\" \"\$@\"; }; \
            reg export 'HKLM\\$LOGZ' | grep -q '^\"Log 998!\"'" || fail "round $round: no stamp"
        wait_for "the main window" 60 /usr/bin/python3 "$(dirname "$0")/wayland_windows.py" shown \
            "$HORAVEX_PID" "Horavex - " || fail "round $round: the main window did not open"
        kill -TERM "$WESTON_PID"
        wait_exit "$HORAVEX_PID" 60 || fail "round $round: the program outlived the compositor"
        # The end is expected and recorded: Qt's line about the broken connection is not shown.
        ! grep -F "Wayland connection broke" "$WORK/horavex.log" >&2 ||
            fail "round $round: the windows reported the compositor's end as a fault"
        slot=$(boot_session_slot)
        [ -n "$slot" ] || fail "round $round: the session is not in the log"
        value_line "$LOGZ" "Log $slot+" >/dev/null ||
            { cat "$WORK/horavex.log" >&2; fail "round $round: no logout after the compositor ended"; }
        ! has_value "$LOGZ" "Log $slot!" || fail "round $round: the stamp was left"
        [ "$(reg export "HKLM\\$LOGZ" | grep -c '^"Log [0-9]*"=')" -eq 999 ] ||
            fail "round $round: the log lost sessions"
        wait_exit "$WESTON_PID" 60 || true
        [ -n "${VERBOSE:-}" ] && cat "$WORK/horavex.log"
    done
    echo "ok: the compositor ended under native Wayland: the logout recorded, $ROUNDS of $ROUNDS"
}

add_case compositor_gone
run_cases "$@"
