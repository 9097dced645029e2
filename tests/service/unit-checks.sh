#!/usr/bin/env bash
# The system service's files as systemd, polkit and man read them, without systemd as PID 1:
# the unit passes `systemd-analyze verify` without a word and `systemd-analyze security
# --offline=true` scores it at 2.0 or lower; the sysusers and tmpfiles entries make the user and
# its 0700 folder in a throw-away root; the polkit actions follow polkit's DTD and ask an
# administrator by default; the man page has no warnings.
# Usage: unit-checks.sh SOURCE_DIR BUILD_DIR HORAVEXD
set -uo pipefail

usage="usage: unit-checks.sh SOURCE_DIR BUILD_DIR HORAVEXD"
source_dir=$(cd "${1:?$usage}" && pwd) || exit 1
build_dir=$(cd "${2:?$usage}" && pwd) || exit 1
horavexd=$(realpath -- "${3:?$usage}") || exit 1
files="$source_dir/desktop/service"
unit="$build_dir/desktop/service/horavex.service"
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT INT TERM
failures=0

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

for tool in systemd-analyze systemd-sysusers systemd-tmpfiles xmllint man; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (scripts/install-deps)" >&2; exit 1; }
done
[ -f "$unit" ] || { echo "FAIL: no configured unit $unit" >&2; exit 1; }
[ -x "$horavexd" ] || { echo "FAIL: no daemon $horavexd" >&2; exit 1; }

# --- The unit -------------------------------------------------------------------------------------
# It starts the daemon from the libexec folder, as the user, with the folder and bus name the
# daemon and the policy expect.
for line in 'Type=dbus' 'BusName=org.horavex.Horavex1' 'User=_horavex' 'Group=_horavex' \
    'StateDirectory=horavex' 'StateDirectoryMode=0700' 'UMask=0077' \
    'RequiresMountsFor=/var/lib/horavex' 'SupplementaryGroups=systemd-journal' \
    'WantedBy=multi-user.target'; do
    grep -qx "$line" "$unit" || fail "the unit lacks $line"
done
grep -qE '^ExecStart=/.*/libexec/horavex/horavexd$' "$unit" || fail "the unit does not start libexec/horavex/horavexd"
# Stopped before shutdown.target: the default dependencies stay on.
grep -q '^DefaultDependencies=no' "$unit" && fail "the unit drops its default dependencies"

# verify reads the unit from a copy that starts the daemon just built; it says nothing about a
# clean unit, so any word fails. (The man page is checked below, from the build.)
sed "s|^ExecStart=.*|ExecStart=$horavexd|" "$unit" >"$work/horavex.service"
verify_log=$(systemd-analyze verify --man=no "$work/horavex.service" 2>&1)
verify_status=$?
[ "$verify_status" -eq 0 ] && [ -z "$verify_log" ] ||
    fail "systemd-analyze verify (status $verify_status): $verify_log"

security=$(systemd-analyze security --offline=true --no-pager "$work/horavex.service" 2>&1)
score=$(sed -nE 's/.*Overall exposure level for horavex\.service: ([0-9]+\.[0-9]+).*/\1/p' <<<"$security")
if [ -z "$score" ]; then
    fail "systemd-analyze security printed no score: $security"
else
    echo "systemd-analyze security --offline=true: $score"
    awk -v s="$score" 'BEGIN { exit !(s <= 2.0) }' || {
        grep -E '^✗' <<<"$security" >&2
        fail "exposure $score is above 2.0"
    }
    # What is left open, for the log.
    grep -E '^✗' <<<"$security"
fi

# --- The user and its folder ----------------------------------------------------------------------
root="$work/root"
mkdir -p "$root/etc" "$root/usr/lib/sysusers.d" "$root/usr/lib/tmpfiles.d"
cp "$files/horavex.sysusers" "$root/usr/lib/sysusers.d/horavex.conf"
cp "$files/horavex.tmpfiles" "$root/usr/lib/tmpfiles.d/horavex.conf"
systemd-sysusers --root="$root" horavex.conf >"$work/sysusers.log" 2>&1 ||
    { cat "$work/sysusers.log"; fail "systemd-sysusers"; }
account=$(grep '^_horavex:' "$root/etc/passwd" 2>/dev/null)
IFS=: read -r _ _ uid gid _ _ shell <<<"$account"
[ -n "$account" ] || fail "systemd-sysusers made no _horavex user"
[ -n "$account" ] && [ "$uid" -lt 1000 ] || fail "_horavex is no system user: $account"
[ "${shell##*/}" = nologin ] || fail "_horavex can log in: $account"
grep -q "^_horavex:x:$gid:" "$root/etc/group" || fail "no _horavex group of gid $gid"
systemd-tmpfiles --root="$root" --create horavex.conf >"$work/tmpfiles.log" 2>&1 ||
    { cat "$work/tmpfiles.log"; fail "systemd-tmpfiles --create"; }
got=$(stat -c '%a %u:%g' "$root/var/lib/horavex" 2>&1)
[ "$got" = "700 $uid:$gid" ] || fail "/var/lib/horavex is $got, wanted 700 $uid:$gid"
# A store that root rewrote goes back to the user, its mode kept.
install -m 600 /dev/null "$root/var/lib/horavex/registry.db"
systemd-tmpfiles --root="$root" --create horavex.conf >"$work/tmpfiles.log" 2>&1 ||
    { cat "$work/tmpfiles.log"; fail "systemd-tmpfiles --create, again"; }
got=$(stat -c '%a %u:%g' "$root/var/lib/horavex/registry.db" 2>&1)
[ "$got" = "600 $uid:$gid" ] || fail "a store root wrote is $got after tmpfiles, wanted 600 $uid:$gid"

# --- The polkit actions ---------------------------------------------------------------------------
policy="$files/org.horavex.Horavex1.policy"
dtd=/usr/share/polkit-1/policyconfig-1.dtd
if [ -f "$dtd" ]; then
    xmllint --noout --dtdvalid "$dtd" "$policy" || fail "the polkit actions do not follow $dtd"
else
    xmllint --noout "$policy" || fail "the polkit actions are no well-formed XML"
fi
actions=$(xmllint --xpath '//action/@id' "$policy" 2>/dev/null | sed -E 's/ *id="([^"]*)"/\1\n/g' | sed '/^$/d' | sort)
wanted=$(printf '%s\n' org.horavex.Horavex1.change-settings org.horavex.Horavex1.clear-log \
    org.horavex.Horavex1.import-history)
[ "$actions" = "$wanted" ] || fail "the actions are: $actions"
for action in $wanted; do
    for key in allow_any allow_inactive allow_active; do
        value=$(xmllint --xpath "string(//action[@id='$action']/defaults/$key)" "$policy" 2>/dev/null)
        [ "$value" = auth_admin_keep ] || fail "$action: $key is '$value', not auth_admin_keep"
    done
    for key in description message; do
        text=$(xmllint --xpath "string(//action[@id='$action']/$key)" "$policy" 2>/dev/null)
        [ -n "$text" ] || fail "$action has no $key"
    done
done

# --- The man page ---------------------------------------------------------------------------------
page="$build_dir/desktop/service/horavexd.8"
warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
[ -z "$warnings" ] || fail "man --warnings horavexd.8: $warnings"
LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$page" 2>/dev/null | grep -q 'org.horavex.Horavex1.clear-log' ||
    fail "horavexd.8 does not name the polkit actions"

[ "$failures" -eq 0 ] || exit 1
echo "system service files: all checks passed"
