#!/usr/bin/env bash
# End-to-end checks of the real program under Xvfb with a tray host.
# Usage: e2e.sh --list | e2e.sh [--shots DIR] BIN_DIR [CASE...]   (lib.sh)
source "$(dirname "$0")/lib.sh"
SHARE_DISPLAY=yes

# --- A fresh store: start, a second instance refused, then the session ended with SIGTERM -------
case_fresh_store() {
    start_display
    boot_before=$(now_days)
    start_horavex
    first=$HORAVEX_PID
    wait_for "the session in the log" 60 has_value 'Software\Horavex\Logz' 'Log 0' \
        || { cat "$WORK/horavex.log"; fail "no Log 0 after start"; }
    # The first refresh stamps the running session's slot at once.
    wait_for "the safe-mode stamp" 60 has_value 'Software\Horavex\Logz' 'Log 0!' \
        || fail "no safe-mode stamp Log 0! while running"
    running "$first" || fail "the program ended by itself"
    # The stamps come from the recorder: the windows are up once their tray icon shows, and only
    # then have they read the settings that their exit writes back.
    wait_for "the tray icon" 60 window_named "$first" Horavex || fail "no tray icon"

    # --- A second instance refuses to run and changes nothing ------------------------------------
    before=$(reg export | grep -v '^"Log 0!"')
    (cd "$WORK/cwd" && exec "$HORAVEX") >"$WORK/second.log" 2>&1 &
    second=$!
    PIDS+=($second)
    wait_for "the already-running message" 60 window_named "$second" Horavex \
        || fail "the second instance showed no message"
    box=$(window_named "$second" Horavex)
    press_in "$box" Return
    wait_exit "$second" 60 || fail "the second instance did not end"
    running "$first" || fail "the first instance died with the second"
    [ "$before" = "$(reg export | grep -v '^"Log 0!"')" ] || fail "the second instance changed the store"

    if [ -n "$SHOTS" ]; then
        mkdir -p "$SHOTS"
        import -window root -crop 200x60+824+708 "$SHOTS/e2e-tray.png"
    fi

    kill -TERM "$first"
    wait_exit "$first" 60 || fail "SIGTERM did not end the program"
    now_after=$(now_days)

    settings=(AutoRun SysTray AnimateSysTray ShowLog FlatButtonz HorLinez VertLinez ShowTime SafeMode
              CountCurrentSessionInStatz MaxLogSize SysTrayLimitTime Alarm Alarm1 Alarm2
              "SysTrayLimitTime - What's that ?")
    for name in "${settings[@]}"; do
        has_value 'Software\Horavex' "$name" || fail "setting $name missing after exit"
    done
    value_line 'Software\Horavex' MaxLogSize | grep -q 'dword:000000c8' || fail "MaxLogSize is not 200"
    value_line 'Software\Horavex' AutoRun | grep -q 'dword:00000001' || fail "AutoRun is not 1"
    program=$(readlink -f "$HORAVEX")
    value_line 'Software\Microsoft\Windows\CurrentVersion\Run' Horavex | grep -qF "\"$program\"" \
        || fail "Run value is not the program path"
    grep -qF "$program" "$XDG_CONFIG_HOME/autostart/horavex.desktop" || fail "no autostart file"
    value_line 'Software\Horavex\Logz' 'Log 0 user' | grep -qF "\"$(id -un)\"" || fail "user name"

    login=$(hex_double "$(value_line 'Software\Horavex\Logz' 'Log 0')")
    logout=$(hex_double "$(value_line 'Software\Horavex\Logz' 'Log 0+')")
    boot=$(perl -e 'open my $f, "<", "/proc/uptime"; my ($u) = split " ", <$f>; print $ARGV[0] - $u / 86400' "$boot_before")
    perl -e 'my $m = $ARGV[0] * 1440; exit(abs($m - int($m + 0.5)) < 1e-6 ? 0 : 1)' "$login" \
        || fail "Log 0 ($login) is not a whole minute"
    perl -e 'my ($l, $b) = @ARGV; exit(abs($l - $b) < 2 / 1440 ? 0 : 1)' "$login" "$boot" \
        || fail "Log 0 ($login) is not the boot minute ($boot)"
    perl -e 'my ($o, $n) = @ARGV; exit(abs($o - $n) < 30 / 86400 ? 0 : 1)' "$logout" "$now_after" \
        || fail "Log 0+ ($logout) is not close to now ($now_after)"
    echo "ok: fresh store, stamp, second instance, SIGTERM"
}

