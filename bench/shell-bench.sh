#!/usr/bin/env bash
# What Horavex's tray icon costs GNOME Shell: the shell (headless, Wayland, with the AppIndicator
# extension, started by gnome-session on private buses) while one program sits in its tray for
# SECONDS, its CPU time in clock ticks (utime + stime of /proc/PID/stat, all its threads):
#   idle              no item at all: the shell's own share
#   floor_names       bench/animated-item.py: 8 frames, a new one every 200 ms, by name
#                     (IconName in its IconThemePath)
#   floor_pixels      the same frames as pixels (IconPixmap, 16, 22 and 32 px)
#   horavex_animated  Horavex hidden in the tray, 999 sessions in its log, AnimateSysTray on
#   horavex_still     the same with AnimateSysTray off
# The programs run one after another, ROUNDS times in turn (interleaved), each from the same
# store; the table has the medians, each program's own CPU beside the shell's, and the ratios of
# the shell's ticks to its idle ticks and to the floors'.
# Usage: bench/shell-bench.sh [BIN_DIR] [ROUNDS] [SECONDS]   (3 rounds of 30 seconds unless told)
set -euo pipefail
BIN=$(cd "${1:-build/bin}" && pwd)
ROUNDS=${2:-3}
HOLD=${3:-30}
HERE=$(cd "$(dirname "$0")" && pwd)
source "$HERE/../tests/e2e/desktop-lib.sh"
e2e_setup "$BIN"
desktop_home
TICKS=$(getconf CLK_TCK)

# Two stores of 999 sessions of earlier boots with known ends: the animation on and off.
STORE_DIR=$(dirname "$DB")
for animate in 0 1; do
    seed_sessions 999
    printf 'Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\Software\\Horavex]\n"AnimateSysTray"=dword:0000000%d\n' \
        "$animate" >"$WORK/animate.reg"
    reg import "$WORK/animate.reg" >/dev/null
    rm -rf "$WORK/store-$animate"
    cp -a "$STORE_DIR" "$WORK/store-$animate"
done

desktop start_system_bus
desktop start_session_bus
desktop start_gnome wayland "$(appindicator_uuid)"
wait_for "the extension's tray" 60 sni hosted || fail "the AppIndicator extension's tray did not come up"
SHELL_PID=$(desktop_process gnome-shell) || fail "no gnome-shell process"
echo "GNOME Shell $(gnome-shell --version | awk '{ print $3 }') (process $SHELL_PID), $ROUNDS rounds of ${HOLD}s" >&2

# CPU ticks of a process so far (all its threads), and of a process with its children.
ticks() { awk '{ sub(/^.*\) /, ""); print $12 + $13 }' "/proc/$1/stat"; }
tree_ticks() {
    local p sum=0
    for p in "$@"; do
        [ -r "/proc/$p/stat" ] && sum=$((sum + $(ticks "$p")))
    done
    echo "$sum"
}

# no_items: the watcher has no item left (the last run's has gone).
no_items() {
    [ "$(gdbus call --session --dest org.kde.StatusNotifierWatcher --object-path /StatusNotifierWatcher \
        --method org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierWatcher \
        RegisteredStatusNotifierItems)" = "(<@as []>,)" ]
}

# measure NAME [STORE] [COMMAND...]: runs COMMAND (none: nothing) until its item is in the
# tray, lets it settle for 2 s, then counts the shell's ticks and its own over HOLD seconds;
# appends "shell_ticks program_ticks" to NAME.txt.
measure() {
    local name=$1 store=$2 pid='' children s0 s1 p0=0 p1=0
    shift 2
    wait_for "the tray to be empty" 60 no_items || fail "$name: an item stayed in the tray"
    if [ -n "$store" ]; then
        rm -rf "$STORE_DIR"
        cp -a "$WORK/store-$store" "$STORE_DIR"
    fi
    if [ $# -gt 0 ]; then
        (cd "$WORK/cwd" && exec "$@") >"$WORK/$name.log" 2>&1 &
        pid=$!
        PIDS+=($pid)
        HORAVEX_PID=$pid wait_for "$name's item in the tray" 60 program_item \
            || fail "$name: no item in the tray"
    fi
    sleep 2 # the item's first pictures and menu are read: the steady state is what counts
    children=$([ -z "$pid" ] || pgrep -P "$pid" || true)
    s0=$(ticks "$SHELL_PID")
    [ -z "$pid" ] || p0=$(tree_ticks "$pid" $children)
    sleep "$HOLD"
    s1=$(ticks "$SHELL_PID")
    [ -z "$pid" ] || p1=$(tree_ticks "$pid" $children)
    if [ -n "$pid" ]; then
        kill -TERM "$pid"
        wait "$pid" 2>/dev/null || true
    fi
    echo "$((s1 - s0)) $((p1 - p0))" >>"$WORK/$name.txt"
}

NAMES=(idle floor_names floor_pixels horavex_animated horavex_still)
for round in $(seq 1 "$ROUNDS"); do
    measure idle ""
    measure floor_names "" /usr/bin/python3 "$HERE/animated-item.py" names
    measure floor_pixels "" /usr/bin/python3 "$HERE/animated-item.py" pixels
    measure horavex_animated 1 "$BIN/horavex"
    measure horavex_still 0 "$BIN/horavex"
    echo "round $round of $ROUNDS done" >&2
done

median() { awk -v c="$2" '{ print $c }' "$WORK/$1.txt" | sort -n | awk '{ v[NR] = $1 }
    END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2fx", a / b; else printf "-" }'; }

printf '%-18s %12s %12s %10s %10s %10s %14s\n' '' 'shell ticks' 'shell CPU %' '/ idle' '/ names' '/ pixels' 'program ticks'
for name in "${NAMES[@]}"; do
    shell=$(median "$name" 1)
    printf '%-18s %12s %12.2f %10s %10s %10s %14s\n' "$name" "$shell" \
        "$(awk -v t="$shell" -v h="$HOLD" -v hz="$TICKS" 'BEGIN { print 100 * t / hz / h }')" \
        "$(ratio "$shell" "$(median idle 1)")" "$(ratio "$shell" "$(median floor_names 1)")" \
        "$(ratio "$shell" "$(median floor_pixels 1)")" "$(median "$name" 2)"
done
echo "(medians of $ROUNDS interleaved rounds of ${HOLD}s; $TICKS ticks a second; every run: ${NAMES[*]})"
for name in "${NAMES[@]}"; do
    echo "  $name: shell ticks $(awk '{ printf "%s ", $1 }' "$WORK/$name.txt")"
done
