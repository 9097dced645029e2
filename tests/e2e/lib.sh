# Shared set-up for the end-to-end checks: a private X server with a tray host, fresh XDG
# folders, and helpers to drive the real program and read its store.
set -euo pipefail

BIN_DIR=$(cd "${1:?usage: $0 BIN_DIR}" && pwd)
HORAVEX="$BIN_DIR/horavex"
REG_TOOL="$BIN_DIR/horavex-reg"
WORK=$(mktemp -d /tmp/horavex-e2e-XXXXXX)
export XDG_DATA_HOME="$WORK/data" XDG_CONFIG_HOME="$WORK/config" XDG_RUNTIME_DIR="$WORK/run"
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR" "$WORK/cwd"
chmod 700 "$XDG_RUNTIME_DIR"
unset DBUS_SESSION_BUS_ADDRESS WAYLAND_DISPLAY
export QT_QPA_PLATFORM=xcb
DB="$XDG_DATA_HOME/horavex/registry.db"
PIDS=()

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
        [ "${fields[1]}" = "$$" ]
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

cleanup() {
    for pid in "${PIDS[@]}"; do running "$pid" && kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    [ -n "${KEEP_WORK:-}" ] || rm -rf "$WORK"
}
trap cleanup EXIT

# Failure pictures go into the build tree (next to bin/), one per failed check, named by the
# script and the time.
FAILURE_DIR="$BIN_DIR/../e2e-failures"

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
        shot="$FAILURE_DIR/$(basename "$0" .sh)-$(date +%H%M%S).png"
        mkdir -p "$FAILURE_DIR" && import -window root "$shot" 2>/dev/null \
            && echo "screenshot: $(realpath "$shot")" >&2
    fi
    exit 1
}

# Starts Xvfb on a free display and a tray host on it. The X server picks the display number
# itself (-displayfd), so checks running side by side never share one.
start_display() {
    : >"$WORK/display"
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$WORK/display" >"$WORK/xvfb.log" 2>&1 &
    XVFB_PID=$!
    PIDS+=($XVFB_PID)
    wait_for "the X server's display number" 60 grep -q '[0-9]' "$WORK/display" \
        || fail "Xvfb did not start: $(cat "$WORK/xvfb.log")"
    export DISPLAY=":$(tr -dc 0-9 <"$WORK/display")"
    wait_for "X server" 60 xdpyinfo || fail "no X server on $DISPLAY"
    TRAY_PID=
    wait_for "the tray host" 60 tray_up || fail "the tray host did not start: $(cat "$WORK/trayer.log")"
}

# The X server goes away at once, as at the end of a desktop session.
stop_display() { kill -KILL "$XVFB_PID"; }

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
