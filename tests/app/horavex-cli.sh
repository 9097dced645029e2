#!/usr/bin/env bash
# Drives the program's command line as a user would: help, version, a wrong option, no display.
# None of these may touch the store, the autostart folder, the runtime folder or the working
# folder. Usage: horavex-cli.sh BIN_DIR VERSION
set -u

bin=$(cd "${1:?usage: horavex-cli.sh BIN_DIR VERSION}" && pwd) || exit 1
version=${2:?usage: horavex-cli.sh BIN_DIR VERSION}
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT INT TERM
mkdir -p "$work/home" "$work/data" "$work/config" "$work/run" "$work/cwd"
chmod 700 "$work/run"
. "$(dirname "$0")/../support/check.sh"

# run_program ARGS...: the program in the fresh folders. DISPLAY, WAYLAND_DISPLAY and
# QT_QPA_PLATFORM come from the caller's variables of those names with a HV_ prefix, unset when
# empty.
run_program() {
    (
        cd "$work/cwd" || exit 99
        unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM XDG_SESSION_TYPE
        [ -n "${HV_DISPLAY:-}" ] && export DISPLAY="$HV_DISPLAY"
        [ -n "${HV_WAYLAND_DISPLAY:-}" ] && export WAYLAND_DISPLAY="$HV_WAYLAND_DISPLAY"
        [ -n "${HV_QT_QPA_PLATFORM:-}" ] && export QT_QPA_PLATFORM="$HV_QT_QPA_PLATFORM"
        export HOME="$work/home" XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" \
            XDG_RUNTIME_DIR="$work/run"
        exec "$bin/horavex" "$@"
    )
}

# expect_program CODE ARGS...: expect CODE from run_program ARGS (output in $work/out and
# $work/err); the folders must stay empty.
expect_program() {
    local want=$1 left
    shift
    expect "$want" run_program "$@"
    left=$(find "$work/home" "$work/data" "$work/config" "$work/run" "$work/cwd" -mindepth 1)
    [ -z "$left" ] || fail "horavex $* left files behind: $left"
    rm -rf "${work:?}/home/"* "${work:?}/data/"* "${work:?}/config/"* "${work:?}/run/"* \
        "${work:?}/cwd/"*
}

# Help, with a display or without: exit 0, the text on standard output.
for option in --help -h; do
    HV_DISPLAY=:0 expect_program 0 "$option"
    grep -q '^Usage: horavex \[options\]' "$work/out" || fail "$option: no usage line"
    grep -q -- '--version' "$work/out" || fail "$option: the options are not listed"
    [ -s "$work/err" ] && fail "$option wrote to standard error: $(cat "$work/err")"
    expect_program 0 "$option"
done

# The version is the project's, and the store tool says the same.
for option in --version -v; do
    expect_program 0 "$option"
    [ "$(cat "$work/out")" = "Horavex $version" ] || fail "$option printed: $(cat "$work/out")"
done
"$bin/horavex-reg" --version >"$work/reg-version" 2>&1 || fail "horavex-reg --version failed"
cmp -s "$work/reg-version" "$work/out" || fail "horavex-reg --version: $(cat "$work/reg-version")"
# Qt's own options may come along.
expect_program 0 -platform offscreen --version

# A wrong command line: exit 2, the complaint on standard error only.
for args in --bogus -x --help=yes "extra-argument" "-platform" "--list --stats" \
    "--list --format xml" "--db x.db" "--dry-run" "--logins" "--stats --logins"; do
    HV_DISPLAY=:0 expect_program 2 $args
    [ -s "$work/out" ] && fail "$args wrote to standard output"
    grep -q "horavex --help" "$work/err" || fail "$args: no hint to --help: $(cat "$work/err")"
done

# No display: one line naming what is missing, exit 1, never Qt's abort.
no_display() {
    local message=$1
    shift
    expect_program 1 "$@"
    [ "$(wc -l <"$work/err")" -eq 1 ] || fail "$*: not one line: $(cat "$work/err")"
    grep -q "$message" "$work/err" || fail "$*: does not say $message: $(cat "$work/err")"
}
no_display 'neither DISPLAY nor WAYLAND_DISPLAY is set'
HV_WAYLAND_DISPLAY=wayland-9 HV_QT_QPA_PLATFORM=xcb no_display 'DISPLAY is not set'
HV_DISPLAY=:0 no_display 'WAYLAND_DISPLAY is not set' -platform wayland
# A display that is named but not there: Qt's reason on one line, exit 1.
HV_DISPLAY=:987 no_display 'cannot open a window' -platform xcb

checks_done "horavex command line: all checks passed"
