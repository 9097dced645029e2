#!/usr/bin/env bash
# End-to-end checks of the recorder, the process without windows that keeps the session's record:
# a logout in the first milliseconds, the window process killed, crashed or cut off from its
# display, and logind's shutdown notice under --record.
# Usage: recorder.sh --list | recorder.sh [--rounds N] BIN_DIR [CASE...]   (lib.sh; N rounds of
# each early-signal delay, 2 unless given; DELAYS="0 1 ..." picks the delays)
source "$(dirname "$0")/lib.sh"
SHARE_DISPLAY=yes
LOGZ='Software\Horavex\Logz'

fresh_store() { rm -rf "$XDG_DATA_HOME/horavex" "$XDG_CONFIG_HOME/autostart"; }

# The sessions other than this boot's, as exported, with their slot numbers taken out.
other_sessions() {
    reg export "HKLM\\$LOGZ" |
        SLOT=$(boot_session_slot) perl -ne 'print "$2\n" if /^"Log (\d+)(.*)/ && $1 ne $ENV{SLOT}' | sort
}

# The running session is in the log with a logout close to now and no stamp.
expect_end() {
    local what=$1 slot end
    slot=$(boot_session_slot)
    [ -n "$slot" ] || { reg export "HKLM\\$LOGZ" | head -20 >&2; fail "$what: no session recorded"; }
    end=$(value_line "$LOGZ" "Log $slot+") ||
        { cat "$WORK/horavex.log" >&2; fail "$what: no logout in slot $slot"; }
    ! has_value "$LOGZ" "Log $slot!" || fail "$what: the stamp was left beside the logout"
    perl -e 'my ($o, $n) = @ARGV; exit(abs($o - $n) < 30 / 86400 ? 0 : 1)' \
        "$(hex_double "$end")" "$(now_days)" || fail "$what: the logout is not close to now"
}

window_process() { pgrep -P "$HORAVEX_PID" -f horavex-gui; }

# --- A logout in the first milliseconds -----------------------------------------------------
# The delay counts from the moment the program catches SIGTERM (early-term.pl): the time from the
# start itself is bench/early-signal.sh's to measure.
case_early_sigterm() {
    start_display
    for delay in ${DELAYS:-0 1 5 10 20 50}; do
        for round in $(seq "${ROUNDS:-2}"); do
            fresh_store
            : >"$WORK/horavex.log"
            read -r routed _ status < <(early_term "$delay")
            [ "$routed" = 1 ] || fail "no SIGTERM handler within 60 s (delay $delay)"
            [ "$status" = 0 ] ||
                fail "SIGTERM $delay ms after it is caught: wait status $status: $(cat "$WORK/horavex.log")"
            expect_end "SIGTERM $delay ms after it is caught (round $round)"
        done
    done
    echo "ok: SIGTERM 0 to 50 ms into the start, ${ROUNDS:-2} rounds each: the session and its end recorded"
}

# --- The window process killed, with a 999-entry log ------------------------------------------
case_windows_killed() {
    start_display
    seed_sessions 998
    other_sessions >"$WORK/before"
    start_horavex
    wait_for "the window process" 60 window_named "$HORAVEX_PID" Horavex || fail "no tray icon"
    kill -KILL "$(window_process)"
    wait_exit "$HORAVEX_PID" 60 || fail "the recorder outlived its killed windows"
    expect_end "window process killed"
    other_sessions | diff "$WORK/before" - >&2 || fail "window process killed: other sessions changed"
    echo "ok: the window process killed by SIGKILL: the logout recorded, the log kept"
}

# --- The window process crashes: started again, the session goes on ---------------------------
case_windows_crash() {
    start_display
    seed_sessions 5
    other_sessions >"$WORK/before"
    start_horavex
    wait_for "the tray icon" 60 window_named "$HORAVEX_PID" Horavex || fail "no tray icon"
    first=$(window_process)
    kill -SEGV "$first"
    wait_for "a new window process" 60 bash -c "p=\$(pgrep -P $HORAVEX_PID -f horavex-gui); [ -n \"\$p\" ] && [ \"\$p\" != $first ]" ||
        fail "the window process was not started again"
    slot=$(boot_session_slot)
    ! has_value "$LOGZ" "Log $slot+" || fail "a crash of the windows ended the session"
    kill -0 "$HORAVEX_PID" || fail "the recorder ended with the crash"
    other_sessions | diff "$WORK/before" - >&2 || fail "crash: other sessions changed"
    wait_for "the tray icon again" 60 window_named "$HORAVEX_PID" Horavex || fail "no tray icon after the restart"
    # The reports read the running session as running, while it runs.
    "$HORAVEX" --list --format json | perl -MJSON::PP -e '
        my $rows = decode_json(join "", <STDIN>);
        exit((grep { $_->{end} eq "running" } @$rows) == 1 ? 0 : 1)' ||
        fail "--list does not show the running session as running: $("$HORAVEX" --list)"
    "$HORAVEX" --stats | grep -q 'Current session : included' ||
        fail "--stats does not find the running session: $("$HORAVEX" --stats)"
    kill -TERM "$HORAVEX_PID"
    wait_exit "$HORAVEX_PID" 60 || fail "the program did not end after the restart"
    expect_end "SIGTERM after a restart"
    echo "ok: a crash of the windows: restarted, the session not ended; later logout recorded"
}

