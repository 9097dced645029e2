#!/usr/bin/env bash
# End-to-end checks of what guards the store: one instance per store whatever the runtime folder,
# an import while the program runs (refused, then forced and kept), and a wall-clock change
# within one boot (one session, its login corrected, its logout not before it).
# Usage: store-guards.sh BIN_DIR
source "$(dirname "$0")/lib.sh"

start_display

logins() {
    reg export 'HKLM\Software\Horavex\Logz' | perl -ne '
        print unpack("d<", pack "C8", map { hex } split /,/, $1), "\n" if /^"Log \d+"=hex:(.*)$/'
}
as_hex() { perl -e 'print join ",", map { sprintf "%02x", $_ } unpack "C8", pack "d<", $ARGV[0]' "$1"; }

# --- Two runtime folders, one store: one instance ---------------------------------------------
start_horavex
first=$HORAVEX_PID
wait_for "the session in the log" 20 has_value 'Software\Horavex\Logz' 'Log 0!' \
    || { cat "$WORK/horavex.log"; fail "no stamp after start"; }
mkdir -p "$WORK/run2" && chmod 700 "$WORK/run2"
(cd "$WORK/cwd" && XDG_RUNTIME_DIR="$WORK/run2" exec "$HORAVEX") >"$WORK/second.log" 2>&1 &
second=$!
PIDS+=($second)
wait_for "the already-running message" 15 window_named "$second" Horavex \
    || fail "a second instance with another runtime folder showed no message"
press_in "$(window_named "$second" Horavex)" Return
wait_exit "$second" 10 || fail "the second instance did not end"
(cd "$WORK/cwd" && env -u XDG_RUNTIME_DIR "$HORAVEX") >"$WORK/third.log" 2>&1 &
third=$!
PIDS+=($third)
wait_for "the already-running message" 15 window_named "$third" Horavex \
    || fail "a second instance without a runtime folder showed no message"
press_in "$(window_named "$third" Horavex)" Return
wait_exit "$third" 10 || fail "the third instance did not end"
[ "$(logins | wc -l)" -eq 1 ] || fail "the session was recorded more than once"
echo "ok: one instance per store"

# --- An import while the program runs: refused, then forced and kept at the exit --------------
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
sleep 1
kill -TERM "$first"
wait_exit "$first" 15 || fail "SIGTERM did not end the program"
[ "$(logins | wc -l)" -eq 3 ] || fail "the forced import was undone: $(logins | tr '\n' ' ')"
value_line 'Software\Horavex' ShowTime | grep -q 'dword:00000000' || fail "the forced setting was undone"
has_value 'Software\Horavex\Logz' 'Log 0+' || fail "the running session lost its logout"
value_line 'Software\Horavex\Logz' 'Log 1 user' | grep -q restored2 || fail "restored sessions out of place"
has_value 'Software\Horavex\Logz' 'Log 1+' || fail "a restored session lost its end"
echo "ok: import refused while running, forced import kept"

# --- The clock moved within one boot: one session, its login corrected ------------------------
reg delete 'HKLM\Software\Horavex\Logz'
libfaketime=$(ls /usr/lib/*/faketime/libfaketime.so.1 2>/dev/null | head -1)
[ -n "$libfaketime" ] || fail "libfaketime is missing (Debian package faketime)"
(cd "$WORK/cwd" && FAKETIME="-365d" FAKETIME_DONT_FAKE_MONOTONIC=1 LD_PRELOAD="$libfaketime" \
    exec "$HORAVEX") >"$WORK/horavex.log" 2>&1 &
HORAVEX_PID=$!
PIDS+=($HORAVEX_PID)
wait_for "the session a year back" 20 has_value 'Software\Horavex\Logz' 'Log 0!' \
    || { cat "$WORK/horavex.log"; fail "no stamp with the clock a year back"; }
back=$(logins)
kill -KILL "$HORAVEX_PID"
wait "$HORAVEX_PID" 2>/dev/null || true
start_horavex
login_corrected() { [ "$(logins)" != "$back" ]; }
wait_for "the login corrected" 20 login_corrected || fail "the later start left the login as it was"
sleep 1
kill -TERM "$HORAVEX_PID"
wait_exit "$HORAVEX_PID" 15 || fail "SIGTERM did not end the program"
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

echo "store-guards: all checks passed"
