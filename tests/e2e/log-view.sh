#!/usr/bin/env bash
# The log view under a real window manager, driven by real X presses: a right press on another
# entry while the details popup is up refills and moves the same popup (the window manager
# activates the main window before the press arrives).
# Usage: log-view.sh --list | log-view.sh [--shots DIR] BIN_DIR [CASE...]   (lib.sh)
source "$(dirname "$0")/lib.sh"

case_popup_refill() {
    start_display
    openbox >"$WORK/openbox.log" 2>&1 &
    PIDS+=($!)
    wait_for_wm

    mkdir -p "$(dirname "$DB")"
    reg import - <<REG
Windows Registry Editor Version 5.00

[HKEY_LOCAL_MACHINE\\Software\\Horavex]
"ShowLog"=dword:00000001

$(sample_log)
REG
    start_horavex
    show_main_window
    wait_for "the main window framed" 60 framed "$main" || fail "the window manager did not frame the main window"

    # The popup: the program's window 72 pixels high; prints "id x y", its place from the main
    # window's client area (the main window may still be moved into place by its frame meanwhile:
    # the popup goes with it).
    popup() {
        local w main_x main_y
        eval "$(xdotool getwindowgeometry --shell "$main")"
        main_x=$X main_y=$Y
        for w in $(program_windows "$HORAVEX_PID"); do
            eval "$(xdotool getwindowgeometry --shell "$w")"
            if [ "$HEIGHT" = 72 ]; then
                echo "$w $((X - main_x)) $((Y - main_y))"
                return 0
            fi
        done
        return 1
    }
    # Grid rows in the main window's client area: the menu bar, the group box at 61, the grid at 18
    # with its frame, the header row; 16 pixels a row.
    eval "$(xdotool getwindowgeometry --shell "$main")"
    menu=$((HEIGHT - 306))
    row_y() { echo $((menu + 61 + 18 + 2 + 17 + 16 * ($1 - 1) + 8)); }

    # The popup opens below the press: the second press goes to the row above.
    xdotool mousemove --window "$main" 60 "$(row_y 3)" click 3
    wait_for "the details popup" 60 popup || fail "a right press on an entry showed no popup"
    read -r first first_x first_y <<<"$(popup)"
    xdotool mousemove --window "$main" 60 "$(row_y 2)" click 3
    # The same popup, one row higher. Every popup seen on the way is kept: a failure tells what
    # came and went.
    echo "$first $first_x $first_y" >"$WORK/seen"
    moved() {
        local now w x y
        now=$(popup) || { echo "none" >>"$WORK/seen"; return 1; }
        read -r w x y <<<"$now"
        echo "$w $x $y" >>"$WORK/seen"
        [ "$w" = "$first" ] && [ "$x" = "$first_x" ] && [ $((first_y - y)) = 16 ]
    }
    if ! wait_for "the popup to move up a row" 60 moved; then
        echo "popups seen (window, place from the main window), the first press's first:" >&2
        uniq -c "$WORK/seen" >&2
        read -r second second_x second_y < <(grep -v '^none$' "$WORK/seen" | sed -n '2,$p' | tail -n 1)
        [ -n "${second:-}" ] || fail "a right press on another entry while the popup was up closed it"
        [ "$second" = "$first" ] || fail "the second press made a new popup instead of refilling it"
        fail "the popup did not move with the press ($first_x,$first_y -> $second_x,$second_y)"
    fi
    [ -n "${SHOTS:-}" ] && import -window root "$SHOTS/e2e-log-popup.png"
    echo "ok: right press on another entry refills the popup"

    kill -TERM "$HORAVEX_PID"
    wait_exit "$HORAVEX_PID" 60 || fail "SIGTERM did not end the program"
}

add_case popup_refill
run_cases "$@"
