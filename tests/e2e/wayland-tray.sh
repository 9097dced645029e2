#!/usr/bin/env bash
# The tray icon under native Wayland (weston, headless) when the panel's StatusNotifierWatcher
# comes with the program or seconds after it, as at login, or is there but slow to answer: the
# icon reaches the watcher, a click on it shows the main window, and closing the main window hides
# it again (not minimised). The fake watcher, like a panel, registers its host a second after it
# owns its name.
# Usage: wayland-tray.sh --list | wayland-tray.sh BIN_DIR [CASE...]   (lib.sh)
source "$(dirname "$0")/wayland-lib.sh"
HERE=$(cd "$(dirname "$0")" && pwd)

windows() { /usr/bin/python3 "$HERE/wayland_windows.py" "$@"; }
# The program answers on the accessibility bus, its main window shown or not.
windows_known() {
    local status=0
    windows hidden "$HORAVEX_PID" "Horavex - " || status=$?
    [ "$status" -ne 2 ]
}
# The item's bus name once the watcher has it.
item_name() { awk '$1 == "item" { print $2 }' "$WORK/watcher.log" | tail -n 1 | grep .; }
item_has_tooltip() {
    gdbus call --session --dest "$(item_name)" --object-path /StatusNotifierItem \
        --method org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierItem ToolTip \
        | grep -q Horavex
}
# A click on the newest item (one that has just gone with its connection takes none).
click_item() {
    gdbus call --session --dest "$(item_name)" --object-path /StatusNotifierItem \
        --method org.kde.StatusNotifierItem.Activate 0 0 >/dev/null
}
activate_item() {
    wait_for "the icon to take a click" 60 click_item \
        || fail "$what: the icon did not answer a click (Activate)"
}

# start_watcher [ANSWER_DELAY]
start_watcher() {
    /usr/bin/python3 "$HERE/fake_sni_watcher.py" "$WORK/watcher.log" 1 "${1:-0}" &
    WATCHER_PID=$!
    PIDS+=($WATCHER_PID)
}

# watcher_case DELAY: "before": the panel is up first; "slow": up first, and answers each
# question 3 s late (more than a short time-out); a number: it starts that many seconds after the
# program.
watcher_case() {
    local delay=$1 what
    start_session_bus
    start_weston
    start_accessibility
    what="watcher $delay s after the program"
    [ "$delay" = before ] && what="watcher before the program"
    [ "$delay" = slow ] && what="watcher before the program, answering 3 s late"
    if [ "$delay" = before ] || [ "$delay" = slow ]; then
        start_watcher "$([ "$delay" = slow ] && echo 3 || echo 0)"
        wait_for "the watcher's host" 60 grep -qx host "$WORK/watcher.log" || fail "no fake watcher"
        delay=before
    fi
    start_horavex
    if [ "$delay" != before ]; then
        if [ "$delay" -gt 0 ]; then
            # Without a tray the program opens its main window: it has started up trayless.
            wait_for "the main window without a tray" 60 \
                windows shown "$HORAVEX_PID" "Horavex - " \
                || { cat "$WORK/horavex.log" >&2; fail "$what: no main window without a tray"; }
            sleep "$delay" # the panel starts this much later (the scenario, not a wait)
        fi
        start_watcher
    fi
    wait_for "the icon at the watcher" 60 item_name \
        || { cat "$WORK/horavex.log" >&2; fail "$what: the icon never reached the watcher"; }
    # The newest item: the icon registers once more when the program takes the tray that has
    # just come (a new connection, a new name).
    wait_for "the item's tooltip" 60 item_has_tooltip || fail "$what: the item has no Horavex tooltip"
    wait_for "the safe-mode stamp" 60 has_value 'Software\Horavex\Logz' 'Log 0!' \
        || fail "$what: the program did not start"

    # The windows on the screen readers' bus (they answer there once they are built).
    wait_for "the windows on the accessibility bus" 60 windows_known \
        || fail "$what: the program is not on the accessibility bus"
    if [ "$delay" = before ]; then
        # With the tray there from the start, the window waits for a click.
        windows hidden "$HORAVEX_PID" "Horavex - " || fail "$what: the main window opened"
    fi
    if windows hidden "$HORAVEX_PID" "Horavex - "; then
        activate_item
        wait_for "the main window" 60 windows shown "$HORAVEX_PID" "Horavex - " \
            || fail "$what: a click on the icon did not show the main window"
    fi
    # Closed by the program (Exit, then Reduce): hidden in the tray, not minimised.
    windows reduce "$HORAVEX_PID" || fail "$what: could not close the main window"
    wait_for "the main window to hide" 60 windows hidden "$HORAVEX_PID" "Horavex - " \
        || fail "$what: closing the main window did not hide it"
    activate_item
    wait_for "the main window" 60 windows shown "$HORAVEX_PID" "Horavex - " \
        || fail "$what: a click on the icon did not show the main window again"

    kill -TERM "$HORAVEX_PID"
    wait_exit "$HORAVEX_PID" 60 || fail "$what: SIGTERM did not end the program"
    has_value 'Software\Horavex\Logz' 'Log 0+' || fail "$what: no logout recorded"
    kill "$WATCHER_PID"
    wait "$WATCHER_PID" 2>/dev/null || true
    if [ -s "$WORK/horavex.log" ]; then
        cat "$WORK/horavex.log" >&2
        fail "$what: the program wrote to its output"
    fi
    echo "ok: $what"
}

add_case watcher_before watcher_case before
add_case watcher_slow watcher_case slow
add_case watcher_after_0s watcher_case 0
add_case watcher_after_2s watcher_case 2
add_case watcher_after_5s watcher_case 5
run_cases "$@"
