#!/usr/bin/env bash
# End-to-end checks of the program's start and end against the desktop: an end signal in the
# first moments of the process, and the autostart entry the desktop reads.
# Usage: start-end.sh --list | start-end.sh BIN_DIR [CASE...]   (lib.sh)
source "$(dirname "$0")/lib.sh"
SHARE_DISPLAY=yes

# --- SIGTERM in the first 200 ms: the session is recorded with its logout ---------------------
# The signal goes out DELAY ms after the process has a handler for it (early-term.pl). That
# handler must be in place before the store is opened: the moment the old program set it up, so a
# signal before that killed it unrecorded.
case_early_sigterm() {
    start_display
    for delay in 0 10 30 60 100 150 200; do
        rm -rf "$XDG_DATA_HOME/horavex"
        round_start=$SECONDS
        read -r routed store_before status < <(early_term "$delay")
        [ "$routed" = 1 ] || fail "no SIGTERM handler within 60 s (delay $delay)"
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
}

run_and_end() {
    reg delete 'HKLM\Software\Horavex\Logz' 2>/dev/null || true
    start_horavex
    wait_for "the session in the log" 60 has_value 'Software\Horavex\Logz' 'Log 0' \
        || { cat "$WORK/horavex.log"; fail "no Log 0 after start"; }
    kill -TERM "$HORAVEX_PID"
    wait_exit "$HORAVEX_PID" 60 || fail "SIGTERM did not end the program"
}

# The autostart entry, in a fresh autostart folder.
autostart_entry() {
    entry="$XDG_CONFIG_HOME/autostart/horavex.desktop"
    program=$(readlink -f "$HORAVEX")
    mkdir -p "$XDG_CONFIG_HOME/autostart"
}

# --- Autostart: a stale entry is pointed at this program, keeping the user's own keys ---------
case_autostart_stale() {
    start_display
    autostart_entry
    cat >"$entry" <<'ENTRY'
[Desktop Entry]
Type=Application
Name=Horavex
Exec="/old/place/horavex"
TryExec=/old/place/horavex
X-GNOME-Autostart-Delay=30
ENTRY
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
}

# --- Autostart: switched off through the desktop reads as AutoRun off, and stays off ----------
autorun_stayed_off() {
    value_line 'Software\Horavex' AutoRun | grep -q 'dword:00000000' || fail "$1: AutoRun is not 0"
    value_line 'Software\Horavex' SysTray | grep -q 'dword:00000000' || fail "$1: SysTray stayed on"
    has_value 'Software\Microsoft\Windows\CurrentVersion\Run' Horavex && fail "$1: the Run value stayed"
    if [ -e "$entry" ] && ! grep -Eq '^(Hidden=true|X-GNOME-Autostart-enabled=false)' "$entry"; then
        fail "$1: the switched-off entry was switched on again"
    fi
}

# Before the start: an entry the program wrote, switched off.
case_autostart_off_before() {
    start_display
    autostart_entry
    # As a run with AutoRun on left the store.
    mkdir -p "$(dirname "$DB")"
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
Hidden=true
ENTRY
    run_and_end
    autorun_stayed_off "switched off before the start"
    echo "ok: an autostart entry disabled before the start reads as AutoRun off"
}

# While the program runs, the way a user unticks it in the desktop's settings.
case_autostart_off_running() {
    start_display
    autostart_entry
    mkdir -p "$(dirname "$DB")"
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
    echo "ok: an autostart entry disabled while the program runs reads as AutoRun off"
}

# --- The session manager is told never to restart the program (the autostart entry starts it) --
case_restart_never() {
    start_display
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
}

add_case early_sigterm
add_case autostart_stale
add_case autostart_off_before
add_case autostart_off_running
add_case restart_never
run_cases "$@"
