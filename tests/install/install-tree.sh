#!/usr/bin/env bash
# Installs the build into a temp prefix and checks the tree as a desktop and a packager see it:
# the files at their places, the desktop entry, the AppStream metainfo, the man pages, the
# systemd user unit and the journal catalog through their validators, and the system service's
# files. (The Debian package has its own check: package.sh; the service's files their own
# validators: tests/service/unit-checks.sh.)
# Usage: install-tree.sh BUILD_DIR VERSION
set -uo pipefail

build=$(cd "${1:?usage: install-tree.sh BUILD_DIR VERSION}" && pwd) || exit 1
version=${2:?usage: install-tree.sh BUILD_DIR VERSION}
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT INT TERM
prefix="$work/prefix"
app_id=org.horavex.Horavex
. "$(dirname "$0")/../support/check.sh"

cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 \
    || { cat "$work/install.log"; fail "cmake --install failed"; exit 1; }

# --- The files at their places ------------------------------------------------------------------
for program in horavex horavex-reg; do
    [ -x "$prefix/bin/$program" ] || fail "bin/$program missing or not executable"
    out=$("$prefix/bin/$program" --version 2>&1)
    [ "$out" = "Horavex $version" ] || fail "installed $program --version printed: $out"
done
desktop="$prefix/share/applications/$app_id.desktop"
metainfo="$prefix/share/metainfo/$app_id.metainfo.xml"
[ -f "$desktop" ] || fail "no desktop entry"
[ -f "$metainfo" ] || fail "no metainfo"
for size in 16 22 24 32 48 64 128 256; do
    png="$prefix/share/icons/hicolor/${size}x${size}/apps/horavex.png"
    if [ ! -f "$png" ]; then
        fail "no ${size} px icon"
        continue
    fi
    got=$(identify -format '%wx%h %[opaque]' "$png" 2>&1 | tr '[:upper:]' '[:lower:]')
    [ "$got" = "${size}x${size} false" ] || fail "${size} px icon is $got (wanted ${size}x${size}, transparent ground)"
done
cmp -s "$prefix/share/icons/hicolor/scalable/apps/horavex.svg" \
    "$(dirname "$0")/../../resources/horavex.svg" || fail "the scalable icon is not the drawing"
for page in horavex horavex-reg; do
    [ -f "$prefix/share/man/man1/$page.1" ] || fail "no man page $page.1"
done
# The about box sends bug reports to the README's section.
grep -q '^## Reporting problems' "$prefix/share/doc/horavex/README.md" ||
    fail "no README with its \"Reporting problems\" section in share/doc/horavex"
for doc in NEWS.md LICENSE; do
    [ -f "$prefix/share/doc/horavex/$doc" ] || fail "no $doc in share/doc/horavex"
done
unit="$prefix/lib/systemd/user/horavex-record.service"
catalog="$prefix/lib/systemd/catalog/horavex.catalog"
[ -f "$unit" ] || fail "no systemd user unit in lib/systemd/user"
[ -f "$catalog" ] || fail "no journal catalog in lib/systemd/catalog"

# The system service (see desktop/service/): the daemon and its files, when the build has it.
if [ -x "$build/bin/horavexd" ]; then
    [ -x "$prefix/libexec/horavex/horavexd" ] || fail "libexec/horavex/horavexd missing or not executable"
    system_unit="$prefix/lib/systemd/system/horavex.service"
    grep -qE '^ExecStart=/.*/libexec/horavex/horavexd$' "$system_unit" 2>/dev/null ||
        fail "no system unit lib/systemd/system/horavex.service starting libexec/horavex/horavexd"
    for file in lib/sysusers.d/horavex.conf lib/tmpfiles.d/horavex.conf \
        share/dbus-1/system.d/org.horavex.Horavex1.conf \
        share/polkit-1/actions/org.horavex.Horavex1.policy \
        share/dbus-1/interfaces/org.horavex.Horavex1.xml share/man/man8/horavexd.8; do
        [ -s "$prefix/$file" ] || fail "no $file"
    done
    # The windows start for every user at login; a user's own entry of this name hides it.
    autostart="$prefix/etc/xdg/autostart/horavex.desktop"
    grep -qx 'Exec=horavex' "$autostart" 2>/dev/null ||
        fail "no autostart entry etc/xdg/autostart/horavex.desktop starting horavex"
    desktop-file-validate "$autostart" || fail "desktop-file-validate of the autostart entry"
