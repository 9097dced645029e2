#!/usr/bin/env bash
# End-to-end checks of the program's start and end against the desktop: an end signal in the
# first moments of the process, and the autostart entry the desktop reads.
# Usage: start-end.sh BIN_DIR
source "$(dirname "$0")/lib.sh"

start_display
program=$(readlink -f "$HORAVEX")

# --- SIGTERM in the first 200 ms: the session is recorded with its logout ---------------------
# The signal goes out DELAY ms after the process has a handler for it (its SigCgt mask in /proc).
# That handler must be in place before the store is opened: the moment the old program set it up,
# so a signal before that killed it unrecorded. The store is looked for before the mask, so a
# store seen with no handler after it means the store came first (the other order proves
# nothing: a busy machine may let the program run on between the two looks).
early_term() {
    perl -MTime::HiRes=usleep,time -e '
        my ($prog, $db, $delay, $cwd, $log) = @ARGV;
        my $pid = fork() // die "fork: $!";
        if ($pid == 0) {
            chdir $cwd or die;
            open STDOUT, ">>", $log; open STDERR, ">&", \*STDOUT;
            exec $prog or exit 127;
        }
        my ($routed, $store_before, $start) = (0, 0, time);
        while (time - $start < 10) {
            my $store = -e $db;
            if (open my $f, "<", "/proc/$pid/status") {
                local $/;
                my ($mask) = <$f> =~ /^SigCgt:\s*([0-9a-f]+)/m;
                if (defined $mask && (hex(substr($mask, -4)) & (1 << 14))) {
                    $routed = 1;
                    last;
                }
                $store_before = 1 if $store;
            }
            usleep(100);
        }
        usleep($delay * 1000);
        kill "TERM", $pid;
        waitpid($pid, 0);
        print "$routed $store_before $?\n";
    ' "$HORAVEX" "$DB" "$1" "$WORK/cwd" "$WORK/horavex.log"
}

for delay in 0 10 30 60 100 150 200; do
    rm -rf "$XDG_DATA_HOME/horavex"
    round_start=$SECONDS
    read -r routed store_before status < <(early_term "$delay")
    [ "$routed" = 1 ] || fail "no SIGTERM handler within 10 s (delay $delay)"
    [ "$store_before" = 0 ] || fail "the store was opened before SIGTERM was handled"
    [ "$status" = 0 ] || { cat "$WORK/horavex.log"; fail "SIGTERM after $delay ms: wait status $status"; }
    has_value 'Software\Horavex\Logz' 'Log 0' || fail "SIGTERM after $delay ms: no session"
    logout=$(hex_double "$(value_line 'Software\Horavex\Logz' 'Log 0+')")
    [ -n "$logout" ] || fail "SIGTERM after $delay ms: the session has no logout"
    perl -e 'exit(abs($ARGV[0] - $ARGV[1]) < 30 / 86400 ? 0 : 1)' "$logout" "$(now_days)" \
        || fail "SIGTERM after $delay ms: logout $logout is not now"
    echo "SIGTERM after $delay ms: recorded ($((SECONDS - round_start)) s)"
done
echo "ok: SIGTERM in the first 200 ms records the session with its logout"

# --- Autostart: a stale entry is pointed at this program, keeping the user's own keys ---------
entry="$XDG_CONFIG_HOME/autostart/horavex.desktop"
rm -rf "$XDG_CONFIG_HOME/autostart"
mkdir -p "$XDG_CONFIG_HOME/autostart"
cat >"$entry" <<'ENTRY'
[Desktop Entry]
Type=Application
Name=Horavex
Exec="/old/place/horavex"
TryExec=/old/place/horavex
X-GNOME-Autostart-Delay=30
ENTRY
run_and_end() {
    reg delete 'HKLM\Software\Horavex\Logz' 2>/dev/null || true
    start_horavex
    wait_for "the session in the log" 60 has_value 'Software\Horavex\Logz' 'Log 0' \
        || { cat "$WORK/horavex.log"; fail "no Log 0 after start"; }
    kill -TERM "$HORAVEX_PID"
    wait_exit "$HORAVEX_PID" 60 || fail "SIGTERM did not end the program"
}
run_and_end
grep -qxF "Exec=\"$program\"" "$entry" || fail "Exec is not this program: $(cat "$entry")"
grep -qxF "TryExec=$program" "$entry" || fail "TryExec is not this program"
grep -q old/place "$entry" && fail "the old path stayed"
grep -qx 'X-GNOME-Autostart-Delay=30' "$entry" || fail "the user's delay was not kept"
grep -qx 'X-KDE-autostart-after=panel' "$entry" || fail "no start after the panel"
grep -qx 'Icon=horavex' "$entry" || fail "no icon"
desktop-file-validate "$entry" || fail "the autostart entry is not valid"
value_line 'Software\Horavex' AutoRun | grep -q 'dword:00000001' || fail "AutoRun is not 1"
echo "ok: stale autostart entry pointed at this program"

