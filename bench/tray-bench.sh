#!/usr/bin/env bash
# Horavex against a minimal Qt tray program (the floor), side by side under Xvfb with a tray
# host, Horavex holding a full log of 999 sessions. The programs run interleaved, RUNS times
# each; each figure is printed as the median with its spread over the runs (lowest..highest),
# beside the floor's and with Horavex's ratio to it:
#   start     time from process start to the icon in the tray
#   PSS       proportional set size summed over the processes (/proc/PID/smaps_rollup), taken at
#             the end of the hold; it moves with whatever else maps the same libraries
#   resident  the physical pages the processes map, each counted once however many of them
#             map it (bench/resident_pages.py reads /proc/PID/pagemap: root only); unlike PSS
#             it does not depend on the other programs of the machine
#   peak RSS  the largest process's peak resident size (/usr/bin/time)
#   CPU/min   CPU time per minute hidden in the tray (all threads, from the scheduler's
#             nanosecond counts, measured from one second after the icon showed to the end)
#   exit      time from SIGTERM to the end of the process (Horavex writes its log back)
#   recorder  Horavex's recorder alone (the process without windows): its peak RSS (VmHWM) and
#             its CPU time per minute over the same span
# For Horavex, every figure but the recorder's counts the program as a whole (the recorder
# and its window process). Horavex runs twice per round: with the tray animation on and off.
#
# --machine: the windows on the machine's log, as with the system service: a private system bus
# with logind and polkit stand-ins and horavexd holding the 999 sessions (the set-up of
# tests/e2e/machine-lib.sh); `horavex` then records nothing and becomes the window process. The
# service's own PSS and CPU per minute are measured over the same hold.
# Usage: bench/tray-bench.sh [--machine] [BIN_DIR] [RUNS] [SECONDS]   (5 runs of 20 s unless told)
set -euo pipefail
MODE=user
if [ "${1:-}" = --machine ]; then
    MODE=machine
    shift
fi
BIN=$(cd "${1:-build/bin}" && pwd)
RUNS=${2:-5}
HOLD=${3:-20}
BENCH_DIR=$(cd "$(dirname "$0")" && pwd)
source "$BENCH_DIR/../tests/e2e/lib.sh"
e2e_setup "$BIN"
[ "$(id -u)" = 0 ] || fail "the resident pages are read from /proc/PID/pagemap: run as root"
start_display

# The tray host's panel, which holds the embedded icons as its children.
PANEL=$(xdotool search --classname '^panel$' | head -1)
icons() { xwininfo -children -id "$PANEL" 2>/dev/null | grep -c '^ *0x' || true; }

# A full log: 999 sessions of earlier boots with known ends.
log_sessions() {
    echo '[HKEY_LOCAL_MACHINE\Software\Horavex\Logz]'
    perl -e 'for my $n (0 .. 998) {
        my $login = 40998.25 - $n;
        my $hex = sub { join ",", map { sprintf "%02x", $_ } unpack "C8", pack "d<", $_[0] };
        printf "\"Log %d\"=hex:%s\n\"Log %d user\"=\"seed%d\"\n\"Log %d+\"=hex:%s\n",
            $n, $hex->($login), $n, $n, $n, $hex->($login + 0.3);
    }'
}
# The user's store, with the animation on ($1 = 1) or off, and per user the log; one store of
# each, copied in before every run so that every run starts from the same store.
seed() {
    echo 'Windows Registry Editor Version 5.00'
    echo
    echo '[HKEY_LOCAL_MACHINE\Software\Horavex]'
    echo "\"AnimateSysTray\"=dword:0000000$1"
    if [ "$MODE" = user ]; then
        echo '"MaxLogSize"=dword:000003e7'
        echo
        log_sessions
    fi
}
STORE_DIR=$(dirname "$DB")
for animate in 0 1; do
    rm -rf "$STORE_DIR"
    mkdir -p "$STORE_DIR"
    seed "$animate" >"$WORK/seed.reg"
    reg import "$WORK/seed.reg"
    cp -a "$STORE_DIR" "$WORK/store-$animate"
done

SERVICE_PID=
if [ "$MODE" = machine ]; then
    source "$BENCH_DIR/../tests/e2e/machine-lib.sh"
    trap 'cleanup; [ -z "$MACHINE" ] || rm -rf "$MACHINE"' EXIT
    start_machine
    {
        echo 'Windows Registry Editor Version 5.00'
        echo
        echo '[HKEY_LOCAL_MACHINE\Software\Horavex]'
        echo '"MaxLogSize"=dword:000003e7'
        echo
        log_sessions
    } >"$WORK/machine.reg"
    seed_machine "$WORK/machine.reg"
    start_service
    export DBUS_SYSTEM_BUS_ADDRESS=$SYSTEM_BUS HORAVEX_SERVICE_FILES=$SERVICE_FILES
fi

