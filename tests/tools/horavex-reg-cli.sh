#!/bin/sh
# Drives horavex-reg as a user would. $1 is the path of the tool.
set -u

tool=${1:?usage: horavex-reg-cli.sh PATH-TO-horavex-reg}
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT INT TERM
db="$work/store.db"
. "$(dirname "$0")/../support/check.sh"

reg() { "$tool" --db "$db" "$@"; }

cat >"$work/seed.reg" <<'EOF'
Windows Registry Editor Version 5.00

[HKLM\Software\Horavex]
"SafeMode"=dword:00000001
"Title"="Say \"hi\" \\ bye"
"Stamp"=hex:00,00,00,00,00,00,f0,3f
"Short"=hex(4):2a,00

[HKEY_LOCAL_MACHINE\Software\Horavex\Logz]
"0+"=hex:01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,16,17,\
  18,19,1a,1b,1c,1d,1e,1f,20,21,22,23,24,25,26,27,28,29,2a,2b,2c,2d,2e,2f,30
EOF

# Import from a file, export, import that into an empty store, export again: identical.
expect 0 reg import "$work/seed.reg"
expect 0 reg export
cp "$work/out" "$work/first.reg"
head -n 1 "$work/first.reg" | grep -qx 'Windows Registry Editor Version 5.00' || fail "header"
grep -q "$(printf '\r')" "$work/first.reg" && fail "export has CR line ends"
grep -qx '\[HKEY_LOCAL_MACHINE\\Software\\Horavex\]' "$work/first.reg" || fail "key line"
expect 0 "$tool" --db "$work/copy.db" import "$work/first.reg"
expect 0 "$tool" --db "$work/copy.db" export
cmp -s "$work/out" "$work/first.reg" || fail "export, import, export differs"

# Standard input, with HKLM\ and CR LF line ends.
printf 'Windows Registry Editor Version 5.00\r\n\r\n[HKLM\\Software\\Horavex]\r\n"Count"=dword:0000002a\r\n' \
    >"$work/crlf.reg"
expect 0 reg import - <"$work/crlf.reg"
expect 0 reg query 'HKLM\Software\Horavex' count
[ "$(cat "$work/out")" = '"Count"=dword:0000002a' ] || fail "query one value: $(cat "$work/out")"
expect 0 reg query 'HKEY_LOCAL_MACHINE\software\horavex'
[ "$(sed -n 2p "$work/out")" = '"Title"="Say \"hi\" \\ bye"' ] || fail "query all: $(cat "$work/out")"
[ "$(wc -l <"$work/out")" -eq 5 ] || fail "query all prints 5 values"

# Export of one key with its subkeys.
expect 0 reg export 'hklm\software\horavex\logz'
[ "$(sed -n 3p "$work/out")" = '[HKEY_LOCAL_MACHINE\Software\Horavex\Logz]' ] || fail "export key"
grep -q SafeMode "$work/out" && fail "export KEY shows its parent's values"

# Missing key or value: exit 1 with a message.
expect 1 reg query 'HKLM\Software\Missing'
grep -q 'not found' "$work/err" || fail "message for a missing key"
expect 1 reg query 'HKLM\Software\Horavex' Missing
expect 1 reg delete 'HKLM\Software\Missing'
expect 1 reg delete 'HKLM\Software\Horavex' Missing
expect 1 reg export 'HKLM\Software\Missing'

# Delete a value, then a key with its subkeys.
expect 0 reg delete 'HKLM\Software\Horavex' SafeMode
expect 1 reg query 'HKLM\Software\Horavex' SafeMode
expect 0 reg delete 'HKLM\Software\Horavex'
expect 1 reg query 'HKLM\Software\Horavex\Logz'
expect 0 reg query 'HKLM\Software'

# A malformed file: FILE:LINE on stderr, exit 1, nothing changed.
expect 0 reg export
cp "$work/out" "$work/before.reg"
printf 'Windows Registry Editor Version 5.00\n\n[HKLM\\Software\\New]\n"a"=dword:1\n"b"=dword:xyz\n' >"$work/bad.reg"
expect 1 reg import "$work/bad.reg"
grep -q "^$work/bad.reg:5: " "$work/err" || fail "error line: $(cat "$work/err")"
printf 'Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\X]\n' >"$work/hkcu.reg"
expect 1 reg import - <"$work/hkcu.reg"
grep -q '^<stdin>:3: ' "$work/err" || fail "stdin error line: $(cat "$work/err")"
expect 0 reg export
cmp -s "$work/out" "$work/before.reg" || fail "a bad import changed the store"
expect 1 reg import "$work/no-such-file.reg"

