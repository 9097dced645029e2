#!/usr/bin/env bash
# Horavex against a minimal Qt tray program (the floor), side by side under Xvfb with a tray
# host, Horavex holding a full log of 999 sessions. The programs run interleaved, RUNS times
# each, and the medians are printed with Horavex's ratios to the floor:
#   start   time from process start to the icon in the tray
#   rss     peak resident memory (/usr/bin/time)
#   cpu/min CPU time per minute hidden in the tray (all threads, from the scheduler's
#           nanosecond counts, measured from one second after the icon showed to the end)
#   exit    time from SIGTERM to the end of the process (Horavex writes its log back)
#   recorder Horavex's recorder alone (the process without windows): its peak RSS (VmHWM) and
#           its CPU time per minute over the same span
# For Horavex, start, rss, cpu/min and exit are those of the program as a whole (the recorder
# and its window process).
# Horavex runs twice per round: with the tray animation on and with it off.
# Usage: bench/tray-bench.sh [BIN_DIR] [RUNS] [SECONDS]   (5 runs of 20 seconds unless told)
set -euo pipefail
BIN=$(cd "${1:-build/bin}" && pwd)
RUNS=${2:-5}
HOLD=${3:-20}
source "$(dirname "$0")/../tests/e2e/lib.sh"
e2e_setup "$BIN"
start_display

# The tray host's panel, which holds the embedded icons as its children.
PANEL=$(xdotool search --classname '^panel$' | head -1)
icons() { xwininfo -children -id "$PANEL" 2>/dev/null | grep -c '^ *0x' || true; }

# A full log: 999 sessions of earlier boots with known ends; one store with the animation on,
# one with it off, copied in before every run so that every run starts from the same store.
seed() {
    echo 'Windows Registry Editor Version 5.00'
    echo
    echo '[HKEY_LOCAL_MACHINE\Software\Horavex]'
    echo '"MaxLogSize"=dword:000003e7'
    echo "\"AnimateSysTray\"=dword:0000000$1"
    echo
    echo '[HKEY_LOCAL_MACHINE\Software\Horavex\Logz]'
    perl -e 'for my $n (0 .. 998) {
        my $login = 40998.25 - $n;
        my $hex = sub { join ",", map { sprintf "%02x", $_ } unpack "C8", pack "d<", $_[0] };
        printf "\"Log %d\"=hex:%s\n\"Log %d user\"=\"seed%d\"\n\"Log %d+\"=hex:%s\n",
            $n, $hex->($login), $n, $n, $n, $hex->($login + 0.3);
    }'
}
STORE_DIR=$(dirname "$DB")
for animate in 0 1; do
    rm -rf "$STORE_DIR"
    mkdir -p "$STORE_DIR"
    seed "$animate" >"$WORK/seed.reg"
    reg import "$WORK/seed.reg"
    cp -a "$STORE_DIR" "$WORK/store-$animate"
done

# On-CPU nanoseconds of every thread of PID so far.
cpu_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ s += $1 } END { print s + 0 }'; }
now_ns() { date +%s%N; }

# measure NAME STORE COMMAND...: appends "start_us rss_kB cpu_ns exit_us recorder_rss_kB
# recorder_cpu_ns" to NAME.txt.
measure() {
    local name=$1 store=$2
    shift 2
    if [ -n "$store" ]; then
        rm -rf "$STORE_DIR"
        cp -a "$WORK/store-$store" "$STORE_DIR"
    fi
    local base t0 t1 pid child windows c0 c1 r0 r1 e0 e1 hwm
    base=$(icons)
    t0=$(now_ns)
    (cd "$WORK/cwd" && exec /usr/bin/time -f '%M' -o "$WORK/$name.rss" "$@") >/dev/null 2>&1 &
    pid=$!
    until [ "$(icons)" -gt "$base" ]; do sleep 0.002; done
    t1=$(now_ns)
    child=$(pgrep -P "$pid" | head -1)
    # Horavex's windows are a process of their own under the recorder.
    windows=$(pgrep -P "$child" | head -1 || true)
    sleep 1
    c0=$(cpu_ns "$child")
    r0=$c0
    [ -n "$windows" ] && c0=$((c0 + $(cpu_ns "$windows")))
    sleep "$HOLD"
    c1=$(cpu_ns "$child")
    r1=$c1
    [ -n "$windows" ] && c1=$((c1 + $(cpu_ns "$windows")))
    hwm=$(awk '/^VmHWM:/ { print $2 }' /proc/"$child"/status)
    e0=$(now_ns)
    kill -TERM "$child"
    wait "$pid" || true
    e1=$(now_ns)
    echo "$(((t1 - t0) / 1000)) $(tail -1 "$WORK/$name.rss") $((c1 - c0)) $(((e1 - e0) / 1000))" \
        "$hwm $((r1 - r0))" >>"$WORK/$name.txt"
}

for round in $(seq 1 "$RUNS"); do
    measure floor "" "$BIN/minimal_tray"
    measure horavex_animated 1 "$BIN/horavex"
    measure horavex_still 0 "$BIN/horavex"
    echo "round $round of $RUNS done" >&2
done

# median NAME COLUMN: the median of one column (1 start µs, 2 rss kB, 3 cpu ns, 4 exit µs,
# 5 the recorder's peak RSS kB, 6 its cpu ns).
median() { awk -v c="$2" '{ print $c }' "$WORK/$1.txt" | sort -n | awk '{ v[NR] = $1 }
    END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

printf '%-18s %12s %12s %14s %10s\n' '' 'start (ms)' 'peak RSS (kB)' 'CPU/min (s)' 'exit (ms)'
for name in floor horavex_animated horavex_still; do
    printf '%-18s %12.1f %12d %14.4f %10.1f\n' "$name" \
        "$(awk -v v="$(median "$name" 1)" 'BEGIN { print v / 1000 }')" "$(median "$name" 2)" \
        "$(awk -v v="$(median "$name" 3)" -v h="$HOLD" 'BEGIN { print v / 1e9 * 60 / h }')" \
        "$(awk -v v="$(median "$name" 4)" 'BEGIN { print v / 1000 }')"
done
for name in horavex_animated horavex_still; do
    printf 'ratio %-12s start %.2fx   peak RSS %.2fx\n' "$name" \
        "$(awk -v a="$(median "$name" 1)" -v b="$(median floor 1)" 'BEGIN { print a / b }')" \
        "$(awk -v a="$(median "$name" 2)" -v b="$(median floor 2)" 'BEGIN { print a / b }')"
done
for name in horavex_animated horavex_still; do
    printf 'recorder %-12s peak RSS %d kB   CPU/min %.4f s\n' "$name" "$(median "$name" 5)" \
        "$(awk -v v="$(median "$name" 6)" -v h="$HOLD" 'BEGIN { print v / 1e9 * 60 / h }')"
done
echo "($RUNS runs of ${HOLD}s each, interleaved; medians)"