# On-CPU nanoseconds of every thread of the processes so far.
cpu_ns() {
    local pid
    for pid in "$@"; do cat /proc/"$pid"/task/*/schedstat 2>/dev/null || true; done \
        | awk '{ s += $1 } END { print s + 0 }'
}
pss_kb() {
    local pid
    for pid in "$@"; do cat /proc/"$pid"/smaps_rollup; done | awk '/^Pss:/ { s += $2 } END { print s + 0 }'
}
now_ns() { date +%s%N; }

# measure NAME STORE COMMAND...: appends one line of figures to NAME.txt (see COLUMNS).
COLUMNS_ARE='start_us peak_rss_kB cpu_ns exit_us recorder_hwm_kB recorder_cpu_ns pss_kB resident_kB service_pss_kB service_cpu_ns'
measure() {
    local name=$1 store=$2
    shift 2
    if [ -n "$store" ]; then
        rm -rf "$STORE_DIR"
        cp -a "$WORK/store-$store" "$STORE_DIR"
    fi
    local base t0 t1 pid child windows c0 c1 r0 r1 s0=0 s1=0 e0 e1 hwm pss resident service_pss=0
    base=$(icons)
    t0=$(now_ns)
    (cd "$WORK/cwd" && exec /usr/bin/time -f '%M' -o "$WORK/$name.rss" "$@") >/dev/null 2>&1 &
    pid=$!
    until [ "$(icons)" -gt "$base" ]; do sleep 0.002; done
    t1=$(now_ns)
    child=$(pgrep -P "$pid" | head -1)
    # Horavex's windows are a process of their own under the recorder (on the machine's log,
    # `horavex` has become the window process itself).
    windows=$(pgrep -P "$child" | head -1 || true)
    local all=("$child" ${windows:+"$windows"})
    sleep 1
    c0=$(cpu_ns "${all[@]}")
    r0=$(cpu_ns "$child")
    [ -z "$SERVICE_PID" ] || s0=$(cpu_ns "$SERVICE_PID")
    sleep "$HOLD"
    c1=$(cpu_ns "${all[@]}")
    r1=$(cpu_ns "$child")
    [ -z "$SERVICE_PID" ] || s1=$(cpu_ns "$SERVICE_PID")
    hwm=$(awk '/^VmHWM:/ { print $2 }' /proc/"$child"/status)
    pss=$(pss_kb "${all[@]}")
    resident=$(/usr/bin/python3 "$BENCH_DIR/resident_pages.py" "${all[@]}")
    [ -z "$SERVICE_PID" ] || service_pss=$(pss_kb "$SERVICE_PID")
    e0=$(now_ns)
    kill -TERM "$child"
    wait "$pid" || true
    e1=$(now_ns)
    echo "$(((t1 - t0) / 1000)) $(tail -1 "$WORK/$name.rss") $((c1 - c0)) $(((e1 - e0) / 1000))" \
        "$hwm $((r1 - r0)) $pss $resident $service_pss $((s1 - s0))" >>"$WORK/$name.txt"
}

for round in $(seq 1 "$RUNS"); do
    measure floor "" "$BIN/minimal_tray"
    measure horavex_animated 1 "$BIN/horavex"
    measure horavex_still 0 "$BIN/horavex"
    echo "round $round of $RUNS done" >&2
done

# stats NAME COLUMN SCALE: "median lowest highest" of one column (numbered as in COLUMNS_ARE),
# each multiplied by SCALE.
stats() {
    awk -v c="$2" '{ print $c }' "$WORK/$1.txt" | sort -g | awk -v k="$3" '{ v[NR] = $1 * k }
        END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
              printf "%.6g %.6g %.6g\n", m, v[1], v[NR] }'
}
# cell NAME COLUMN SCALE FORMAT: the median and its spread, "12.3 (11.9..13.0)".
cell() {
    local m lo hi
    read -r m lo hi < <(stats "$1" "$2" "$3")
    printf "$4 ($4..$4)" "$m" "$lo" "$hi"
}
ratio() {
    local a b
    a=$(stats "$1" "$3" 1 | cut -d' ' -f1)
    b=$(stats "$2" "$3" 1 | cut -d' ' -f1)
    awk -v a="$a" -v b="$b" 'BEGIN { if (b > 0) printf "%.2fx", a / b; else printf "-" }'
}

PER_MIN=$(awk -v h="$HOLD" 'BEGIN { print 60 / h / 1e9 }')
# figure LABEL COLUMN SCALE FORMAT [floor]: one row of the table.
figure() {
    local label=$1 column=$2 scale=$3 format=$4 floor
    floor=$(cell floor "$column" "$scale" "$format")
    printf '%-26s %-24s %-24s %-7s %-24s %-7s\n' "$label" "$floor" \
        "$(cell horavex_animated "$column" "$scale" "$format")" "$(ratio horavex_animated floor "$column")" \
        "$(cell horavex_still "$column" "$scale" "$format")" "$(ratio horavex_still floor "$column")"
}
echo "Horavex $([ "$MODE" = machine ] && echo 'on the machine'"'"'s log (horavexd)' || echo 'per user') against the floor: medians (lowest..highest)"
printf '%-26s %-24s %-24s %-7s %-24s %-7s\n' figure floor animated ratio still ratio
figure 'start to the tray (ms)' 1 0.001 '%.1f'
figure 'PSS, summed (MB)' 7 0.001 '%.1f'
figure 'resident, counted once (MB)' 8 0.001 '%.1f'
figure 'largest peak RSS (MB)' 2 0.001 '%.1f'
figure 'CPU per minute (s)' 3 "$PER_MIN" '%.3f'
figure 'SIGTERM to the end (ms)' 4 0.001 '%.1f'
if [ "$MODE" = user ]; then
    for name in horavex_animated horavex_still; do
        printf 'recorder %-16s peak RSS %s MB   CPU/min %s s\n' "${name#horavex_}" \
            "$(cell "$name" 5 0.001 '%.1f')" "$(cell "$name" 6 "$PER_MIN" '%.4f')"
    done
else
    for name in horavex_animated horavex_still; do
        printf 'service while %-11s PSS %s MB   CPU/min %s s\n' "${name#horavex_}" \
            "$(cell "$name" 9 0.001 '%.2f')" "$(cell "$name" 10 "$PER_MIN" '%.4f')"
    done
fi
echo "($RUNS runs of ${HOLD}s each, interleaved)"
