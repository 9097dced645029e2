#!/usr/bin/env bash
# Builds the Debian package from debian/ as Debian would (dpkg-buildpackage -us -uc -b: dh, CMake,
# no tests or benchmarks), checks it with lintian at --pedantic (every tag shown fails unless
# debian/horavex.lintian-overrides overrides it with a reason), unpacks it into a throw-away root
# and checks what it installs: the programs run, the desktop entry, the AppStream metainfo, the
# man pages, the user unit and the journal catalog pass their validators, the system service's
# files are at their places and its maintainer scripts make its user and folder, enable and start
# it and never delete its log, the binaries are hardened and stripped, and apt can install it
# without its Recommends.
# The tree is copied into WORK_DIR and built there (dpkg-buildpackage writes beside the tree);
# ccache, with its base folder on the copy, serves the objects of earlier package builds.
# Usage: package.sh SOURCE_DIR WORK_DIR VERSION
set -uo pipefail

usage="usage: package.sh SOURCE_DIR WORK_DIR VERSION"
source_dir=$(cd "${1:?$usage}" && pwd) || exit 1
work_dir=${2:?$usage}
version=${3:?$usage}
app_id=org.horavex.Horavex
. "$(dirname "$0")/../support/check.sh"

if ! command -v dpkg-buildpackage >/dev/null; then
    echo "SKIP: dpkg-buildpackage is not installed (scripts/install-deps installs dpkg-dev)"
    exit 77
fi
for tool in dh lintian desktop-file-validate appstreamcli man journalctl readelf; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (scripts/install-deps)" >&2; exit 1; }
done

# --- The reasons of the overrides -----------------------------------------------------------------
# Each override comes after a comment that gives its reason.
overrides="$source_dir/debian/horavex.lintian-overrides"
if [ -f "$overrides" ]; then
    awk '/^[[:space:]]*$/ { previous = ""; next }
         /^#/ { previous = "#"; next }
         previous != "#" { print "line " NR ": " $0 " has no reason above it"; bad = 1 }
         { previous = $0 }
         END { exit bad }' "$overrides" >&2 || fail "debian/horavex.lintian-overrides: override without a reason"
fi

# --- The build ------------------------------------------------------------------------------------
mkdir -p "$work_dir" || exit 1
work_dir=$(cd "$work_dir" && pwd)
stage="$work_dir/horavex-$version"
root="$work_dir/root"
# Only what an earlier run left.
rm -rf "$stage" "$root"
rm -f "$work_dir"/horavex*_*.deb "$work_dir"/horavex_*.changes "$work_dir"/horavex_*.buildinfo
mkdir -p "$stage" || exit 1
if git -C "$source_dir" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    # What the tree holds, committed or not, without the build folders git ignores.
    git -C "$source_dir" ls-files -z --cached --others --exclude-standard \
        | tar -C "$source_dir" --null --ignore-failed-read -T - -cf - 2>/dev/null | tar -C "$stage" -xf -
else
    tar -C "$source_dir" --exclude='./build*' --exclude=./.git -cf - . | tar -C "$stage" -xf -
fi
[ -x "$stage/debian/rules" ] || { fail "no debian/rules in the copied tree"; exit 1; }

if command -v ccache >/dev/null; then
    # debhelper gives the build its own HOME: the cache is named explicitly.
    export CMAKE_CXX_COMPILER_LAUNCHER=ccache CCACHE_DIR="${CCACHE_DIR:-$(ccache -k cache_dir)}"
    export CCACHE_BASEDIR="$stage" CCACHE_NOHASHDIR=1
fi
(cd "$stage" && DEB_BUILD_OPTIONS="parallel=$(nproc)" dpkg-buildpackage -us -uc -b) \
    >"$work_dir/build.log" 2>&1 || { tail -60 "$work_dir/build.log"; fail "dpkg-buildpackage failed"; exit 1; }

deb_version=$(cd "$stage" && dpkg-parsechangelog -S Version)
[ "${deb_version%-*}" = "$version" ] ||
    fail "debian/changelog is at $deb_version, the project at $version"
arch=$(dpkg --print-architecture)
deb="$work_dir/horavex_${deb_version}_${arch}.deb"
dbgsym="$work_dir/horavex-dbgsym_${deb_version}_${arch}.deb"
changes="$work_dir/horavex_${deb_version}_${arch}.changes"
for file in "$deb" "$dbgsym" "$changes"; do
    [ -f "$file" ] || { ls "$work_dir" >&2; fail "no $(basename "$file")"; exit 1; }
done

# --- lintian --------------------------------------------------------------------------------------
# Errors, warnings, notes and pedantic hints alike: whatever lintian shows fails.
lintian --pedantic --display-info --fail-on error,warning,info,pedantic "$changes" \
    >"$work_dir/lintian.log" 2>&1
lintian_status=$?
grep -E '^[EWIPX]: ' "$work_dir/lintian.log" >&2
[ "$lintian_status" -eq 0 ] || fail "lintian --pedantic (status $lintian_status)"

