#!/usr/bin/env bash
# Process start to exit of `--list --format json` on a log of 999 sessions (the largest
# MaxLogSize), measured with hyperfine. Goal: at most 10 ms.
# Usage: bench/report-bench.sh [BIN_DIR] [PROGRAM]
#   PROGRAM defaults to BIN_DIR/horavex.
set -euo pipefail
BIN=$(cd "${1:-build/bin}" && pwd)
PROGRAM=${2:-$BIN/horavex}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

# 999 sessions, one a day, each with an end; every fifth a crash, every seventh without an end.
python3 - >"$WORK/seed.reg" <<'PY'
import struct
def hexd(value):
    return ",".join("%02x" % b for b in struct.pack("<d", value))
print('Windows Registry Editor Version 5.00\n\n[HKLM\\Software\\Horavex]\n"MaxLogSize"=dword:000003e7\n')
print('[HKLM\\Software\\Horavex\\Logz]')
for n in range(999):
    login = 46000.0 - n + 8 / 24
    print('"Log %d"=hex:%s' % (n, hexd(login)))
    print('"Log %d user"="user%d"' % (n, n % 3))
    if n % 7:
        print('"Log %d%s"=hex:%s' % (n, "!" if n % 5 == 0 else "+", hexd(login + 0.4)))
PY
"$BIN/horavex-reg" --db "$WORK/store.db" import "$WORK/seed.reg"
rows=$("$PROGRAM" --list --format json --db "$WORK/store.db" | python3 -c 'import json,sys; print(len(json.load(sys.stdin)))')
[ "$rows" = 999 ] || { echo "expected 999 sessions, got $rows" >&2; exit 1; }

hyperfine --warmup 5 --runs 50 --export-json "$WORK/result.json" \
    "$PROGRAM --list --format json --db $WORK/store.db"
python3 - "$WORK/result.json" <<'PY'
import json, sys
r = json.load(open(sys.argv[1]))["results"][0]
mean, high = r["mean"] * 1000, max(r["times"]) * 1000
print("mean %.1f ms, slowest %.1f ms (goal: at most 10 ms)" % (mean, high))
sys.exit(0 if mean <= 10 else 1)
PY
