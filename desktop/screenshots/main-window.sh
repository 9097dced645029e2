#!/usr/bin/env bash
# Takes main-window.png, the AppStream metainfo's screenshot: the real program under Xvfb with a
# tray host (the end-to-end checks' set-up), a week of sessions in its log, the main window
# opened from the tray icon.
# Usage: desktop/screenshots/main-window.sh BIN_DIR [OUT.png]
here=$(cd "$(dirname "$0")" && pwd)
out=$(realpath "${2:-$here/main-window.png}")
source "$here/../../tests/e2e/lib.sh"

start_display
# Days since 1899-12-30 for a local date and time.
days() { perl -MPOSIX -e 'my ($y, $m, $d, $h, $mi) = @ARGV;
    printf "%.10f", (POSIX::mktime(0, $mi, $h, $d, $m - 1, $y - 1900) - POSIX::mktime(0, 0, 0, 30, 11, -1)) / 86400' "$@"; }
{
    echo 'Windows Registry Editor Version 5.00'
    echo
    echo '[HKEY_LOCAL_MACHINE\Software\Horavex]'
    echo '"ShowLog"=dword:00000001'
    echo
    echo '[HKEY_LOCAL_MACHINE\Software\Horavex\Logz]'
    slot=0
    # login day, login, logout, end (+ logout, ! crash), user
    while read -r day login logout end user; do
        echo "\"Log $slot\"=hex:$(as_hex "$(days 2026 12 "$day" ${login/:/ })")"
        echo "\"Log $slot user\"=\"$user\""
        echo "\"Log $slot$end\"=hex:$(as_hex "$(days 2026 12 "$day" ${logout/:/ })")"
        slot=$((slot + 1))
    done <<'LOG'
11 08:52 18:07 + ann
10 09:14 17:31 + ann
9 21:40 23:55 ! bob
9 08:47 12:02 + ann
8 09:03 17:58 + ann
7 19:20 22:45 + bob
LOG
} >"$WORK/week.reg"
mkdir -p "$(dirname "$DB")"
reg import "$WORK/week.reg"
start_horavex
show_main_window
# show_main_window waited for the title the first refresh writes; a moment more for the paint.
sleep 1
import -window "$main" "$out"
echo "wrote $out"
