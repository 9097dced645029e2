#!/bin/sh
# Drives the session report and the history import as a user would, and reads their output
# back with independent parsers (Python's csv and json). $1 runs the commands (the program),
# $2 is horavex-reg, which seeds the store.
set -u

program=${1:?usage: report-cli.sh PROGRAM HORAVEX-REG}
reg=${2:?usage: report-cli.sh PROGRAM HORAVEX-REG}
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT INT TERM
db="$work/store.db"
# A session across the change to summer time in New York (2026-03-08, 02:00 -> 03:00).
export TZ=America/New_York LC_ALL=C.UTF-8

. "$(dirname "$0")/../support/check.sh"

# Slot values as the program stores them: local date-times as little-endian doubles.
python3 - >"$work/seed.reg" <<'PY'
import datetime, struct
def at(*parts):
    return (datetime.datetime(*parts) - datetime.datetime(1899, 12, 30)).total_seconds() / 86400
def hexd(value):
    return ",".join("%02x" % b for b in struct.pack("<d", value))
slots = [
    (at(2026, 3, 8, 1, 30), 'ann', '+', at(2026, 3, 8, 4, 0)),
    (at(2026, 3, 7, 9, 0), 'bob', '!', at(2026, 3, 7, 17, 45, 12)),
    (at(2026, 3, 6, 8, 0), 'Zoë, "Z"', None, None),
]
print('Windows Registry Editor Version 5.00\n\n[HKLM\\Software\\Horavex\\Logz]')
for n, (login, user, kind, end) in enumerate(slots):
    print('"Log %d"=hex:%s' % (n, hexd(login)))
    print('"Log %d user"="%s"' % (n, user.replace('"', '\\"')))
    if kind:
        print('"Log %d%s"=hex:%s' % (n, kind, hexd(end)))
PY
expect 0 "$reg" --db "$db" import "$work/seed.reg"

# CSV: RFC 4180 read back by Python's csv module.
expect 0 "$program" --list --format csv --db "$db"
python3 - "$work/out" <<'PY' || fail "CSV read back"
import csv, sys
with open(sys.argv[1], newline="", encoding="utf-8") as f:
    rows = list(csv.DictReader(f))
want = [
    ["2026-03-08T01:30:00-05:00", "2026-03-08T04:00:00-04:00", "logout", "ann", "5400", "0"],
    ["2026-03-07T09:00:00-05:00", "2026-03-07T17:45:12-05:00", "crash", "bob", "31512", "1"],
    ["2026-03-06T08:00:00-05:00", "", "unknown", 'Zoë, "Z"', "", "2"],
]
got = [[r["login"], r["logout"], r["end"], r["user"], r["duration_seconds"], r["slot"]] for r in rows]
assert got == want, got
PY
grep -q "$(printf '\r$')" "$work/out" || fail "CSV lines end with CR LF"

# JSON: one array, read back by Python's json module.
expect 0 "$program" --list --format json --db "$db"
python3 - "$work/out" <<'PY' || fail "JSON read back"
import json, sys
rows = json.load(open(sys.argv[1], encoding="utf-8"))
assert [r["end"] for r in rows] == ["logout", "crash", "unknown"], rows
assert rows[0]["duration_seconds"] == 5400 and rows[0]["logout"] == "2026-03-08T04:00:00-04:00"
assert rows[2]["logout"] is None and rows[2]["duration_seconds"] is None
assert rows[2]["user"] == 'Zoë, "Z"' and rows[2]["slot"] == 2
PY

# Text: the grid's day, date and times.
expect 0 "$program" --list --db "$db"
grep -q '^Sunday    8 March 2026  01:30  04:00   1:30      logout   ann' "$work/out" ||
    fail "text table: $(cat "$work/out")"

# Statistics in the three formats.
expect 0 "$program" --stats --format json --db "$db"
python3 - "$work/out" <<'PY' || fail "stats JSON read back"
import json, sys
s = json.load(open(sys.argv[1], encoding="utf-8"))
assert s["total"] == "Total : 3 sessions (2 with known duration)", s
assert s["longest"] == "8 h 45 min 12 sec" and s["current_session"] == "not in the log", s
assert s["longest_session"]["logout"] == "2026-03-07T17:45:12-05:00", s
PY
expect 0 "$program" --stats --format csv --db "$db"
python3 -c 'import csv,sys; r=list(csv.reader(open(sys.argv[1],newline=""))); assert r[0]==["figure","value","session"] and len(r)==10, r' \
    "$work/out" || fail "stats CSV"
