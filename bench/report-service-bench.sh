#!/usr/bin/env bash
# Process start to exit of `horavex --list --format json` reading a log of 999 sessions (the
# largest MaxLogSize) through the machine's log service, with every boot's two logins (GetLog
# carries them), measured with hyperfine; and the text list, which passes the logins over. horavexd runs on a private bus that stands in for the system bus.
# Goal: at most 10 ms.
# Usage: bench/report-service-bench.sh [BIN_DIR]
#   BIN_DIR holds horavex, horavexd and horavex-reg (default build/bin).
set -euo pipefail
BIN=$(cd "${1:-build/bin}" && pwd)
WORK=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$WORK"
}
trap cleanup EXIT

# 999 sessions, one a day, each with its boot id and two logins; every fifth a crash, every
# seventh without an end.
python3 - >"$WORK/seed.reg" <<'PY'
import struct
def hexd(value):
    return ",".join("%02x" % b for b in struct.pack("<d", value))
print('Windows Registry Editor Version 5.00\n\n[HKLM\\Software\\Horavex]\n"MaxLogSize"=dword:000003e7\n')
print('[HKLM\\Software\\Horavex\\Logz]')
for n in range(999):
    login = 46000.0 - n + 8 / 24
    start_us = int((login - 25569) * 86400e6)
    print('"Log %d"=hex:%s' % (n, hexd(login)))
    print('"Log %d user"="user%d"' % (n, n % 3))
    print('"Log %d boot"="%08x-0000-4000-8000-%012x"' % (n, n, n))
    for k in (1, 2):
        print('"Log %d login %d"="%d\t%d\tuser%d\t%d\t%d\ttty%d\tseat0\t"'
              % (n, k, n * 10 + k, 1000 + k, k, start_us + k * 60e6, start_us + k * 3600e6, k))
    if n % 7:
        print('"Log %d%s"=hex:%s' % (n, "!" if n % 5 == 0 else "+", hexd(login + 0.4)))
PY
mkdir -m 700 "$WORK/state"
"$BIN/horavex-reg" --db "$WORK/state/registry.db" import "$WORK/seed.reg"

dbus-daemon --session --nofork --print-address=1 >"$WORK/address" 2>/dev/null &
pids+=($!)
until [ -s "$WORK/address" ]; do sleep 0.01; done
export DBUS_SYSTEM_BUS_ADDRESS=$(head -n 1 "$WORK/address")
STATE_DIRECTORY="$WORK/state" "$BIN/horavexd" 2>"$WORK/horavexd.log" &
pids+=($!)
for _ in $(seq 500); do
    dbus-send --system --print-reply --dest=org.freedesktop.DBus / \
        org.freedesktop.DBus.NameHasOwner string:org.horavex.Horavex1 2>/dev/null |
        grep -q true && break
    sleep 0.02
done

# No store of the user's own: whatever is listed came through the service.
export HOME="$WORK/home"
unset XDG_DATA_HOME
mkdir "$HOME"
"$BIN/horavex" --list --format json | python3 -c '
import json, sys
rows = json.load(sys.stdin)
logins = sum(len(r["logins"]) for r in rows)
assert len(rows) == 999 and logins >= 2 * 998, (len(rows), logins)
print("%d sessions, %d logins through the service" % (len(rows), logins))'

hyperfine --warmup 5 --runs 50 --export-json "$WORK/result.json" \
    "$BIN/horavex --list --format json" "$BIN/horavex --list"
python3 - "$WORK/result.json" <<'PY'
import json, sys
ok = True
for r in json.load(open(sys.argv[1]))["results"]:
    mean, high = r["mean"] * 1000, max(r["times"]) * 1000
    print("%s: mean %.1f ms, slowest %.1f ms (goal: at most 10 ms)" % (r["command"], mean, high))
    ok = ok and mean <= 10
sys.exit(0 if ok else 1)
PY