# --- A seeded log of five slots comes back as six, in date order ------------------------------
case_seeded_log_sorted() {
    start_display
    mkdir -p "$(dirname "$DB")"
    {
        echo 'Windows Registry Editor Version 5.00'
        echo
        echo '[HKEY_LOCAL_MACHINE\Software\Horavex\Logz]'
        # Slot order deliberately not date order: the program sorts.
        for pair in "0 45000.25" "1 45003.5" "2 45001.75" "3 45004.125" "4 45002.0"; do
            set -- $pair
            hex=$(perl -e 'print join ",", map { sprintf "%02x", $_ } unpack "C8", pack "d<", $ARGV[0]' "$2")
            echo "\"Log $1\"=hex:$hex"
            echo "\"Log $1 user\"=\"seed$1\""
            echo "\"Log $1+\"=hex:$(perl -e 'print join ",", map { sprintf "%02x", $_ } unpack "C8", pack "d<", $ARGV[0]' "$(perl -e "print $2 + 0.1")")"
        done
    } >"$WORK/seed.reg"
    reg import "$WORK/seed.reg"
    start_horavex
    wait_for "the new session in slot 5" 60 has_value 'Software\Horavex\Logz' 'Log 5' \
        || fail "the running session did not take slot 5"
    login_hex=$(value_line 'Software\Horavex\Logz' 'Log 5' | sed 's/^"Log 5"=//')
    kill -TERM "$HORAVEX_PID"
    wait_exit "$HORAVEX_PID" 60 || fail "SIGTERM did not end the program"
    prev=999999
    for n in 0 1 2 3 4 5; do
        v=$(hex_double "$(value_line 'Software\Horavex\Logz' "Log $n")")
        perl -e 'exit($ARGV[0] < $ARGV[1] ? 0 : 1)' "$v" "$prev" || fail "slot $n ($v) not after $prev"
        prev=$v
    done
    has_value 'Software\Horavex\Logz' 'Log 6' && fail "a seventh slot appeared"
    [ "$(value_line 'Software\Horavex\Logz' 'Log 0' | sed 's/^"Log 0"=//')" = "$login_hex" ] \
        || fail "slot 0 is not this boot's session"
    value_line 'Software\Horavex\Logz' 'Log 1 user' | grep -q '"seed3"' || fail "slot 1 is not the newest seed"
    echo "ok: seeded log sorted"
}

# --- Shown from the tray, unfolded; then ended through the exit dialog ------------------------
case_tray_exit_dialog() {
    start_display
    mkdir -p "$(dirname "$DB")"
    reg import - <<'REG'
Windows Registry Editor Version 5.00

[HKEY_LOCAL_MACHINE\Software\Horavex]
"ShowLog"=dword:00000001
REG
    start_horavex
    show_main_window
    if [ -n "$SHOTS" ]; then
        import -window "$main" "$SHOTS/e2e-main-window.png"
    fi
    xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) click 3
    menu_key "$HORAVEX_PID" e
    wait_for "the exit dialog" 60 window_named "$HORAVEX_PID" 'Exit Horavex' \
        || fail "the tray menu's Exit did not open the exit dialog"
    # Its Exit button (32, 120; 76 x 23). The keys are covered by the window tests.
    dialog=$(window_named "$HORAVEX_PID" 'Exit Horavex')
    xdotool mousemove --window "$dialog" 70 131 click 1
    wait_exit "$HORAVEX_PID" 60 || fail "Exit in the exit dialog did not end the program"
    has_value 'Software\Horavex\Logz' 'Log 0' || fail "the log is gone"
    has_value 'Software\Horavex\Logz' 'Log 0+' && fail "Exit by the user wrote a logout time"
    has_value 'Software\Horavex\Logz' 'Log 0!' && fail "a safe-mode stamp survived a clean exit"
    echo "ok: tray click, exit dialog"
}