expect 0 "$program" --stats --db "$db"
grep -q '^ *Earliest login : 01:30  (8 March 2026)$' "$work/out" || fail "stats text: $(cat "$work/out")"

# A store that does not exist is not created.
expect 1 "$program" --list --db "$work/none.db"
[ -e "$work/none.db" ] && fail "--list created a store"

# Import from journal files made from an export stream: one clean boot, one crashed.
mkdir "$work/journal"
cat >"$work/boots.export" <<'EOF2'
__REALTIME_TIMESTAMP=1767600002000000
__MONOTONIC_TIMESTAMP=2000000
_BOOT_ID=11111111111111111111111111111111
MESSAGE=Linux version

__REALTIME_TIMESTAMP=1767600060000000
__MONOTONIC_TIMESTAMP=60000000
_BOOT_ID=11111111111111111111111111111111
MESSAGE_ID=8d45620c1a4348dbb17410da57c60c66
USER_ID=carol
MESSAGE=New session 1 of user carol.

__REALTIME_TIMESTAMP=1767603600000000
__MONOTONIC_TIMESTAMP=3600000000
_BOOT_ID=11111111111111111111111111111111
MESSAGE_ID=98268866d1d54a499c4e98921d93bc40
MESSAGE=Shutting down.

__REALTIME_TIMESTAMP=1767686405000000
__MONOTONIC_TIMESTAMP=5000000
_BOOT_ID=22222222222222222222222222222222
MESSAGE=Linux version

__REALTIME_TIMESTAMP=1767690000000000
__MONOTONIC_TIMESTAMP=3600000000
_BOOT_ID=22222222222222222222222222222222
MESSAGE=last words

EOF2
/usr/lib/systemd/systemd-journal-remote --output="$work/journal/remote.journal" \
    "$work/boots.export" 2>/dev/null || fail "systemd-journal-remote"

expect 0 "$program" --import-history --dry-run --journal-dir "$work/journal" --db "$db"
grep -q '^Would add 2 sessions' "$work/out" || fail "dry run: $(cat "$work/out")"
grep -Eq '^Monday +5 January 2026 +03:00 +04:00 +1:00 +logout +carol +4$' "$work/out" ||
    fail "dry run table: $(cat "$work/out")"
"$reg" --db "$db" export >"$work/before.reg"

# Refused while the program holds its instance lock (beside the store).
python3 -c 'import fcntl, sys, time
f = open(sys.argv[1], "w"); fcntl.lockf(f, fcntl.LOCK_EX); open(sys.argv[2], "w").close()
time.sleep(30)' "$db.lock" "$work/locked" &
locker=$!
until [ -e "$work/locked" ]; do sleep 0.1; done
expect 1 "$program" --import-history --journal-dir "$work/journal" --db "$db"
grep -q 'Horavex is running' "$work/err" || fail "lock message: $(cat "$work/err")"
# Reading needs no lock: the list, the statistics and a dry run work while the program runs.
expect 0 "$program" --list --db "$db"
expect 0 "$program" --stats --format json --db "$db"
expect 0 "$program" --import-history --dry-run --journal-dir "$work/journal" --db "$db"
kill "$locker"
wait "$locker" 2>/dev/null

# A source that cannot be read: named with its reason, nothing changed.
expect 1 "$program" --import-history --wtmp "$work/missing" --db "$db"
grep -q "$work/missing: No such file or directory" "$work/err" || fail "missing source: $(cat "$work/err")"
"$reg" --db "$db" export | cmp -s - "$work/before.reg" || fail "a refused import changed the store"

expect 0 "$program" --import-history --journal-dir "$work/journal" --db "$db"
grep -q '^Added 2 sessions' "$work/out" || fail "import: $(cat "$work/out")"
expect 0 "$program" --list --format json --db "$db"
python3 - "$work/out" <<'PY' || fail "imported sessions in the list"
import json, sys
rows = json.load(open(sys.argv[1], encoding="utf-8"))
assert [r["slot"] for r in rows] == [0, 1, 2, 3, 4], rows
assert rows[3]["login"] == "2026-01-06T03:00:00-05:00" and rows[3]["end"] == "crash", rows[3]
assert rows[4]["user"] == "carol" and rows[4]["end"] == "logout", rows[4]
PY
expect 0 "$program" --import-history --journal-dir "$work/journal" --db "$db"
grep -q '^Added 0 sessions.*(2 already in the log)' "$work/out" || fail "second import: $(cat "$work/out")"