fi

# --- What the entries name is there ---------------------------------------------------------------
grep -qx 'Exec=horavex' "$desktop" || fail "the desktop entry does not start horavex"
grep -qx 'Icon=horavex' "$desktop" || fail "the desktop entry's icon is not the installed one"
# The window's app id (Wayland) and WM_CLASS (X11) are the desktop entry's name.
grep -qx "StartupWMClass=$app_id" "$desktop" || fail "the desktop entry's StartupWMClass is not $app_id"
grep -qF "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$metainfo" \
    || fail "the metainfo does not launch the desktop entry"
grep -qF "<release version=\"$version\"" "$metainfo" || fail "the metainfo's release is not $version"
# A release entry per version of NEWS.md, with its date, newest first on both sides.
source_root="$(dirname "$0")/../.."
news=$(sed -nE 's/^## ([0-9][^ ]*) \(([0-9-]+)\)$/\1 \2/p' "$source_root/NEWS.md")
releases=$(sed -nE 's/.*<release version="([^"]+)" date="([^"]+)".*/\1 \2/p' "$metainfo")
[ -n "$news" ] && [ "$news" = "$releases" ] ||
    fail "the metainfo's releases ($releases) are not NEWS.md's ($news)"
[ "$(head -1 <<<"$news" | cut -d' ' -f1)" = "$version" ] || fail "NEWS.md's newest is not $version"
# The screenshot is the one shipped in the tree.
shot=$(sed -nE 's|.*<image[^>]*>https?://[^<]*/([^/<]+)</image>.*|\1|p' "$metainfo")
[ -n "$shot" ] && [ -f "$source_root/desktop/screenshots/$shot" ] ||
    fail "the metainfo's screenshot (${shot:-none}) is not in desktop/screenshots"

# The user unit starts the installed recorder.
grep -qE '^ExecStart=/.*/bin/horavex --record$' "$unit" || fail "the unit does not run horavex --record"
grep -qx 'WantedBy=default.target' "$unit" || fail "the unit is not wanted by default.target"

# --- The validators -------------------------------------------------------------------------------
desktop-file-validate "$desktop" || fail "desktop-file-validate"
appstreamcli validate --pedantic --no-net "$metainfo" >"$work/as.log" 2>&1 \
    || { cat "$work/as.log"; fail "appstreamcli validate"; }
# The unit, with its ExecStart pointed at the program under the temp prefix. systemd-analyze
# only mentions what it ignores: any word from it fails. (The user manager it sets up needs a
# runtime folder.)
sed "s|^ExecStart=.*/bin/horavex|ExecStart=$prefix/bin/horavex|" "$unit" >"$work/horavex-record.service"
mkdir -p "$work/runtime" && chmod 700 "$work/runtime"
unit_log=$(XDG_RUNTIME_DIR="$work/runtime" systemd-analyze verify --user --man=no \
    "$work/horavex-record.service" 2>&1)
[ $? -eq 0 ] && [ -z "$unit_log" ] || fail "systemd-analyze verify of the user unit: $unit_log"
# The catalog compiles, with both messages in it.
mkdir -p "$work/journal-root/usr/lib/systemd/catalog"
cp "$catalog" "$work/journal-root/usr/lib/systemd/catalog/"
journalctl --root="$work/journal-root" --update-catalog || fail "journalctl --update-catalog"
listed=$(journalctl --root="$work/journal-root" --list-catalog 2>&1)
for entry in '34c34515da0a4d9c887b815446ada522 horavex: Session started' \
    'b7a4f15b09f341ae945b33673d1059a7 horavex: Session ended'; do
    grep -qxF "$entry" <<<"$listed" || fail "the catalog lacks \"$entry\": $listed"
done
for page in horavex horavex-reg; do
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$prefix/share/man/man1/$page.1" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "man --warnings $page.1: $warnings"
    LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$prefix/share/man/man1/$page.1" 2>/dev/null \
        | grep -q "Horavex $version" || fail "$page.1 does not carry the version"
done

checks_done "install tree: all checks passed"
