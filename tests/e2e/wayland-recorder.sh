#!/usr/bin/env bash
# Under native Wayland, Qt ends the window process at once (_exit) when the compositor goes: the
# recorder must write the logout. Weston's headless backend is stopped with the windows running,
# with a 999-entry log, ROUNDS times (3 unless given).
# Usage: wayland-recorder.sh BIN_DIR [ROUNDS]
source "$(dirname "$0")/wayland-lib.sh"
ROUNDS=${2:-3}
LOGZ='Software\Horavex\Logz'
BOOT_ID=$(cat /proc/sys/kernel/random/boot_id)

session_slot() {
    reg export "HKLM\\$LOGZ" | perl -ne 'print "$1\n" if /^"Log (\d+) boot"="\Q'"$BOOT_ID"'\E"/' | head -1
}

seed_full_log() {
    rm -rf "$XDG_DATA_HOME/horavex"
    mkdir -p "$XDG_DATA_HOME/horavex"
    {
        echo 'Windows Registry Editor Version 5.00'
        echo
        echo '[HKEY_LOCAL_MACHINE\Software\Horavex]'
        echo '"MaxLogSize"=dword:000003e7'
        echo
        echo "[HKEY_LOCAL_MACHINE\\$LOGZ]"
        perl -e 'for my $i (0 .. 997) {
            my $hex = sub { join ",", map { sprintf "%02x", $_ } unpack "C8", pack "d<", $_[0] };
            printf "\"Log %d\"=hex:%s\n\"Log %d user\"=\"seed%d\"\n", $i, $hex->(40998 - $i), $i, $i;
        }'
    } >"$WORK/seed.reg"
    reg import "$WORK/seed.reg" >/dev/null || fail "cannot seed the store"
}

start_session_bus
start_accessibility
for round in $(seq "$ROUNDS"); do
    seed_full_log
    start_weston
    start_horavex
    # No tray here: the main window opens at start, so the windows are up once the stamp and
    # the window's surface are there.
    wait_for "the windows" 30 bash -c "pgrep -P $HORAVEX_PID -f horavex-gui >/dev/null" ||
        fail "round $round: no window process"
    wait_for "the stamp" 30 bash -c "reg() { \"$REG_TOOL\" --db \"$DB\" \"\$@\"; }; \
        reg export 'HKLM\\$LOGZ' | grep -q '^\"Log 998!\"'" || fail "round $round: no stamp"
    wait_for "the main window" 30 /usr/bin/python3 "$(dirname "$0")/wayland_windows.py" shown \
        "$HORAVEX_PID" "Horavex - " || fail "round $round: the main window did not open"
    kill -TERM "$WESTON_PID"
    wait_exit "$HORAVEX_PID" 20 || fail "round $round: the program outlived the compositor"
    slot=$(session_slot)
    [ -n "$slot" ] || fail "round $round: the session is not in the log"
    value_line "$LOGZ" "Log $slot+" >/dev/null ||
        { cat "$WORK/horavex.log" >&2; fail "round $round: no logout after the compositor ended"; }
    ! has_value "$LOGZ" "Log $slot!" || fail "round $round: the stamp was left"
    [ "$(reg export "HKLM\\$LOGZ" | grep -c '^"Log [0-9]*"=')" -eq 999 ] ||
        fail "round $round: the log lost sessions"
    wait_exit "$WESTON_PID" 10 || true
    [ -n "${VERBOSE:-}" ] && cat "$WORK/horavex.log"
done
echo "ok: the compositor ended under native Wayland: the logout recorded, $ROUNDS of $ROUNDS"
