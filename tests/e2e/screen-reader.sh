#!/usr/bin/env bash
# Reads the real program's windows as a screen reader does (AT-SPI over a private D-Bus session):
# the windows' roles, the log grid's cells, the details popup, the statistics window's include
# box and the about box's version and OK button.
# Usage: screen-reader.sh --list | screen-reader.sh BIN_DIR [CASE...]   (lib.sh)
source "$(dirname "$0")/lib.sh"

case_read_windows() {
    start_display
    start_session_bus
    start_accessibility

    mkdir -p "$(dirname "$DB")"
    reg import - <<REG
Windows Registry Editor Version 5.00

[HKEY_LOCAL_MACHINE\\Software\\Horavex]
"ShowLog"=dword:00000001

$(sample_log)
REG
    LC_ALL=C.UTF-8 start_horavex
    show_main_window
    xdotool windowfocus --sync "$main"

    /usr/bin/python3 "$(dirname "$0")/screen_reader.py" "$(pgrep -P "$HORAVEX_PID" -f horavex-gui)" "$main" \
        || { cat "$WORK/horavex.log" >&2; fail "the screen reader's view differs"; }
    kill -TERM "$HORAVEX_PID"
    wait_exit "$HORAVEX_PID" 60 || fail "SIGTERM did not end the program"
}

add_case read_windows
run_cases "$@"
