# Shared set-up for the end-to-end checks: a private X server with a tray host, fresh XDG
# folders, and helpers to drive the real program and read its store.
#
# A check script names its cases (add_case NAME [COMMAND...]; COMMAND defaults to the function
# case_NAME) and ends with run_cases "$@". Then:
#   SCRIPT --list                       its cases, one a line (CTest registers one test each)
#   SCRIPT [OPTIONS] BIN_DIR [CASE...]  runs the cases named (every case when none), each in
#                                       its own shell on fresh folders; a failed case does not
#                                       stop the others, and the end names the failed ones
#   OPTIONS: --shots DIR   screenshots go there (the scripts that take them)
#            --rounds N    repeat counts, where a script has them
# Several cases in one run of a script that sets SHARE_DISPLAY=yes share one X server and tray
# host (start_display), where a case does not need its own (start_display own: a case that
# takes the display away).
set -euo pipefail

E2E_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
SCRIPT_NAME=$(basename "$0" .sh)
unset DBUS_SESSION_BUS_ADDRESS WAYLAND_DISPLAY
export QT_QPA_PLATFORM=xcb
CASE=
CASE_NAMES=()
declare -A CASE_COMMANDS=()
PIDS=()

# add_case NAME [COMMAND [ARGS...]]: a case of this script, run by COMMAND (case_NAME unless
# given). Names are what CTest shows after the test's name: letters, digits and _.
add_case() {
    local name=$1
    shift
    [[ $name =~ ^[a-z0-9_]+$ ]] || { echo "bad case name: $name" >&2; exit 2; }
    [ -z "${CASE_COMMANDS[$name]:-}" ] || { echo "case $name named twice" >&2; exit 2; }
    [ $# -gt 0 ] || set -- "case_$name"
    CASE_NAMES+=("$name")
    CASE_COMMANDS[$name]=${*@Q}
}

e2e_usage() {
    echo "usage: $0 --list | $0 [--shots DIR] [--rounds N] BIN_DIR [CASE...]"
    echo "cases: ${CASE_NAMES[*]}"
}

# new_work: fresh folders for one case (the program's store, settings, runtime folder and
# working folder), and the case's processes ended when its shell ends.
new_work() {
    WORK=$(mktemp -d /tmp/horavex-e2e-XXXXXX)
    export XDG_DATA_HOME="$WORK/data" XDG_CONFIG_HOME="$WORK/config" XDG_RUNTIME_DIR="$WORK/run"
    mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR" "$WORK/cwd"
    chmod 700 "$XDG_RUNTIME_DIR"
    DB="$XDG_DATA_HOME/horavex/registry.db"
    PIDS=()
    HORAVEX_PID=
    trap cleanup EXIT
}

# use_bin_dir BIN_DIR: the programs under test.
use_bin_dir() {
    BIN_DIR=$(cd "$1" && pwd)
    HORAVEX="$BIN_DIR/horavex"
    REG_TOOL="$BIN_DIR/horavex-reg"
    # Failure pictures go into the build tree (next to bin/), one per failed case, named by the
    # script, the case and the time.
    FAILURE_DIR="$BIN_DIR/../e2e-failures"
}

# e2e_setup BIN_DIR: for a script without cases (the benchmarks): the programs and fresh
# folders, as for one case.
e2e_setup() {
    use_bin_dir "$1"
    new_work
}

run_cases() {
    local list=0
    SHOTS= ROUNDS=
    while [ $# -gt 0 ]; do
        case $1 in
        --list) list=1; shift ;;
        --shots) SHOTS=${2:?--shots needs a folder}; shift 2 ;;
        --rounds) ROUNDS=${2:?--rounds needs a number}; shift 2 ;;
        -h | --help) e2e_usage; exit 0 ;;
        --) shift; break ;;
        -*) e2e_usage >&2; exit 2 ;;
        *) break ;;
        esac
    done
    if [ $list = 1 ]; then
        printf '%s\n' "${CASE_NAMES[@]}"
        exit 0
    fi
    [ $# -ge 1 ] || { e2e_usage >&2; exit 2; }
    use_bin_dir "$1"
    shift
    [ -z "$SHOTS" ] || mkdir -p "$SHOTS"
    local selected=("$@") name status failed=() took
    [ $# -gt 0 ] || selected=("${CASE_NAMES[@]}")
    for name in "${selected[@]}"; do
        [ -n "${CASE_COMMANDS[$name]:-}" ] || { echo "$SCRIPT_NAME: no case $name" >&2; e2e_usage >&2; exit 2; }
    done
    if [ ${#selected[@]} -gt 1 ] && [ "${SHARE_DISPLAY:-}" = yes ]; then
        # The cases' shared display, in folders of its own: it outlives each case's.
        new_work
        start_display own
        SHARED_DISPLAY=$DISPLAY SHARED_XVFB=$XVFB_PID SHARED_XVFB_START=$(proc_start "$XVFB_PID")
        unset DISPLAY
    fi
    for name in "${selected[@]}"; do
        echo "=== $SCRIPT_NAME.$name"
        took=$SECONDS
        set +e
        (
            set -e
            CASE=$name
            new_work
            eval "${CASE_COMMANDS[$name]}"
        )
        status=$?
        set -e
        took=$((SECONDS - took))
        if [ $status -eq 0 ]; then
            echo "=== $SCRIPT_NAME.$name: passed (${took}s)"
        else
            echo "=== $SCRIPT_NAME.$name: FAILED (${took}s)"
            failed+=("$name")
        fi
    done
    if [ ${#failed[@]} -gt 0 ]; then
        echo "$SCRIPT_NAME: ${#failed[@]} of ${#selected[@]} cases failed: ${failed[*]}" >&2
        exit 1
    fi
    echo "$SCRIPT_NAME: all ${#selected[@]} cases passed"
}

# running PID [START]: the process has not ended and is still the one meant: this shell's child,
# or the process that started at START (clock ticks since boot, from proc_start). Process ids
# come round again quickly on a busy machine, so a bare id may by now name another process.
running() {
    local stat fields
    stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
    read -r -a fields <<<"${stat##*) }"
    [ "${fields[0]}" != Z ] || return 1
    if [ -n "${2:-}" ]; then
        [ "${fields[19]}" = "$2" ]
    else
        [ "${fields[1]}" = "$BASHPID" ]
    fi
}

# own_processes REGEX: the processes whose whole command line matches REGEX and that belong to
# this check (its data folder in their environment): other checks may run theirs meanwhile.
own_processes() {
    local p
    for p in $(pgrep -f -x "$1"); do
        if tr '\0' '\n' <"/proc/$p/environ" 2>/dev/null | grep -qxF "XDG_DATA_HOME=$XDG_DATA_HOME"; then
            echo "$p"
        fi
    done
}

proc_start() {
    local stat fields
    stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
    read -r -a fields <<<"${stat##*) }"
    echo "${fields[19]}"
}

# Ends the case's processes, also the program's that this shell did not start itself (a session
# manager's), so that none is left on a display the next case shares.
cleanup() {
    local pid
    for pid in "${PIDS[@]}"; do running "$pid" && kill "$pid" 2>/dev/null || true; done
    for pid in $(own_processes "$BIN_DIR/horavex(-gui)?( .*)?"); do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    [ -n "${KEEP_WORK:-}" ] || rm -rf "$WORK"
}

# What the display shows: each visible window of the program, its title and place.
seen_windows() {
    local w
    [ -n "${DISPLAY:-}" ] && [ -n "${HORAVEX_PID:-}" ] || return 0
    echo "windows of process $HORAVEX_PID:"
    for w in $(program_windows "$HORAVEX_PID"); do
        eval "$(xdotool getwindowgeometry --shell "$w" 2>/dev/null)" 2>/dev/null || continue
        echo "  $w \"$(xdotool getwindowname "$w" 2>/dev/null)\" at $X,$Y size ${WIDTH}x$HEIGHT"
    done
}

# Prints what was seen (the program's windows and the end of its output), saves a picture of
# the screen into the build tree, and ends the check.
fail() {
    echo "FAIL: $*" >&2
    {
        if [ -n "${HORAVEX_PID:-}" ] && ! running "$HORAVEX_PID"; then
            local status=0
            wait "$HORAVEX_PID" 2>/dev/null || status=$?
            echo "the program (process $HORAVEX_PID) has ended, status $status"
        fi
        seen_windows
        # Where a program that stopped answering is held up.
        if [ -n "${HORAVEX_PID:-}" ] && running "$HORAVEX_PID" && command -v gdb >/dev/null; then
            local p
            for p in $HORAVEX_PID $(pgrep -P "$HORAVEX_PID"); do
                echo "the threads of process $p ($(tr '\0' ' ' <"/proc/$p/cmdline" 2>/dev/null)):"
                timeout 60 gdb -p "$p" -batch -nx -ex "thread apply all bt 12" 2>/dev/null \
                    | grep '^#\|^Thread' | sed 's/^/  /'
            done
        fi
        if [ -s "$WORK/horavex.log" ]; then
            echo "the program's last output:"
            tail -n 20 "$WORK/horavex.log" | sed 's/^/  /'
        fi
    } >&2 || true
    if [ -n "${DISPLAY:-}" ]; then
        local shot
        shot="$FAILURE_DIR/$SCRIPT_NAME${CASE:+.$CASE}-$(date +%H%M%S).png"
        mkdir -p "$FAILURE_DIR" && import -window root "$shot" 2>/dev/null \
            && echo "screenshot: $(realpath "$shot")" >&2
    fi
    exit 1
}

# start_display [own]: an X server with a tray host: the cases' shared one while it is up, else
# (and always with "own") Xvfb on a free display and a tray host on it, for this case alone. The
# X server picks the display number itself (-displayfd), so checks running side by side never
# share one.
start_display() {
    if [ "${1:-}" != own ] && [ -n "${SHARED_DISPLAY:-}" ] && running "$SHARED_XVFB" "$SHARED_XVFB_START" \
        && DISPLAY=$SHARED_DISPLAY xdotool search --name '^panel$' >/dev/null 2>&1; then
        export DISPLAY=$SHARED_DISPLAY
        XVFB_PID=
        return 0
    fi
    start_bare_display
    start_tray_host
}

# start_bare_display: Xvfb on a free display for this case alone, without a tray host (a
# desktop without a tray; start_tray_host adds one later).
start_bare_display() {
    : >"$WORK/display"
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$WORK/display" >"$WORK/xvfb.log" 2>&1 &
    XVFB_PID=$!
    PIDS+=($XVFB_PID)
    wait_for "the X server's display number" 60 grep -q '[0-9]' "$WORK/display" \
        || fail "Xvfb did not start: $(cat "$WORK/xvfb.log")"
    export DISPLAY=":$(tr -dc 0-9 <"$WORK/display")"
    wait_for "X server" 60 xdpyinfo || fail "no X server on $DISPLAY"
}

# start_tray_host: the tray host on the display, once it has its panel.
start_tray_host() {
    TRAY_PID=
    wait_for "the tray host" 60 tray_up || fail "the tray host did not start: $(cat "$WORK/trayer.log")"
}

# The X server goes away at once, as at the end of a desktop session (a case's own display).
stop_display() { [ -n "$XVFB_PID" ] && kill -KILL "$XVFB_PID"; }

# tray_up: the tray host's panel is there; a tray host that ended without one (it could not
# reach the display yet) is started again.
tray_up() {
    xdotool search --name '^panel$' >/dev/null 2>&1 && return 0
    if [ -z "$TRAY_PID" ] || ! running "$TRAY_PID"; then
        trayer --edge bottom --align right --widthtype pixel --width 120 --heighttype pixel \
            --height 24 --transparent false --tint 0xd4d0c8 >>"$WORK/trayer.log" 2>&1 &
        TRAY_PID=$!
        PIDS+=($TRAY_PID)
    fi
    return 1
}

# wait_for WHAT SECONDS COMMAND...: retries COMMAND until it succeeds; on time-out prints what
# the command said the last time. COMMAND runs in this shell (it may set variables).
wait_for() {
    local what=$1 seconds=$2
    shift 2
    local end=$((SECONDS + seconds))
    until "$@" >"$WORK/wait.out" 2>&1; do
        if [ $SECONDS -ge $end ]; then
            echo "timed out after ${seconds}s waiting for $what" >&2
            [ ! -s "$WORK/wait.out" ] || echo "  last seen: $(head -c 400 "$WORK/wait.out")" >&2
            return 1
        fi
        sleep 0.2
    done
}

reg() { "$REG_TOOL" --db "$DB" "$@"; }

# The value's line from an export, e.g. value_line 'Software\Horavex\Logz' 'Log 0'.
value_line() { reg query "HKLM\\$1" "$2" 2>/dev/null | grep -i "^\"$2\"=" ; }
has_value() { value_line "$1" "$2" >/dev/null; }

# Decodes a REG_BINARY double from a hex: line to a number.
hex_double() {
    local hex=${1#*hex:}
    perl -e 'my @b = map { hex } split /,/, $ARGV[0]; print unpack("d<", pack("C8", @b)), "\n"' \
        "${hex//[[:space:]\\]/}"
}

# A date value (days since 1899-12-30) as the comma-separated bytes of a REG_BINARY double.
as_hex() { perl -e 'print join ",", map { sprintf "%02x", $_ } unpack "C8", pack "d<", $ARGV[0]' "$1"; }

# The sample log key, as .reg text: Monday 3 June 2002 09:15-17:42 (seed0), a crash on Tuesday
# 4 June 23:00 with its last stamp at 01:00 the next day (seed1), and Sunday 2 June 2002 07:30
# without a known end (seed2).
sample_log() {
    cat <<REG
[HKEY_LOCAL_MACHINE\\Software\\Horavex\\Logz]
"Log 0"=hex:$(as_hex 37410.38541666666)
"Log 0 user"="seed0"
"Log 0+"=hex:$(as_hex 37410.7375)
"Log 1"=hex:$(as_hex 37411.958333333336)
"Log 1 user"="seed1"
"Log 1!"=hex:$(as_hex 37412.041666666664)
"Log 2"=hex:$(as_hex 37409.3125)
"Log 2 user"="seed2"
REG
}

# Now as days since 1899-12-30, local time, like the program's clock.
now_days() {
    perl -MPOSIX -e 'my @t = localtime; my $s = mktime(@t); my $off = (POSIX::mktime(@t) - POSIX::mktime(gmtime($s)));
        printf "%.10f\n", ($s + $off) / 86400 + 25569'
}

start_horavex() {
    (cd "$WORK/cwd" && exec "$HORAVEX") >"$WORK/horavex.log" 2>&1 &
    HORAVEX_PID=$!
    PIDS+=($HORAVEX_PID)
}

# Waits until the program ends, at most SECONDS.
wait_exit() {
    local pid=$1 seconds=${2:-60}
    local start
    start=$(proc_start "$pid") || return 0
    ended() { ! running "$1" "$2"; }
    wait_for "process $pid to end" "$seconds" ended "$pid" "$start"
}

# framed WINDOW: the window manager has framed the window (it announced the frame's extents).
framed() { xprop -id "$1" _NET_FRAME_EXTENTS | grep -q '='; }

# wait_for_wm: waits for a window manager on the display.
wait_for_wm() {
    wait_for "the window manager" 60 bash -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"' \
        || fail "the window manager did not start"
}

# popup_menu PID: the visible popup of the process (a top-level window the window manager
# leaves alone, as menus are; the tray icon is one too, but inside the tray), if one is up.
popup_menu() {
    local w
    for w in $(program_windows "$1"); do
        if xwininfo -id "$w" 2>/dev/null | grep -q 'Override Redirect State: yes' \
            && xwininfo -children -id "$w" 2>/dev/null | grep -q 'Parent window id: .*(the root window)'; then
            echo "$w"
            return 0
        fi
    done
    return 1
}

# menu_key PID KEY: waits for the process's menu and presses KEY in it. A menu takes the
# keyboard only just after it is shown, so a key pressed in between is lost: the key is pressed
# again while the menu stays up (a menu that took the key closes).
menu_key() {
    local pid=$1 key=$2 end=$((SECONDS + 60)) pressed=-10
    wait_for "the menu" 60 popup_menu "$pid" || fail "no menu came up"
    while popup_menu "$pid" >/dev/null; do
        [ $SECONDS -lt $end ] || fail "the menu did not take the key $key"
        if [ $((SECONDS - pressed)) -ge 5 ]; then
            xdotool key "$key"
            pressed=$SECONDS
        fi
        sleep 0.2
    done
}

# press_in WINDOW KEY...: focuses the window (there is no window manager) and types real keys.
press_in() {
    local window=$1
    shift
    xdotool windowfocus --sync "$window"
    xdotool key --clearmodifiers "$@"
}

# The program's windows belong to its window process, a child of the process started:
# program_windows PID lists the visible windows of PID and of its children.
program_windows() {
    local p
    for p in "$1" $(pgrep -P "$1" 2>/dev/null); do
        xdotool search --onlyvisible --pid "$p" 2>/dev/null || true
    done
}

# window_named PID TEXT: the visible window of PID (or of its window process) whose title is
# exactly TEXT.
window_named() {
    local w
    for w in $(program_windows "$1"); do
        if [ "$(xdotool getwindowname "$w" 2>/dev/null)" = "$2" ]; then
            echo "$w"
            return 0
        fi
    done
    return 1
}

# The main window's id: its title starts with "Horavex - " once the first refresh has written it.
main_window() {
    local w
    for w in $(program_windows "$HORAVEX_PID"); do
        case "$(xdotool getwindowname "$w" 2>/dev/null)" in
        "Horavex - "*) echo "$w"; return 0 ;;
        esac
    done
    return 1
}

# Waits for the tray icon, clicks it, waits for the main window and sets `main` to its id; the
# icon's window and geometry stay in ICON, X, Y, WIDTH and HEIGHT.
show_main_window() {
    wait_for "the tray icon" 60 window_named "$HORAVEX_PID" Horavex || fail "no tray icon"
    ICON=$(window_named "$HORAVEX_PID" Horavex)
    eval "$(xdotool getwindowgeometry --shell "$ICON")"
    xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) click 1
    wait_for "the main window" 60 main_window \
        || fail "a click on the tray icon did not show the main window"
    main=$(main_window)
}

# The slot that holds this boot's session, found by its boot id.
boot_session_slot() {
    local boot
    boot=$(cat /proc/sys/kernel/random/boot_id)
    reg export 'HKLM\Software\Horavex\Logz' 2>/dev/null |
        BOOT=$boot perl -ne 'print "$1\n" if /^"Log (\d+) boot"="\Q$ENV{BOOT}\E"/' | head -1
}

# seed_sessions COUNT: a fresh store with COUNT older sessions, each with a logout, and
# MaxLogSize 999, so nothing is trimmed.
seed_sessions() {
    rm -rf "$XDG_DATA_HOME/horavex" "$XDG_CONFIG_HOME/autostart"
    mkdir -p "$(dirname "$DB")"
    {
        echo 'Windows Registry Editor Version 5.00'
        echo
        echo '[HKEY_LOCAL_MACHINE\Software\Horavex]'
        echo '"MaxLogSize"=dword:000003e7'
        echo
        echo '[HKEY_LOCAL_MACHINE\Software\Horavex\Logz]'
        perl -e 'for my $i (0 .. $ARGV[0] - 1) {
            my $login = 40000 + ($ARGV[0] - $i);
            my $hex = sub { join ",", map { sprintf "%02x", $_ } unpack "C8", pack "d<", $_[0] };
            printf "\"Log %d\"=hex:%s\n\"Log %d user\"=\"seed%d\"\n\"Log %d+\"=hex:%s\n",
                $i, $hex->($login), $i, $i, $i, $hex->($login + 0.25);
        }' "$1"
    } >"$WORK/seed.reg"
    reg import "$WORK/seed.reg" >/dev/null || fail "cannot seed the store"
}

# early_term DELAY: runs the program and ends it with SIGTERM DELAY ms after it has a handler
# for it; prints "ROUTED STORE_BEFORE STATUS" (early-term.pl).
early_term() {
    perl "$E2E_DIR/early-term.pl" "$HORAVEX" "$DB" "$1" "$WORK/cwd" "$WORK/horavex.log"
}

# start_plain_bus NAME FILE LOG: a bus daemon of the case's own (session bus rules), ended with
# the case; its address in FILE once it listens.
start_plain_bus() {
    dbus-daemon --session --nofork --nopidfile --print-address=3 3>"$2" >"$3" 2>&1 &
    PIDS+=($!)
    wait_for "the $1" 60 test -s "$2" || fail "no $1"
}

# A session bus of our own, so no desktop service of the machine answers in the tests' place.
start_session_bus() {
    start_plain_bus "session bus" "$WORK/bus-address" "$WORK/dbus.log"
    DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$WORK/bus-address")
    export DBUS_SESSION_BUS_ADDRESS
}

# Screen readers' bus (start_session_bus first): the program's windows as AT-SPI objects
# (states, names, actions).
start_accessibility() {
    export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
    /usr/libexec/at-spi-bus-launcher --launch-immediately --a11y=1 >"$WORK/atspi.log" 2>&1 &
    PIDS+=($!)
    wait_for "the accessibility bus" 60 \
        gdbus call --session --dest org.a11y.Bus --object-path /org/a11y/bus \
        --method org.a11y.Bus.GetAddress || fail "no accessibility bus"
}

# need_faketime: LIBFAKETIME, the library that moves the program's clock.
need_faketime() {
    LIBFAKETIME=$(ls /usr/lib/*/faketime/libfaketime.so.1 2>/dev/null | head -1)
    [ -n "$LIBFAKETIME" ] || fail "libfaketime is missing (Debian package faketime)"
}