# --- The display goes away -------------------------------------------------------------------
case_display_lost() {
    start_display own
    seed_sessions 998
    other_sessions >"$WORK/before"
    start_horavex
    wait_for "the tray icon" 60 window_named "$HORAVEX_PID" Horavex || fail "no tray icon"
    stop_display || fail "cannot stop the X server"
    wait_exit "$HORAVEX_PID" 60 || fail "the program outlived its display"
    expect_end "display lost"
    other_sessions | diff "$WORK/before" - >&2 || fail "display lost: other sessions changed"
    echo "ok: the X server gone: the logout recorded, the log kept"
}

# --- The display goes away while the windows start -------------------------------------------
# The session is recorded before the windows exist; the display goes right then, before or just
# after the windows reach it: either way the session has ended.
case_display_lost_starting() {
    seed_sessions 5
    other_sessions >"$WORK/before"
    start_display own
    start_horavex
    session_recorded() { [ -n "$(boot_session_slot)" ]; }
    wait_for "the session recorded" 60 session_recorded || fail "no session recorded"
    stop_display || fail "cannot stop the X server"
    wait_exit "$HORAVEX_PID" 60 || fail "the program outlived its display while starting"
    expect_end "display lost while the windows started"
    other_sessions | diff "$WORK/before" - >&2 || fail "display lost while starting: other sessions changed"
    echo "ok: the X server gone while the windows start: the logout recorded"
}

# --- --record without a display; windows started from the desktop attach to it ----------------
case_record_attach() {
    start_display
    (cd "$WORK/cwd" && env -u DISPLAY "$HORAVEX" --record) >"$WORK/record.log" 2>&1 &
    RECORD_PID=$!
    PIDS+=($RECORD_PID)
    wait_for "the session recorded by --record" 60 has_value "$LOGZ" 'Log 0' ||
        { cat "$WORK/record.log" >&2; fail "--record recorded no session"; }
    start_horavex
    wait_for "the attached windows' tray icon" 60 window_named "$HORAVEX_PID" Horavex ||
        { cat "$WORK/horavex.log" "$WORK/record.log" >&2; fail "the windows did not start"; }
    [ "$(own_processes "$HORAVEX( --record)?" | wc -l)" -eq 1 ] ||
        fail "a second recorder runs beside --record: $(own_processes "$HORAVEX( --record)?")"
    [ "$(boot_session_slot)" = 0 ] && [ "$(reg export "HKLM\\$LOGZ" | grep -c '^"Log [0-9]*"=')" -eq 1 ] ||
        fail "the attached windows recorded the session again"
    kill -TERM "$RECORD_PID"
    wait_exit "$RECORD_PID" 60 || fail "--record did not end on SIGTERM"
    wait_exit "$HORAVEX_PID" 60 || fail "the attached windows outlived the recorder's end"
    expect_end "--record with attached windows, SIGTERM"
    echo "ok: --record without a display; the desktop's windows attach to it; SIGTERM records the end"
}

# --- logind's shutdown notice under --record --------------------------------------------------
case_logind_shutdown() {
    if /usr/bin/python3 -c 'import dbus, gi' 2>/dev/null; then
        start_display
        # A bus of this case's own, as the system bus (a child of this shell, so that it ends
        # with the case).
        dbus-daemon --session --nofork --nopidfile --print-address=3 3>"$WORK/system-bus" \
            >"$WORK/system-bus.log" 2>&1 &
        PIDS+=($!)
        wait_for "the system bus" 60 test -s "$WORK/system-bus" || fail "no system bus"
        address=$(head -n 1 "$WORK/system-bus")
        DBUS_SYSTEM_BUS_ADDRESS=$address /usr/bin/python3 "$(dirname "$0")/fake_logind.py" \
            "$REG_TOOL" "$DB" "$WORK/logind.out" >"$WORK/logind.log" 2>&1 &
        PIDS+=($!)
        wait_for "the fake logind" 60 test -e "$WORK/logind.out.ready" || fail "no fake logind"
        (cd "$WORK/cwd" && DBUS_SYSTEM_BUS_ADDRESS=$address exec "$HORAVEX" --record) \
            >"$WORK/horavex.log" 2>&1 &
        HORAVEX_PID=$!
        PIDS+=($HORAVEX_PID)
        wait_for "the inhibitor" 60 grep -q inhibited "$WORK/logind.out" ||
            { cat "$WORK/logind.log" "$WORK/horavex.log" >&2; fail "--record took no inhibitor"; }
        touch "$WORK/logind.out.shutdown"
        wait_for "the inhibitor's release" 60 grep -q released "$WORK/logind.out" ||
            { cat "$WORK/logind.log" >&2; fail "the inhibitor was not released"; }
        grep -q "released with logout" "$WORK/logind.out" ||
            { cat "$WORK/logind.out" >&2; fail "the inhibitor was released before the logout was recorded"; }
        kill -TERM "$HORAVEX_PID"
        wait_exit "$HORAVEX_PID" 60 || fail "--record did not end on SIGTERM"
        expect_end "--record at logind's shutdown"
        echo "ok: --record: logout recorded at PrepareForShutdown, before the inhibitor's release"
    else
        fail "python3-dbus or python3-gi missing (scripts/install-deps installs them)"
    fi
}

add_case early_sigterm
add_case windows_killed
add_case windows_crash
add_case display_lost
add_case display_lost_starting
add_case record_attach
add_case logind_shutdown
run_cases "$@"