# A file that is not a store is refused and left alone.
printf 'not a database\n' >"$work/text.db"
expect 1 "$tool" --db "$work/text.db" export
[ "$(cat "$work/text.db")" = "not a database" ] || fail "a foreign file was changed"
grep -q "$work/text.db" "$work/err" || fail "error does not name the file"

# Usage errors exit 2.
expect 2 "$tool"
expect 2 reg frobnicate
expect 2 reg query
expect 2 reg import
expect 2 reg query 'HKCU\Software'
expect 2 reg delete 'HKLM'
expect 2 "$tool" --db
expect 2 "$tool" --bogus export

# Help documents the commands and the format.
expect 0 "$tool" --help
for word in export import query delete --db --force UTF-16LE 'Windows Registry Editor Version 5.00' dword: hex: \
    'hex(' '[-' '=-' HKLM XDG_DATA_HOME LF; do
    grep -qF -- "$word" "$work/out" || fail "--help does not mention $word"
done

# Without --db the default store under XDG_DATA_HOME is used.
expect 0 env XDG_DATA_HOME="$work/data" "$tool" import "$work/seed.reg"
[ -f "$work/data/horavex/registry.db" ] || fail "default store not created"
expect 0 env XDG_DATA_HOME="$work/data" "$tool" query 'HKLM\Software\Horavex' Short
[ "$(cat "$work/out")" = '"Short"=hex(4):2a,00' ] || fail "default store query"

# --- A key 3,000 levels deep (made behind the tool's back): exported on a small stack, and its
# export refused at import from the 513th level on, with the line.
expect 0 "$tool" --db "$work/deep.db" import "$work/crlf.reg"
sqlite3 "$work/deep.db" "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 3000)
    INSERT INTO keys(id, parent, name) SELECT 100000 + i, CASE i WHEN 1 THEN 0 ELSE 99999 + i END, 'k'
    FROM c; INSERT INTO vals(key, name, type, data) VALUES(103000, 'v', 4, x'2a000000');"
expect 0 sh -c "ulimit -s 256 && exec \"\$0\" --db \"\$1\" export" "$tool" "$work/deep.db"
cp "$work/out" "$work/deep.reg"
[ "$(grep -c '^\[HKEY_LOCAL_MACHINE\\k' "$work/deep.reg")" -eq 3000 ] || fail "deep export: $(cat "$work/err")"
grep -q '^"v"=dword:0000002a$' "$work/deep.reg" || fail "the deepest value is missing"
expect 1 "$tool" --db "$work/deep-copy.db" import "$work/deep.reg"
grep -q "deep.reg:1027: the key is 513 levels deep; at most 512" "$work/err" \
    || fail "deep import: $(cat "$work/err")"

# --- Reading never writes -------------------------------------------------------------------
# A store that cannot be written (file and folder read-only; as root, read as another user).
as_reader() {
    if [ "$(id -u)" -eq 0 ]; then
        setpriv --reuid=nobody --regid=nogroup --clear-groups -- "$@"
    else
        "$@"
    fi
}
mkdir -p "$work/ro"
expect 0 "$tool" --db "$work/ro/store.db" import "$work/seed.reg"
expect 0 "$tool" --db "$work/ro/store.db" export
cp "$work/out" "$work/ro-expected.reg"
chmod 755 "$work" && chmod 444 "$work/ro/store.db" && chmod 555 "$work/ro"
expect 0 as_reader "$tool" --db "$work/ro/store.db" export
cmp -s "$work/out" "$work/ro-expected.reg" || fail "export of a read-only store: $(cat "$work/err")"
expect 0 as_reader "$tool" --db "$work/ro/store.db" query 'HKLM\Software\Horavex' SafeMode
[ "$(cat "$work/out")" = '"SafeMode"=dword:00000001' ] || fail "query of a read-only store"
chmod 755 "$work/ro" && chmod 644 "$work/ro/store.db"

