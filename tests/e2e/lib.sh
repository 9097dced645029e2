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

cleanup() {
    for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$WORK"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# Starts Xvfb on a free display and a tray host on it.
start_display() {
    local n
    for n in $(seq 90 140); do
        [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
        Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >"$WORK/xvfb.log" 2>&1 &
        PIDS+=($!)
        export DISPLAY=":$n"
        wait_for "X server" 10 xdpyinfo && break
    done
    trayer --edge bottom --align right --widthtype pixel --width 120 --heighttype pixel \
        --height 24 --transparent false --tint 0xd4d0c8 >"$WORK/trayer.log" 2>&1 &
    PIDS+=($!)
    sleep 1
}

# wait_for WHAT SECONDS COMMAND...: retries COMMAND until it succeeds.
wait_for() {
    local what=$1 seconds=$2
    shift 2
    local end=$((SECONDS + seconds))
    until "$@" >/dev/null 2>&1; do
        [ $SECONDS -lt $end ] || { echo "timed out waiting for $what" >&2; return 1; }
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
    local pid=$1 seconds=${2:-15}
    wait_for "process $pid to end" "$seconds" bash -c "! kill -0 $pid 2>/dev/null"
}

# press_in WINDOW KEY...: focuses the window (there is no window manager) and types real keys.
press_in() {
    local window=$1
    shift
    xdotool windowfocus --sync "$window"
    xdotool key --clearmodifiers "$@"
}

# The program's windows belong to its window process, a child of the process started.
window_pids() { echo "$1" $(pgrep -P "$1" 2>/dev/null); }

# window_named PID TEXT: the visible window of PID (or of its window process) whose title is
# exactly TEXT.
window_named() {
    local w p
    for w in $(for p in $(window_pids "$1"); do xdotool search --onlyvisible --pid "$p"; done 2>/dev/null); do
        if [ "$(xdotool getwindowname "$w" 2>/dev/null)" = "$2" ]; then
            echo "$w"
            return 0
        fi
    done
    return 1
}

# The main window's id: its title starts with "Horavex - " once the first refresh has written it.
main_window() {
    local w p
    for w in $(for p in $(window_pids "$HORAVEX_PID"); do xdotool search --onlyvisible --pid "$p"; done 2>/dev/null); do
        case "$(xdotool getwindowname "$w" 2>/dev/null)" in
        "Horavex - "*) echo "$w"; return 0 ;;
        esac
    done
    return 1
}

# Waits for the tray icon, clicks it, waits for the main window and sets `main` to its id; the
# icon's window and geometry stay in ICON, X, Y, WIDTH and HEIGHT.
show_main_window() {
    wait_for "the tray icon" 20 window_named "$HORAVEX_PID" Horavex || fail "no tray icon"
    ICON=$(window_named "$HORAVEX_PID" Horavex)
    eval "$(xdotool getwindowgeometry --shell "$ICON")"
    xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) click 1
    wait_for "the main window" 10 main_window \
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
