#!/usr/bin/env bash
# The store survives an end at any moment of the program's life: each moment (a start-up box
# waiting, a damaged store, running in the tray, the options dialog open) crossed with each end
# (SIGTERM, SIGHUP, the X server gone, the windows killed during their exit). The store is
# seeded with sessions and settings far from the defaults, so a reset or a lost session shows;
# before and after are compared value by value.
# Each moment and end is a case, MOMENT_END (e.g. greeting_sigterm).
# Usage: never-erase.sh --list | never-erase.sh BIN_DIR [CASE...]   (lib.sh)
source "$(dirname "$0")/lib.sh"
SHARE_DISPLAY=yes
LOGZ='Software\Horavex\Logz'

seed_store() {
    rm -rf "$XDG_DATA_HOME/horavex" "$XDG_CONFIG_HOME/autostart"
    mkdir -p "$XDG_DATA_HOME/horavex"
    {
        echo 'Windows Registry Editor Version 5.00'
        echo
        echo '[HKEY_LOCAL_MACHINE\Software\Horavex]'
        echo '"SafeMode"=dword:00000000'
        echo '"MaxLogSize"=dword:00000032'
        echo '"AutoRun"=dword:00000000'
        echo '"HorLinez"=dword:00000001'
        echo
        sample_log
        for i in 3 4 5; do
            echo "\"Log $i\"=hex:$(as_hex $((37400 - i)).5)"
            echo "\"Log $i user\"=\"old$i\""
            echo "\"Log $i+\"=hex:$(as_hex $((37400 - i)).75)"
        done
    } >"$WORK/seed.reg"
    reg import "$WORK/seed.reg" >/dev/null || fail "cannot seed the store"
}

# Every stored value but this boot's session, slot numbers left out (a write-back renumbers).
kept_values() {
    reg export 'HKLM\Software\Horavex' |
        SLOT=$(boot_session_slot) perl -ne '
            next if /^"Log (\d+)[ +!"]/ && $1 eq $ENV{SLOT};
            s/^"Log \d+/"Log/; print if /^"/' | sort
}

# Moments: each starts the program and waits until it is there.
moment_working_folder() {
    mkdir -p "$WORK/gone" && cd "$WORK/gone" && rmdir "$WORK/gone"
    "$HORAVEX" >"$WORK/horavex.log" 2>&1 &
    HORAVEX_PID=$!
    PIDS+=($HORAVEX_PID)
    cd "$WORK/cwd"
    wait_for "the working-folder box" 60 window_named "$HORAVEX_PID" Horavex
}
moment_greeting() {
    need_faketime
    (cd "$WORK/cwd" && FAKETIME="@2027-06-17 10:00:00" FAKETIME_DONT_FAKE_MONOTONIC=1 \
        LD_PRELOAD="$LIBFAKETIME" exec "$HORAVEX") >"$WORK/horavex.log" 2>&1 &
    HORAVEX_PID=$!
    PIDS+=($HORAVEX_PID)
    wait_for "the greeting" 60 window_named "$HORAVEX_PID" Horavex
}
moment_damaged_store() {
    head -c 8192 /dev/urandom >"$DB"
    cp "$DB" "$WORK/damaged.db"
    start_horavex
    wait_for "the store's error box" 60 window_named "$HORAVEX_PID" Horavex
}
moment_tray() {
    start_horavex
    wait_for "the tray icon" 60 window_named "$HORAVEX_PID" Horavex
}
moment_options() {
    start_horavex
    show_main_window
    press_in "$main" alt+o
    wait_for "the options dialog" 60 window_named "$HORAVEX_PID" 'Horavex Options'
}

end_sigterm() { kill -TERM "$HORAVEX_PID"; }
end_sighup() { kill -HUP "$HORAVEX_PID"; }
end_display_lost() { stop_display || fail "cannot stop the X server"; }
# SIGTERM, then the windows killed while they write the store back (or just before or after:
# whenever it lands, nothing stored may be lost and the logout must be there).
end_killed_in_exit() {
    local windows
    windows=$(pgrep -P "$HORAVEX_PID" -f horavex-gui || true)
    kill -TERM "$HORAVEX_PID"
    perl -e 'select undef, undef, undef, 0.005 + rand(0.03)'
    [ -n "$windows" ] && kill -KILL "$windows" 2>/dev/null || true
}

# moment_then_end MOMENT END: the store seeded, the program brought to MOMENT, then ended by END;
# everything stored before is still there.
moment_then_end() {
    local moment=$1 end=$2 what="$1, $2" lost slot
    # The X server that the end takes away is the case's own.
    if [ "$end" = display_lost ]; then start_display own; else start_display; fi
    seed_store
    kept_values >"$WORK/before"
    "moment_$moment" || { cat "$WORK/horavex.log" >&2; fail "$what: not reached"; }
    "end_$end"
    wait_exit "$HORAVEX_PID" 60 || fail "$what: the program did not end"
    if [ "$moment" = damaged_store ]; then
        cmp -s "$DB" "$WORK/damaged.db" || fail "$what: the damaged store was written"
    else
        # Nothing stored before is lost or changed (the settings' exit may add the values
        # the store lacked, with the values the program read for them).
        kept_values >"$WORK/after"
        lost=$(comm -23 "$WORK/before" "$WORK/after")
        [ -z "$lost" ] || fail "$what: stored values lost or changed: $lost"
        [ ! -e "$XDG_CONFIG_HOME/autostart/horavex.desktop" ] ||
            fail "$what: the autostart entry was written against AutoRun off"
        slot=$(boot_session_slot)
        [ -n "$slot" ] || fail "$what: the running session was not recorded"
        has_value "$LOGZ" "Log $slot+" || fail "$what: the running session has no logout"
        ! has_value "$LOGZ" "Log $slot!" || fail "$what: a stamp beside the logout"
    fi
    echo "ok: $what: every stored value kept"
}

for moment in working_folder greeting damaged_store tray options; do
    for end in sigterm sighup display_lost killed_in_exit; do
        add_case "${moment}_$end" moment_then_end "$moment" "$end"
    done
done
run_cases "$@"