# Under another program's open write transaction: read at once, the committed state.
expect 0 reg export
cp "$work/out" "$work/committed.reg"
{
    echo "BEGIN IMMEDIATE;"
    echo "DELETE FROM vals;"
    sleep 8
    echo "ROLLBACK;"
} | sqlite3 "$db" &
writer=$!
sleep 1
expect 0 reg export
cmp -s "$work/out" "$work/committed.reg" || fail "export under a write lock: $(cat "$work/err")"
expect 0 reg query 'HKLM\Software'
kill "$writer" 2>/dev/null
wait "$writer" 2>/dev/null

# A 0-byte file: an empty export, the file untouched.
: >"$work/empty.db"
expect 0 "$tool" --db "$work/empty.db" export
[ "$(cat "$work/out")" = 'Windows Registry Editor Version 5.00' ] || fail "export of a 0-byte file"
[ ! -s "$work/empty.db" ] || fail "export changed a 0-byte file"
expect 1 "$tool" --db "$work/empty.db" query 'HKLM\Software'
[ ! -s "$work/empty.db" ] || fail "query changed a 0-byte file"

# A damaged store: what can be read is exported, the rest named on stderr, exit 1.
{
    echo 'Windows Registry Editor Version 5.00'
    for k in $(seq 1 300); do
        echo
        echo "[HKLM\\Software\\Many\\Key$k]"
        echo "\"Text\"=\"$(printf 'x%.0s' $(seq 1 200))\""
    done
} >"$work/many.reg"
expect 0 "$tool" --db "$work/damaged.db" import "$work/many.reg"
size=$(stat -c %s "$work/damaged.db")
# Zero a run of pages in the middle.
dd if=/dev/zero of="$work/damaged.db" bs=4096 seek=$((size / 4096 / 2)) count=3 conv=notrunc \
    status=none
cp "$work/damaged.db" "$work/damaged-copy.db"
expect 1 "$tool" --db "$work/damaged.db" export
grep -q 'skipped' "$work/err" || fail "a damaged export names nothing it skipped: $(cat "$work/err")"
head -n 1 "$work/out" | grep -qx 'Windows Registry Editor Version 5.00' || fail "salvage header"
got=$(grep -c '^"Text"=' "$work/out")
[ "$got" -gt 100 ] && [ "$got" -lt 300 ] || fail "salvaged $got of 300 values"
[ "$(grep -c '^\[HKEY_LOCAL_MACHINE\\Software\\Many\\Key' "$work/out")" -eq 300 ] \
    || fail "keys lost in a damaged value table"
cmp -s "$work/damaged.db" "$work/damaged-copy.db" || fail "export changed a damaged file"

# --- A running program guards its store ------------------------------------------------------
# Horavex holds an open-file-description lock on the file beside the store.
perl -e 'open(my $f, ">>", $ARGV[0]) or die; my $lock = pack("s s x4 q q i x4", 1, 0, 0, 0, 0);
    fcntl($f, 37, $lock) or die "lock: $!"; $| = 1; print "locked\n"; sleep 30' "$db.lock" \
    >"$work/locked" &
holder=$!
for _ in $(seq 1 50); do [ -s "$work/locked" ] && break; sleep 0.1; done
expect 0 reg export
cp "$work/out" "$work/guarded.reg"
expect 1 reg import "$work/crlf.reg"
grep -q 'Horavex is running' "$work/err" || fail "import while running: $(cat "$work/err")"
grep -q -- '--force' "$work/err" || fail "the refusal does not name --force"
expect 1 reg delete 'HKLM\Software'
expect 0 reg export
cmp -s "$work/out" "$work/guarded.reg" || fail "a refused change changed the store"
expect 0 reg query 'HKLM\Software'
expect 0 "$tool" --db "$db" --force import "$work/many.reg"
expect 0 reg query 'HKLM\Software\Many\Key7'
expect 0 "$tool" --db "$db" --force delete 'HKLM\Software\Many'
kill "$holder" 2>/dev/null
wait "$holder" 2>/dev/null
expect 0 reg import "$work/crlf.reg"

checks_done "all horavex-reg checks passed"