# --- The fields -----------------------------------------------------------------------------------
[ "$(dpkg-deb -f "$deb" Maintainer)" = "Horavex Developers <dev@horavex.org>" ] || fail "Maintainer"
description=$(dpkg-deb -f "$deb" Description)
[ "$(wc -l <<<"$description")" -ge 5 ] || fail "the description is not several lines: $description"
depends=$(dpkg-deb -f "$deb" Depends)
# The windows need a platform plugin for X11 and one for Wayland, and their fonts.
for package in libqt6widgets6 libqt6gui6 libqt6core6 libsqlite3-0 fonts-wine qt6-qpa-plugins \
    qt6-wayland; do
    grep -qE "(^|, )$package( |,|$)" <<<"$depends" || fail "Depends lacks $package: $depends"
done

# --- The throw-away root --------------------------------------------------------------------------
dpkg -x "$deb" "$root" || { fail "dpkg -x"; exit 1; }
for program in horavex horavex-reg; do
    out=$("$root/usr/bin/$program" --version 2>&1)
    [ "$out" = "Horavex $version" ] || fail "packaged $program --version printed: $out"
done
desktop-file-validate "$root/usr/share/applications/$app_id.desktop" || fail "desktop-file-validate"
appstreamcli validate --pedantic --no-net "$root/usr/share/metainfo/$app_id.metainfo.xml" \
    >"$work_dir/appstream.log" 2>&1 || { cat "$work_dir/appstream.log"; fail "appstreamcli validate"; }
for page in horavex horavex-reg; do
    manpage="$root/usr/share/man/man1/$page.1.gz"
    [ -f "$manpage" ] || { fail "no gzipped man page $page.1.gz"; continue; }
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$manpage" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "man --warnings $page.1: $warnings"
done

doc="$root/usr/share/doc/horavex"
for file in copyright changelog.Debian.gz changelog.gz README.md.gz; do
    [ -f "$doc/$file" ] || fail "no usr/share/doc/horavex/$file"
done
[ ! -e "$doc/LICENSE" ] || fail "the GPL's text is in the doc folder (debian/copyright names it)"
zgrep -q '^## Reporting problems' "$doc/README.md.gz" || fail "README.md.gz lacks \"Reporting problems\""
# The about box, in the window process, finds the README from its own folder.
gui="$root/usr/libexec/horavex/horavex-gui"
if [ -x "$gui" ]; then
    readme=$(grep -ao '[./]*share/doc/horavex/README\.md' "$gui" | head -1)
    [ -n "$readme" ] && [ -f "$(dirname "$gui")/$readme.gz" ] ||
        fail "the window process's README path ($readme) does not reach README.md.gz"
fi

unit="$root/usr/lib/systemd/user/horavex-record.service"
grep -qx 'ExecStart=/usr/bin/horavex --record' "$unit" 2>/dev/null ||
    fail "no user unit in usr/lib/systemd/user starting /usr/bin/horavex --record"
[ -f "$root/usr/lib/systemd/catalog/horavex.catalog" ] || fail "no usr/lib/systemd/catalog/horavex.catalog"
journalctl --root="$root" --update-catalog || fail "journalctl --update-catalog"
listed=$(journalctl --root="$root" --list-catalog 2>&1)
for id in 34c34515da0a4d9c887b815446ada522 b7a4f15b09f341ae945b33673d1059a7; do
    grep -q "^$id horavex: " <<<"$listed" || fail "the installed catalog lacks $id: $listed"
done

# --- The machine's session log -------------------------------------------------------------------
# The system service: the daemon, its unit where Debian 12's systemd and debhelper keep them, its
# user and folder, who may own and call its bus name, its polkit actions, its interface, its
# man page.
horavexd="$root/usr/libexec/horavex/horavexd"
out=$("$horavexd" --version 2>&1)
[ "$out" = "horavexd (Horavex) $version" ] || fail "packaged horavexd --version printed: $out"
system_unit="$root/lib/systemd/system/horavex.service"
grep -qx 'ExecStart=/usr/libexec/horavex/horavexd' "$system_unit" 2>/dev/null ||
    fail "no system unit in lib/systemd/system starting /usr/libexec/horavex/horavexd"
while read -r installed tree_file; do
    cmp -s "$root/$installed" "$source_dir/desktop/$tree_file" ||
        fail "$installed is missing or not desktop/$tree_file"
done <<'FILES'
usr/lib/sysusers.d/horavex.conf service/horavex.sysusers
usr/lib/tmpfiles.d/horavex.conf service/horavex.tmpfiles
usr/share/dbus-1/system.d/org.horavex.Horavex1.conf service/org.horavex.Horavex1.conf
usr/share/polkit-1/actions/org.horavex.Horavex1.policy service/org.horavex.Horavex1.policy
usr/share/dbus-1/interfaces/org.horavex.Horavex1.xml dbus/org.horavex.Horavex1.xml
FILES
manpage="$root/usr/share/man/man8/horavexd.8.gz"
if [ -f "$manpage" ]; then
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$manpage" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "man --warnings horavexd.8: $warnings"
    zgrep -q '/usr/libexec/horavex/horavexd' "$manpage" || fail "horavexd.8 does not name the daemon's path"
