#!/usr/bin/env bash
# End-to-end checks of what guards the store: one instance per store whatever the runtime folder,
# an import while the program runs (refused, then forced and kept), and a wall-clock change
# within one boot (one session, its login corrected, its logout not before it).
# Usage: store-guards.sh --list | store-guards.sh BIN_DIR [CASE...]   (lib.sh)
source "$(dirname "$0")/lib.sh"
SHARE_DISPLAY=yes

logins() {
    reg export 'HKLM\Software\Horavex\Logz' | perl -ne '
        print unpack("d<", pack "C8", map { hex } split /,/, $1), "\n" if /^"Log \d+"=hex:(.*)$/'
}

# Another boot is played by giving the recorded session another boot id and moving the clock.
other_boot() {
    local slot=$1
    reg import - <<REG
Windows Registry Editor Version 5.00

[HKEY_LOCAL_MACHINE\\Software\\Horavex\\Logz]
"Log $slot boot"="00000000-0000-4000-8000-00000000000$slot"
REG
}
start_next_boot() {
    need_faketime
    (cd "$WORK/cwd" && FAKETIME="+${1}d" FAKETIME_DONT_FAKE_MONOTONIC=1 LD_PRELOAD="$LIBFAKETIME" \
        exec "$HORAVEX") >"$WORK/horavex.log" 2>&1 &
    HORAVEX_PID=$!
    PIDS+=($HORAVEX_PID)
}

# --- Two runtime folders, one store: one instance ---------------------------------------------
case_one_instance() {
    start_display
    start_horavex
    first=$HORAVEX_PID
    wait_for "the session in the log" 60 has_value 'Software\Horavex\Logz' 'Log 0!' \
        || { cat "$WORK/horavex.log"; fail "no stamp after start"; }
    mkdir -p "$WORK/run2" && chmod 700 "$WORK/run2"
    (cd "$WORK/cwd" && XDG_RUNTIME_DIR="$WORK/run2" exec "$HORAVEX") >"$WORK/second.log" 2>&1 &
    second=$!
    PIDS+=($second)
    wait_for "the already-running message" 60 window_named "$second" Horavex \
        || fail "a second instance with another runtime folder showed no message"
    press_in "$(window_named "$second" Horavex)" Return
    wait_exit "$second" 60 || fail "the second instance did not end"
    (cd "$WORK/cwd" && env -u XDG_RUNTIME_DIR "$HORAVEX") >"$WORK/third.log" 2>&1 &
    third=$!
    PIDS+=($third)
    wait_for "the already-running message" 60 window_named "$third" Horavex \
        || fail "a second instance without a runtime folder showed no message"
    press_in "$(window_named "$third" Horavex)" Return
    wait_exit "$third" 60 || fail "the third instance did not end"
    [ "$(logins | wc -l)" -eq 1 ] || fail "the session was recorded more than once"
    echo "ok: one instance per store"
}

# --- An import while the program runs: refused, then forced and kept at the exit --------------
case_forced_import() {
    start_display
    start_horavex
    first=$HORAVEX_PID
    wait_for "the session in the log" 60 has_value 'Software\Horavex\Logz' 'Log 0!' \
        || { cat "$WORK/horavex.log"; fail "no stamp after start"; }
    cat >"$WORK/restore.reg" <<REG
Windows Registry Editor Version 5.00

[HKEY_LOCAL_MACHINE\\Software\\Horavex]
"ShowTime"=dword:00000000

[HKEY_LOCAL_MACHINE\\Software\\Horavex\\Logz]
"Log 1"=hex:$(as_hex 45000.25)
"Log 1 user"="restored1"
"Log 2"=hex:$(as_hex 45001.25)
"Log 2 user"="restored2"
"Log 2+"=hex:$(as_hex 45001.5)
REG
    if reg import "$WORK/restore.reg" 2>"$WORK/import.err"; then
        fail "import while the program runs was not refused"
    fi
    grep -q -- '--force' "$WORK/import.err" || fail "the refusal does not say how to force it"
    has_value 'Software\Horavex\Logz' 'Log 1' && fail "the refused import changed the store"
    reg --force import "$WORK/restore.reg" || fail "import --force failed"
    kill -TERM "$first"
    wait_exit "$first" 60 || fail "SIGTERM did not end the program"
    [ "$(logins | wc -l)" -eq 3 ] || fail "the forced import was undone: $(logins | tr '\n' ' ')"
    value_line 'Software\Horavex' ShowTime | grep -q 'dword:00000000' || fail "the forced setting was undone"
    has_value 'Software\Horavex\Logz' 'Log 0+' || fail "the running session lost its logout"
    value_line 'Software\Horavex\Logz' 'Log 1 user' | grep -q restored2 || fail "restored sessions out of place"
    has_value 'Software\Horavex\Logz' 'Log 1+' || fail "a restored session lost its end"
    echo "ok: import refused while running, forced import kept"
}