# --- Autostart: switched off through the desktop reads as AutoRun off, and stays off ----------
autorun_stayed_off() {
    value_line 'Software\Horavex' AutoRun | grep -q 'dword:00000000' || fail "$1: AutoRun is not 0"
    value_line 'Software\Horavex' SysTray | grep -q 'dword:00000000' || fail "$1: SysTray stayed on"
    has_value 'Software\Microsoft\Windows\CurrentVersion\Run' Horavex && fail "$1: the Run value stayed"
    if [ -e "$entry" ] && ! grep -Eq '^(Hidden=true|X-GNOME-Autostart-enabled=false)' "$entry"; then
        fail "$1: the switched-off entry was switched on again"
    fi
}
# Before the start.
echo 'Hidden=true' >>"$entry"
run_and_end
autorun_stayed_off "switched off before the start"
# While the program runs, the way a user unticks it in the desktop's settings.
reg import - <<'REG'
Windows Registry Editor Version 5.00

[HKEY_LOCAL_MACHINE\Software\Horavex]
"AutoRun"=dword:00000001
"SysTray"=dword:00000001
REG
cat >"$entry" <<ENTRY
[Desktop Entry]
Type=Application
Name=Horavex
Exec="$program"
ENTRY
reg delete 'HKLM\Software\Horavex\Logz' 2>/dev/null || true
start_horavex
wait_for "the session in the log" 60 has_value 'Software\Horavex\Logz' 'Log 0' || fail "no Log 0"
echo 'X-GNOME-Autostart-enabled=false' >>"$entry"
kill -TERM "$HORAVEX_PID"
wait_exit "$HORAVEX_PID" 60 || fail "SIGTERM did not end the program"
autorun_stayed_off "switched off while running"
echo "ok: a desktop-disabled autostart entry reads as AutoRun off"

# --- The session manager is told never to restart the program (the autostart entry starts it) --
"$BIN_DIR/fake_session_manager" >"$WORK/sm.out" 2>"$WORK/sm.err" &
PIDS+=($!)
wait_for "the session manager" 60 test -s "$WORK/sm.out" || fail "the session manager did not start"
reg delete 'HKLM\Software\Horavex\Logz' 2>/dev/null || true
SESSION_MANAGER=$(head -n 1 "$WORK/sm.out") start_horavex
wait_for "the save asked by the session manager" 60 grep -q SaveYourselfDone "$WORK/sm.out" \
    || { cat "$WORK/sm.out" "$WORK/sm.err" "$WORK/horavex.log"; fail "no save for the session manager"; }
# SmRestartNever is 3.
grep -x 'RestartStyleHint=[0-9]*' "$WORK/sm.out" | tail -n 1 | grep -qx 'RestartStyleHint=3' \
    || fail "the restart hint is not 'never': $(grep RestartStyleHint "$WORK/sm.out")"
running "$HORAVEX_PID" || fail "the program ended after saving for the session manager"
kill -TERM "$HORAVEX_PID"
wait_exit "$HORAVEX_PID" 60 || fail "SIGTERM did not end the program"
has_value 'Software\Horavex\Logz' 'Log 0+' || fail "no logout after the session manager's save"
echo "ok: the session manager is told not to restart the program"

echo "start-end: all checks passed"
