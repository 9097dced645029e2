#!/usr/bin/env bash
# The import's reading of a 200-boot journal against `journalctl --list-boots` on the same
# files, both from process start to exit with hyperfine. Goal: no slower than journalctl.
# The journal is written by systemd-journal-remote: 200 boots of 100 entries each, a login and
# a shutdown in each.
# Usage: bench/import-bench.sh [BIN_DIR]
# Measures BIN_DIR/import_run (the report library alone: the goal's subject) and, for
# comparison, BIN_DIR/horavex (the command-line program as users run it: no GUI library either,
# but its own start-up, the command line and the store's lock checks).
set -euo pipefail
BIN=$(cd "${1:-build/bin}" && pwd)
PROGRAM=$BIN/horavex
IMPORT=$BIN/import_run
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

python3 - >"$WORK/boots.export" <<'PY'
start = 1_700_000_000_000_000
for boot in range(200):
    boot_id = "%032x" % (0xB007 * 1_000_003 + boot)
    at = start + boot * 86_400_000_000
    for n in range(100):
        mono = 2_000_000 + n * 30_000_000
        fields = "MESSAGE=entry %d\n" % n
        if n == 10:
            fields = ("MESSAGE_ID=8d45620c1a4348dbb17410da57c60c66\nUSER_ID=user%d\n"
                      "MESSAGE=New session of user%d.\n" % (boot % 3, boot % 3))
        elif n == 99:
            fields = "MESSAGE_ID=98268866d1d54a499c4e98921d93bc40\nMESSAGE=Shutting down.\n"
        print("__REALTIME_TIMESTAMP=%d\n__MONOTONIC_TIMESTAMP=%d\n_BOOT_ID=%s\n%s"
              % (at + mono, mono, boot_id, fields))
PY
mkdir "$WORK/journal"
/usr/lib/systemd/systemd-journal-remote --output="$WORK/journal/remote.journal" \
    "$WORK/boots.export" 2>/dev/null
boots=$(journalctl --no-pager -D "$WORK/journal" --list-boots | tail -n +2 | wc -l)
[ "$boots" = 200 ] || { echo "journalctl sees $boots boots, expected 200" >&2; exit 1; }
"$IMPORT" "$WORK/journal" "$WORK/none.db" | grep -q '^Would add 200 sessions' ||
    { echo "the import does not see 200 boots" >&2; exit 1; }

hyperfine -N --warmup 5 --runs 50 --export-json "$WORK/result.json" \
    -n journalctl "journalctl --no-pager -D $WORK/journal --list-boots" \
    -n import "$IMPORT $WORK/journal $WORK/none.db" \
    -n horavex \
    "$PROGRAM --import-history --dry-run --journal-dir $WORK/journal --db $WORK/none.db"
python3 - "$WORK/result.json" <<'PY'
import json, sys
r = {x["command"]: x["mean"] * 1000 for x in json.load(open(sys.argv[1]))["results"]}
ratio = r["import"] / r["journalctl"]
print("journalctl %.1f ms, import %.1f ms (%.2f times journalctl's; goal: at most 1), "
      "horavex %.1f ms" % (r["journalctl"], r["import"], ratio, r["horavex"]))
sys.exit(0 if ratio <= 1.0 else 1)
PY
