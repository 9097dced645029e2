#!/usr/bin/env bash
# Installs the build into a temp prefix and checks the tree as a desktop and a packager see it:
# the files at their places, the desktop entry, the AppStream metainfo and the man pages through
# their validators; then builds the Debian package and checks its fields and contents.
# Usage: install-tree.sh BUILD_DIR VERSION
set -uo pipefail

build=$(cd "${1:?usage: install-tree.sh BUILD_DIR VERSION}" && pwd) || exit 1
version=${2:?usage: install-tree.sh BUILD_DIR VERSION}
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT INT TERM
prefix="$work/prefix"
app_id=org.horavex.Horavex
failures=0

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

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

# --- What the entries name is there ---------------------------------------------------------------
grep -qx 'Exec=horavex' "$desktop" || fail "the desktop entry does not start horavex"
grep -qx 'Icon=horavex' "$desktop" || fail "the desktop entry's icon is not the installed one"
grep -qF "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$metainfo" \
    || fail "the metainfo does not launch the desktop entry"
grep -qF "<release version=\"$version\"" "$metainfo" || fail "the metainfo's release is not $version"

# --- The validators -------------------------------------------------------------------------------
desktop-file-validate "$desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$metainfo" >"$work/as.log" 2>&1 \
    || { cat "$work/as.log"; fail "appstreamcli validate"; }
for page in horavex horavex-reg; do
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$prefix/share/man/man1/$page.1" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "man --warnings $page.1: $warnings"
    LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$prefix/share/man/man1/$page.1" 2>/dev/null \
        | grep -q "Horavex $version" || fail "$page.1 does not carry the version"
done

# --- The Debian package ---------------------------------------------------------------------------
(cd "$work" && cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/package") \
    >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; fail "cpack -G DEB failed"; exit 1; }
deb=$(ls "$work/package/horavex_${version}_"*.deb 2>/dev/null | head -1)
if [ -z "$deb" ]; then
    ls "$work/package" >&2
    fail "no horavex_${version}_ARCH.deb"
    exit 1
fi
[ "$(dpkg-deb -f "$deb" Package)" = horavex ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version"
[ "$(dpkg-deb -f "$deb" Architecture)" = "$(dpkg --print-architecture)" ] || fail "architecture"
dpkg-deb -f "$deb" Description | grep -q ';' && fail "the description is cut into a list"
depends=$(dpkg-deb -f "$deb" Depends)
for package in libqt6widgets6 libqt6gui6 libqt6core6 libsqlite3-0 fonts-wine; do
    grep -qE "(^|, )$package( |,|$)" <<<"$depends" || fail "Depends lacks $package: $depends"
done
dpkg-deb -c "$deb" | awk '{print $NF}' >"$work/contents"
for file in ./usr/bin/horavex ./usr/bin/horavex-reg ./usr/share/applications/$app_id.desktop \
    ./usr/share/metainfo/$app_id.metainfo.xml ./usr/share/icons/hicolor/48x48/apps/horavex.png \
    ./usr/share/icons/hicolor/scalable/apps/horavex.svg ./usr/share/man/man1/horavex.1 \
    ./usr/share/man/man1/horavex-reg.1 ./usr/share/doc/horavex/README.md; do
    grep -qxF "$file" "$work/contents" || fail "the package lacks $file"
done
# The packaged program runs from its own place, with nothing from the build folder.
dpkg-deb -x "$deb" "$work/root"
out=$("$work/root/usr/bin/horavex" --version 2>&1)
[ "$out" = "Horavex $version" ] || fail "packaged horavex --version printed: $out"
# apt resolves its dependencies (a simulation: nothing is installed).
if command -v apt-get >/dev/null; then
    apt-get install -s -q "$deb" >"$work/apt.log" 2>&1 \
        || { cat "$work/apt.log"; fail "apt-get cannot install the package"; }
fi

[ "$failures" -eq 0 ] || exit 1
echo "install tree and package: all checks passed"
