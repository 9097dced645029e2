#!/bin/sh
# Drives horavex-reg as a user would. $1 is the path of the tool.
set -u

tool=${1:?usage: horavex-reg-cli.sh PATH-TO-horavex-reg}
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT INT TERM
db="$work/store.db"
failures=0

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# expect CODE COMMAND...: runs the command, output in $work/out and $work/err.
expect() {
    want=$1
    shift
    "$@" >"$work/out" 2>"$work/err"
    got=$?
    [ "$got" -eq "$want" ] || fail "exit $got (wanted $want): $* -- $(cat "$work/err")"
}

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
for word in export import query delete --db 'Windows Registry Editor Version 5.00' dword: hex: \
    'hex(' '[-' '=-' HKLM XDG_DATA_HOME LF; do
    grep -qF -- "$word" "$work/out" || fail "--help does not mention $word"
done

# Without --db the default store under XDG_DATA_HOME is used.
expect 0 env XDG_DATA_HOME="$work/data" "$tool" import "$work/seed.reg"
[ -f "$work/data/horavex/registry.db" ] || fail "default store not created"
expect 0 env XDG_DATA_HOME="$work/data" "$tool" query 'HKLM\Software\Horavex' Short
[ "$(cat "$work/out")" = '"Short"=hex(4):2a,00' ] || fail "default store query"

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "all horavex-reg checks passed"
