#!/usr/bin/env bash
# Reads the real program's windows as a screen reader does (AT-SPI over a private D-Bus session):
# the windows' roles, the log grid's cells, the details popup, the statistics window's include
# box and the about box's version and OK button. Usage: screen-reader.sh BIN_DIR
if [ -z "${HORAVEX_SESSION_BUS:-}" ]; then
    HORAVEX_SESSION_BUS=1 exec dbus-run-session -- "$0" "$@"
fi
bus=$DBUS_SESSION_BUS_ADDRESS
source "$(dirname "$0")/lib.sh"
export DBUS_SESSION_BUS_ADDRESS=$bus QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1

start_display
/usr/libexec/at-spi-bus-launcher --launch-immediately --a11y=1 >"$WORK/atspi.log" 2>&1 &
PIDS+=($!)
wait_for "the accessibility bus" 60 dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus \
    org.a11y.Bus.GetAddress || fail "the accessibility bus did not start"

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
echo "screen reader: all checks passed"