# Read-only commands leave no trace in a fresh account: not even the store's folder.
mkdir "$work/home"
expect 1 env -u XDG_DATA_HOME HOME="$work/home" "$program" --list
expect 1 env -u XDG_DATA_HOME HOME="$work/home" "$program" --stats
expect 0 env -u XDG_DATA_HOME HOME="$work/home" "$program" --import-history --dry-run \
    --journal-dir "$work/journal"
[ -z "$(ls -A "$work/home")" ] || fail "a read-only command created $(find "$work/home")"

# A damaged journal file beside a good one: the good one is read, the bad one named.
cp -r "$work/journal" "$work/journal2"
head -c 1000 "$work/journal/remote.journal" >"$work/journal2/cut.journal"
expect 0 "$program" --import-history --dry-run --journal-dir "$work/journal2" --db "$db"
grep -q "^horavex: $work/journal2/cut.journal: truncated" "$work/err" ||
    fail "damaged journal file: $(cat "$work/err")"

# A journal file the user may not read: named with the groups that may. As root the command
# runs as nobody on a file of group root that, like the system's journal, an access list lets the
# groups adm and (here) the one of id 4242 read; as anyone else on a file it made unreadable.
mkdir "$work/journal3"
cp "$work/journal/remote.journal" "$work/journal3/"
if [ "$(id -u)" -eq 0 ]; then
    chmod 755 "$work" "$work/journal3"
    chgrp root "$work/journal3/remote.journal"
    chmod 640 "$work/journal3/remote.journal"
    python3 - "$work/journal3/remote.journal" <<'PY'
import os, struct, sys
# user::rw- group::--- group:adm:r-- group:4242:r-- mask::r-- other::---
entries = [(0x01, 6, 0xffffffff), (0x04, 0, 0xffffffff), (0x08, 4, 4), (0x08, 4, 4242),
           (0x10, 4, 0xffffffff), (0x20, 0, 0xffffffff)]
acl = struct.pack("<I", 2) + b"".join(struct.pack("<HHI", *e) for e in entries)
os.setxattr(sys.argv[1], "system.posix_acl_access", acl)
PY
    expect 1 setpriv --reuid=nobody --regid=nogroup --clear-groups "$program" --import-history \
        --dry-run --journal-dir "$work/journal3" --db "$work/none.db"
    group="s adm and 4242)"
else
    chmod 000 "$work/journal3/remote.journal"
    expect 1 "$program" --import-history --dry-run --journal-dir "$work/journal3" --db "$work/none.db"
    group=" $(id -gn))"
fi
grep -qF "$work/journal3: no journal entries found ($work/journal3/remote.journal: permission denied (readable by root and the members of the group$group" "$work/err" ||
    fail "unreadable journal file: $(cat "$work/err")"

# wtmpdb, made by the sqlite3 tool with wtmpdb's schema: a boot with its shutdown, a login.
sqlite3 "$work/wtmp.db" <<'SQL'
CREATE TABLE wtmp(ID INTEGER PRIMARY KEY, Type INTEGER, User TEXT NOT NULL, Login INTEGER,
                  Logout INTEGER, TTY TEXT, RemoteHost TEXT, Service TEXT) STRICT;
INSERT INTO wtmp (Type,User,Login,Logout,TTY) VALUES (1,'reboot',1767772800000000,1767776400000000,'~');
INSERT INTO wtmp (Type,User,Login,Logout,TTY) VALUES (3,'dave',1767772900000000,1767776000000000,'tty1');
SQL
expect 0 "$program" --import-history --dry-run --wtmpdb "$work/wtmp.db" --db "$db"
grep -Eq '^Wednesday +7 January 2026 +03:00 +04:00 +1:00 +logout +dave' "$work/out" ||
    fail "wtmpdb: $(cat "$work/out")"

checks_done "all report command-line checks passed"
