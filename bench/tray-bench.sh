#!/usr/bin/env bash
# Horavex against a minimal Qt tray program, side by side, under Xvfb with a tray host:
# time from process start to the icon in the tray, peak RSS, and CPU time over a while hidden
# in the tray (with and without the animation).
# Usage: bench/tray-bench.sh [BIN_DIR] [SECONDS]
set -euo pipefail
BIN=$(cd "${1:-build/bin}" && pwd)
HOLD=${2:-60}
source "$(dirname "$0")/../tests/e2e/lib.sh" "$BIN"
start_display

# The tray host's panel, which holds the embedded icons as its children.
PANEL=$(xdotool search --classname '^panel$' | head -1)
icons() { xwininfo -children -id "$PANEL" 2>/dev/null | grep -c '^ *0x' || true; }

# measure NAME COMMAND...: prints start-to-icon ms, peak RSS kB and CPU seconds over HOLD.
measure() {
    local name=$1
    shift
    local base
    base=$(icons)
    local t0
    t0=$(date +%s%N)
    (cd "$WORK/cwd" && exec /usr/bin/time -f '%M' -o "$WORK/$name.rss" "$@") >/dev/null 2>&1 &
    local pid=$!
    until [ "$(icons)" -gt "$base" ]; do sleep 0.005; done
    local t1
    t1=$(date +%s%N)
    sleep "$HOLD"
    local child
    child=$(pgrep -P "$pid" | head -1)
    local ticks
    ticks=$(awk '{print $14 + $15}' "/proc/$child/stat")
    kill -TERM "$child"
    wait "$pid" || true
    printf '%-22s start-to-tray %6.1f ms   peak RSS %7d kB   CPU over %ss %6.3f s\n' \
        "$name" "$(awk -v a="$t0" -v b="$t1" 'BEGIN { print (b - a) / 1e6 }')" "$(tail -1 "$WORK/$name.rss")" "$HOLD" \
        "$(awk -v t="$ticks" -v hz="$(getconf CLK_TCK)" 'BEGIN { print t / hz }')"
}

measure minimal_tray "$BIN/minimal_tray"
measure horavex_animated "$BIN/horavex"
reg import - <<'REG'
Windows Registry Editor Version 5.00

[HKEY_LOCAL_MACHINE\Software\Horavex]
"AnimateSysTray"=dword:00000000
REG
measure horavex_still "$BIN/horavex"