# --- The dump: Alt+D in the main window writes the log, in its order, as 54-byte lines ---------
case_dump() {
    start_display
    mkdir -p "$(dirname "$DB")"
    # The sample log (lib.sh), unfolded.
    reg import - <<REG
Windows Registry Editor Version 5.00

[HKEY_LOCAL_MACHINE\\Software\\Horavex]
"ShowLog"=dword:00000001

$(sample_log)
REG
    LC_ALL=C.UTF-8 start_horavex
    wait_for "the running session in slot 3" 60 has_value 'Software\Horavex\Logz' 'Log 3' \
        || fail "the running session did not take slot 3"
    show_main_window
    press_in "$main" alt+d
    wait_for "the dump's message" 60 window_named "$HORAVEX_PID" Information \
        || fail "Alt+D showed no message"
    [ -n "$SHOTS" ] && import -window root "$SHOTS/e2e-dump.png"
    dump="$WORK/cwd/Horavex Log.txt"
    [ -f "$dump" ] || fail "no dump file in the working folder"
    # The running session's line from its recorded login, in the C locale's names.
    running=$(hex_double "$(value_line 'Software\Horavex\Logz' 'Log 3')")
    running_line=$(perl -MPOSIX -e 'my @t = gmtime(($ARGV[0] - 25569) * 86400 + 0.5);
        printf "%-11.11s%-18.18s%-6s%17s", strftime("%A", @t), strftime("%-d %B %Y", @t),
            strftime("%H:%M", @t), ""' "$running")
    {
        printf '%s\r\n' 'Day        Date              Login   Logout Duration' "$(printf '%52s' '')"
        printf '%s\r\n' "$running_line"
        printf '%s\r\n' 'Tuesday    4 June 2002       23:00 -> 01:00 (02:00)*'
        printf '%s\r\n' 'Monday     3 June 2002       09:15 -> 17:42 (08:27) '
        printf '%s\r\n' 'Sunday     2 June 2002       07:30 -> ??            '
        printf '%s\r\n' "$(printf '%52s' '')" '(*): Session that ended with a system crash.        '
    } >"$WORK/expected-dump.txt"
    cmp "$dump" "$WORK/expected-dump.txt" || {
        diff <(cat -A "$dump") <(cat -A "$WORK/expected-dump.txt") >&2 || true
        fail "the dump's bytes differ"
}
press_in "$(window_named "$HORAVEX_PID" Information)" Return
no_message() { ! window_named "$HORAVEX_PID" Information; }
wait_for "the message to close" 60 no_message || fail "Return did not close the message"
kill -TERM "$HORAVEX_PID"
wait_exit "$HORAVEX_PID" 60 || fail "SIGTERM did not end the program"
[ "$(ls "$WORK/cwd/"*.txt | wc -l)" = 1 ] || fail "more than one dump file"
echo "ok: dump with Alt+D"
}

# --- Options from the main window's menu: log size, animation, alarm 2 at 07:30, OK ------------
case_options() {
    start_display
    start_horavex
    show_main_window
    press_in "$main" alt+o
    wait_for "the options dialog" 60 window_named "$HORAVEX_PID" 'Horavex Options' \
        || fail "Alt+O in the main window did not open the options"
    options=$(window_named "$HORAVEX_PID" 'Horavex Options')
    xdotool windowfocus --sync "$options"
    # Positions in the dialog's client area: the log-size field (96, 87; 25 x 18), the animation
    # box (216, 89; 17 x 17), the alarm-2 hour (59, 156; 19 x 18). A click selects a field's text.
    xdotool mousemove --window "$options" 108 96 click 1
    xdotool type --delay 50 150
    xdotool mousemove --window "$options" 224 97 click 1
    # "0", "7" moves on to the minute, then "30" there; the change selects alarm 2.
    xdotool mousemove --window "$options" 68 165 click 1
    xdotool type --delay 50 0730
    [ -n "$SHOTS" ] && import -window "$options" "$SHOTS/e2e-options.png"
    press_in "$options" Return
    no_options() { ! window_named "$HORAVEX_PID" 'Horavex Options'; }
    wait_for "the options to close" 60 no_options || fail "OK did not close the options"
    kill -TERM "$HORAVEX_PID"
    wait_exit "$HORAVEX_PID" 60 || fail "SIGTERM did not end the program"
    value_line 'Software\Horavex' MaxLogSize | grep -q 'dword:00000096' \
        || fail "MaxLogSize is not 150: $(value_line 'Software\Horavex' MaxLogSize)"
    value_line 'Software\Horavex' AnimateSysTray | grep -q 'dword:00000000' \
        || fail "AnimateSysTray is not 0"
    value_line 'Software\Horavex' Alarm | grep -q 'dword:00000002' || fail "Alarm is not 2"
    # 07:30 is 27 000 000 ms after midnight.
    value_line 'Software\Horavex' Alarm2 | grep -q 'dword:019bfcc0' \
        || fail "Alarm2 is not 07:30: $(value_line 'Software\Horavex' Alarm2)"
    echo "ok: options from the main menu, applied and stored at exit"
}

add_case fresh_store
add_case seeded_log_sorted
add_case tray_exit_dialog
add_case dump
add_case options
run_cases "$@"