# --- The clock moved within one boot: one session, its login corrected ------------------------
case_clock_moved() {
    start_display
    need_faketime
    (cd "$WORK/cwd" && FAKETIME="-365d" FAKETIME_DONT_FAKE_MONOTONIC=1 LD_PRELOAD="$LIBFAKETIME" \
        exec "$HORAVEX") >"$WORK/horavex.log" 2>&1 &
    HORAVEX_PID=$!
    PIDS+=($HORAVEX_PID)
    wait_for "the session a year back" 60 has_value 'Software\Horavex\Logz' 'Log 0!' \
        || { cat "$WORK/horavex.log"; fail "no stamp with the clock a year back"; }
    back=$(logins)
    kill -KILL "$HORAVEX_PID"
    wait "$HORAVEX_PID" 2>/dev/null || true
    start_horavex
    login_corrected() { [ "$(logins)" != "$back" ]; }
    wait_for "the login corrected" 60 login_corrected || fail "the later start left the login as it was"
    kill -TERM "$HORAVEX_PID"
    wait_exit "$HORAVEX_PID" 60 || fail "SIGTERM did not end the program"
    now=$(now_days)
    [ "$(logins | wc -l)" -eq 1 ] || fail "the clock change made a second session: $(logins | tr '\n' ' ')"
    login=$(logins)
    perl -e 'my ($l, $b, $n) = @ARGV; exit(abs($b + 365 - $l) < 1 / 1440 && $n - $l < 365 ? 0 : 1)' \
        "$login" "$back" "$now" || fail "the login ($login) is not this boot's start (a year after $back)"
    logout=$(hex_double "$(value_line 'Software\Horavex\Logz' 'Log 0+')")
    perl -e 'exit($ARGV[0] >= $ARGV[1] ? 0 : 1)' "$logout" "$login" || fail "logout before login"
    perl -e 'my ($o, $n) = @ARGV; exit(abs($o - $n) < 60 / 86400 ? 0 : 1)' "$logout" "$now" \
        || fail "Log 0+ ($logout) is not now ($now)"
    echo "ok: clock moved within one boot"
}

# --- Logout, login again in the same boot, then a crash: the crash counts, not the old logout ---
case_crash_after_relogin() {
    start_display
    start_horavex
    wait_for "the stamp" 60 has_value 'Software\Horavex\Logz' 'Log 0!' || fail "no stamp"
    kill -TERM "$HORAVEX_PID"
    wait_exit "$HORAVEX_PID" 60 || fail "SIGTERM did not end the program"
    has_value 'Software\Horavex\Logz' 'Log 0+' || fail "no logout at the first end"
    start_horavex
    wait_for "the earlier logout to go" 60 bash -c "! '$REG_TOOL' --db '$DB' query 'HKLM\\Software\\Horavex\\Logz' 'Log 0+'" \
        || fail "the session running again kept its earlier logout"
    has_value 'Software\Horavex\Logz' 'Log 0!' || fail "no stamp in the session's own slot"
    kill -KILL "$HORAVEX_PID"
    wait "$HORAVEX_PID" 2>/dev/null || true
    other_boot 0
    start_next_boot 1
    wait_for "the next boot's session" 60 has_value 'Software\Horavex\Logz' 'Log 1' || fail "no next boot"
    kill -TERM "$HORAVEX_PID"
    wait_exit "$HORAVEX_PID" 60 || fail "SIGTERM did not end the next boot's run"
    # The crashed session by its (played) boot id: its slot depends on who wrote the last end (the
    # windows' write-back renumbers the log, the recorder writes only the running session's slot).
    crashed=$(reg export 'HKLM\Software\Horavex\Logz' |
        perl -ne 'print "$1\n" if /^"Log (\d+) boot"="00000000-0000-4000-8000-000000000000"/')
    [ -n "$crashed" ] || fail "the crashed session is gone"
    has_value 'Software\Horavex\Logz' "Log $crashed!" || fail "the crashed session is not a crash"
    has_value 'Software\Horavex\Logz' "Log $crashed+" && fail "the crashed session kept the earlier logout"
    [ "$(logins | wc -l)" -eq 2 ] || fail "not two sessions: $(logins | tr '\n' ' ')"
    echo "ok: a crash after a re-login is a crash"
}

# --- A session dated in the future keeps its end over two boots -------------------------------
case_future_entry() {
    start_display
    mkdir -p "$(dirname "$DB")"
    future=$(perl -e "print $(now_days) + 30")
    reg import - <<REG
Windows Registry Editor Version 5.00

[HKEY_LOCAL_MACHINE\\Software\\Horavex\\Logz]
"Log 0"=hex:$(as_hex "$future")
"Log 0 user"="future"
"Log 0+"=hex:$(as_hex "$future + 0.5")
REG
    future_end=$(value_line 'Software\Horavex\Logz' 'Log 0+')
    for boot in 0 1; do
        if [ "$boot" -eq 0 ]; then start_horavex; else other_boot 1; start_next_boot 1; fi
        wait_for "boot $boot's session" 60 has_value 'Software\Horavex\Logz' "Log $((boot + 1))!" \
            || fail "boot $boot: no stamp in its slot"
        kill -TERM "$HORAVEX_PID"
        wait_exit "$HORAVEX_PID" 60 || fail "SIGTERM did not end boot $boot's run"
        [ "$(value_line 'Software\Horavex\Logz' 'Log 0 user')" = '"Log 0 user"="future"' ] \
            || fail "boot $boot: the future entry is not first"
        [ "$(value_line 'Software\Horavex\Logz' 'Log 0+')" = "$future_end" ] \
            || fail "boot $boot: the future entry's end changed"
        has_value 'Software\Horavex\Logz' 'Log 1+' || fail "boot $boot: the running session got no logout"
    done
    [ "$(logins | wc -l)" -eq 3 ] || fail "not three sessions: $(logins | tr '\n' ' ')"
    has_value 'Software\Horavex\Logz' 'Log 2+' || fail "the first boot's session lost its logout"
    echo "ok: a future entry keeps its end"
}

add_case one_instance
add_case forced_import
add_case clock_moved
add_case crash_after_relogin
add_case future_entry
run_cases "$@"