else
    fail "no gzipped man page horavexd.8.gz"
fi
# The maintainer scripts: postinst makes the user (before the folder and the unit need it),
# the folder, and enables and starts the unit; nothing deletes the machine's log, even on purge.
scripts="$work_dir/control"
rm -rf "$scripts"
dpkg-deb -e "$deb" "$scripts" || fail "dpkg-deb -e"
postinst=$(cat "$scripts/postinst" 2>/dev/null)
sysusers_at=$(grep -n 'systemd-sysusers.*horavex.conf' <<<"$postinst" | head -1 | cut -d: -f1)
tmpfiles_at=$(grep -n 'systemd-tmpfiles.*horavex.conf' <<<"$postinst" | head -1 | cut -d: -f1)
enable_at=$(grep -nE "deb-systemd-helper enable '?horavex\.service" <<<"$postinst" | head -1 | cut -d: -f1)
# (start at install, restart after an upgrade: debhelper's $_dh_action)
start_at=$(grep -nE "deb-systemd-invoke (\\\$_dh_action|start|restart) '?horavex\.service" <<<"$postinst" |
    head -1 | cut -d: -f1)
[ -n "$sysusers_at" ] || fail "postinst does not run systemd-sysusers horavex.conf"
[ -n "$tmpfiles_at" ] || fail "postinst does not run systemd-tmpfiles horavex.conf"
[ -n "$enable_at" ] || fail "postinst does not enable horavex.service"
[ -n "$start_at" ] || fail "postinst does not start horavex.service"
if [ -n "$sysusers_at" ] && [ -n "$tmpfiles_at" ] && [ -n "$start_at" ]; then
    [ "$sysusers_at" -lt "$tmpfiles_at" ] && [ "$tmpfiles_at" -lt "$start_at" ] ||
        fail "postinst makes the user (line $sysusers_at), the folder ($tmpfiles_at) and starts the unit ($start_at) out of order"
fi
grep -qE "deb-systemd-helper purge '?horavex\.service" "$scripts/postrm" 2>/dev/null ||
    fail "postrm does not forget the unit's enablement on purge"
cat "$scripts"/preinst "$scripts"/prerm "$scripts"/postrm 2>/dev/null | grep -q 'var/lib/horavex' &&
    fail "a maintainer script touches /var/lib/horavex: the machine's log stays on purge"
grep -qE '(^|, )systemd( |,|$)' <<<"$depends" ||
    fail "Depends lacks systemd (for systemd-sysusers): $depends"

# --- Hardened and stripped ------------------------------------------------------------------------
# (Each tool's output is kept first: grep -q would end the pipe early under pipefail.)
while IFS= read -r -d '' binary; do
    readelf -h "$binary" >/dev/null 2>&1 || continue
    name=${binary#"$root"}
    sections=$(readelf -S -W "$binary")
    dynamic=$(readelf -d -W "$binary")
    segments=$(readelf -l -W "$binary")
    header=$(readelf -h -W "$binary")
    symbols=$(readelf --dyn-syms -W "$binary")
    grep -qE ' \.symtab ' <<<"$sections" && fail "$name is not stripped"
    grep -qE 'BIND_NOW|FLAGS_1.*NOW' <<<"$dynamic" || fail "$name is not linked with bindnow"
    grep -q GNU_RELRO <<<"$segments" || fail "$name has no RELRO"
    grep -q 'DYN (' <<<"$header" || fail "$name is not position independent"
    grep -q '__stack_chk_fail' <<<"$symbols" || fail "$name has no stack protector"
    # _FORTIFY_SOURCE: a binary that calls glibc's formatting, string copies or read calls some
    # of them through their checked variants. (mem* calls of known sizes stay unchecked.)
    if ! grep -qE ' __[a-z0-9]+_chk@' <<<"$symbols" &&
        grep -qE ' (v?s?n?printf|v?fprintf|str(n?cpy|n?cat)|read|realpath)@' \
            <<<"$symbols"; then
        fail "$name calls fortifiable functions but none checked: built without _FORTIFY_SOURCE"
    fi
done < <(find "$root/usr/bin" "$root/usr/libexec" -type f -print0 2>/dev/null)
debug_files=$(dpkg-deb -c "$dbgsym")
grep -q '/usr/lib/debug/\.build-id/.*\.debug$' <<<"$debug_files" ||
    fail "the -dbgsym package holds no debug files"

# --- A minimal install ----------------------------------------------------------------------------
# apt resolves it without Recommends (a simulation: nothing is installed).
if command -v apt-get >/dev/null; then
    apt-get install -s -q --no-install-recommends "$deb" >"$work_dir/apt.log" 2>&1 \
        || { cat "$work_dir/apt.log"; fail "apt-get cannot install the package"; }
fi

checks_done "Debian package $(basename "$deb"): lintian clean at --pedantic, all checks passed"
