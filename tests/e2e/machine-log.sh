#!/usr/bin/env bash
# Two people on one machine, each at a desktop of their own, and the machine's log kept by the
# service: a system bus of its own (dbus-daemon with our policy, python3-dbusmock's logind and
# polkitd), horavexd started on it as _horavex, and two throw-away accounts (useradd, removed
# with userdel -r at the end), each with an X server, a tray host, a session bus with the
# accessibility bus, and the real `horavex` run as that account. What each person sees is read
# through AT-SPI as a screen reader reads it (machine_view.py, run as that person); the
# machine's log through the service's own reads (machine_bus.py).
# Usage: machine-log.sh --list | machine-log.sh [--shots DIR] BIN_DIR [CASE...]   (lib.sh)
source "$(dirname "$0")/lib.sh"

SYSTEM_USERS=()
declare -A USER_DIR=() USER_PID=() USER_DISPLAY=()
source "$(dirname "$0")/machine-lib.sh"

# polkit ACTION...: the actions polkit allows from now on (none: it refuses every one).
polkit() { machine_bus polkit "$SYSTEM_BUS" "$@"; }

# asked_polkit ACTION: the service asked polkit about ACTION (the mock logs every call).
asked_polkit() { grep -q "CheckAuthorization.*$1" "$MACHINE/polkitd.log"; }

# --- The people ---------------------------------------------------------------------------------

# new_person VAR: a throw-away account (no administrator), its name in VAR, removed at the end.
new_person() {
    local name
    [ "$(id -u)" = 0 ] || fail "the accounts are made with useradd: run as root"
    name=hvxw$(od -An -N4 -tx1 /dev/urandom | tr -d ' \n')
    useradd --create-home --shell /bin/sh "$name" || fail "useradd $name failed"
    SYSTEM_USERS+=("$name")
    printf -v "$1" %s "$name"
    USER_DIR[$name]=$(getent passwd "$name" | cut -d: -f6)
}

# person_command NAME: PERSON_COMMAND, the start of a command line that runs as NAME, with NAME's
# own environment (its home as the working folder, XDG folders, display and session bus, and the
# machine's system bus) and nothing of this shell's.
person_command() {
    local name=$1 home=${USER_DIR[$1]}
    local env=(HOME="$home" USER="$name" LOGNAME="$name" PATH=/usr/local/bin:/usr/bin:/bin
        LANG=C.UTF-8 LC_ALL=C.UTF-8 XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config"
        XDG_RUNTIME_DIR="$home/run" QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
        DBUS_SYSTEM_BUS_ADDRESS="$SYSTEM_BUS" HORAVEX_SERVICE_FILES="$SERVICE_FILES")
    [ -z "${USER_DISPLAY[$name]:-}" ] || env+=(DISPLAY="${USER_DISPLAY[$name]}")
    [ ! -s "$home/run/bus-address" ] || env+=(DBUS_SESSION_BUS_ADDRESS="$(head -n 1 "$home/run/bus-address")")
    PERSON_COMMAND=(setpriv --reuid="$name" --regid="$(id -g "$name")" --init-groups
        env -i -C "$home" "${env[@]}")
}

# as_person NAME COMMAND...: COMMAND as NAME (person_command).
as_person() {
    person_command "$1"
    "${PERSON_COMMAND[@]}" "${@:2}"
}

# spawn_as NAME LOG COMMAND...: COMMAND as NAME in the background, its output to LOG; its process
# id (COMMAND's own: setpriv and env replace themselves) in SPAWNED.
spawn_as() {
    person_command "$1"
    "${PERSON_COMMAND[@]}" "${@:3}" >"$2" 2>&1 &
    SPAWNED=$!
    PIDS+=($SPAWNED)
}

# The person's own store (settings; a per-user log only without the service).
person_reg() { as_person "$1" "$REG_TOOL" --db "${USER_DIR[$1]}/.local/share/horavex/registry.db" "${@:2}"; }

# start_desktop NAME: NAME's display (Xvfb and a tray host), session bus and accessibility bus,
# and NAME's own settings: the log shown with the main window.
start_desktop() {
    local name=$1 home=${USER_DIR[$1]}
    start_display own
    USER_DISPLAY[$name]=$DISPLAY
    unset DISPLAY
    as_person "$name" mkdir -p -m 700 "$home/run"
    as_person "$name" mkdir -p "$home/.local/share/horavex" "$home/.config"
    spawn_as "$name" "$WORK/$name-dbus.log" dbus-daemon --session --nofork --nopidfile --print-address=3 \
        3>"$home/run/bus-address"
    wait_for "$name's session bus" 60 test -s "$home/run/bus-address" || fail "no session bus for $name"
    spawn_as "$name" "$WORK/$name-atspi.log" /usr/libexec/at-spi-bus-launcher --launch-immediately --a11y=1
    wait_for "$name's accessibility bus" 60 as_person "$name" gdbus call --session --dest org.a11y.Bus \
        --object-path /org/a11y/bus --method org.a11y.Bus.GetAddress || fail "no accessibility bus for $name"
    as_person "$name" "$REG_TOOL" --db "$home/.local/share/horavex/registry.db" import - <<REG >/dev/null \
        || fail "cannot seed $name's settings"
Windows Registry Editor Version 5.00

[HKEY_LOCAL_MACHINE\\Software\\Horavex]
"ShowLog"=dword:00000001
REG
}

# start_windows NAME: `horavex` as NAME at NAME's desktop, its main window shown from the tray.
start_windows() {
    local name=$1
    spawn_as "$name" "$WORK/$name-horavex.log" "$HORAVEX"
    USER_PID[$name]=$SPAWNED
    seen_by "$name"
    show_main_window
}

# end_windows NAME: SIGTERM, as at a logout; waits for the program's end.
end_windows() {
    kill -TERM "${USER_PID[$1]}"
    wait_exit "${USER_PID[$1]}" 60 || { seen_by "$1"; fail "$1's program did not end at SIGTERM"; }
}

# window_process NAME: the process that shows NAME's main window, and when it started.
window_process() {
    seen_by "$1"
    local pid
    pid=$(xdotool getwindowpid "$(main_window)") || fail "no main window for $1"
    echo "$pid $(proc_start "$pid")"
}

# seen_by NAME: lib.sh's display helpers (and a failure's picture) work on NAME's desktop.
seen_by() {
    export DISPLAY=${USER_DISPLAY[$1]}
    HORAVEX_PID=${USER_PID[$1]}
    cp "$WORK/$1-horavex.log" "$WORK/horavex.log" 2>/dev/null || true
}

# view NAME COMMAND ARGS...: machine_view.py as NAME on NAME's program.
view() { as_person "$1" /usr/bin/python3 "$E2E_DIR/machine_view.py" "$2" "${USER_PID[$1]}" "${@:3}"; }

# rows_are NAME EXPECTED_JSON: NAME's grid shows EXPECTED's rows: day, date, start and end of
# each, in the grid's order (newest first); the running session's end and duration are not
# compared (machine_bus.py rows).
rows_are() {
    view "$1" read | EXPECTED=$2 /usr/bin/python3 -c '
import json, os, sys
view, expected = json.load(sys.stdin), json.loads(os.environ["EXPECTED"])
rows = (view["main"] or {}).get("rows") or []
print(json.dumps(rows))
sys.exit(0 if len(rows) == len(expected) and all(r[:len(e)] == e for r, e in zip(rows, expected)) else 1)'
}

# The machine's log as the grid shows it, from the service.
machine_rows() { machine_bus rows "$SYSTEM_BUS"; }

# wait_rows NAME EXPECTED WHAT
wait_rows() {
    wait_for "$3" 60 rows_are "$1" "$2" || { seen_by "$1"; fail "$3: $1's grid differs from $2"; }
}

# message_boxes NAME: NAME's shown message boxes (windows read as alerts or dialogs) with their
# texts, as JSON ([] when none); fails when NAME's windows cannot be read.
message_boxes() {
    view "$1" read | /usr/bin/python3 -c '
import json, sys
print(json.dumps([w for w in json.load(sys.stdin)["others"] if w["role"] in ("alert", "dialog")]))'
}

# main_texts NAME: the texts of NAME's main window other than the grid's, one a line.
main_texts() {
    view "$1" read | /usr/bin/python3 -c '
import json, sys
for role, text in json.load(sys.stdin)["main"]["texts"]:
    print(role + ": " + text)'
}

# window_texts NAME TITLE: the texts of NAME's shown window whose title starts with TITLE.
window_texts() {
    view "$1" read | TITLE=$2 /usr/bin/python3 -c '
import json, os, sys
for window in json.load(sys.stdin)["others"]:
    if window["title"].startswith(os.environ["TITLE"]):
        for role, text in window["texts"]:
            print(role + ": " + text)'
}

# The conditions the cases wait for. grep reads its whole input (no -q): a reader that
# stopped at the first match would cut the pipe, and the writer's failure would fail the check.
machine_setting_is() {
    [ "$(machine_bus settings "$SYSTEM_BUS" | KEY=$1 /usr/bin/python3 -c 'import json, os, sys; print(json.load(sys.stdin)[os.environ["KEY"]])')" = "$2" ]
}
field_is() { window_texts "$1" "Horavex Options" | grep -xF "text: $2 = $3" >/dev/null; }
has_message_box() {
    local boxes
    boxes=$(message_boxes "$1") && [ "$boxes" != "[]" ]
}
no_message_box() {
    local boxes
    boxes=$(message_boxes "$1") && [ "$boxes" = "[]" ]
}
has_window() {
    local texts
    texts=$(window_texts "$1" "$2") && [ -n "$texts" ]
}
no_window() {
    local texts
    texts=$(window_texts "$1" "$2") && [ -z "$texts" ]
}
says_not_kept() { main_texts "$1" | grep -i "not.*kept" >/dev/null; }
kept_again() {
    local texts
    texts=$(main_texts "$1") && ! grep -qi "not.*kept" <<<"$texts"
}
ticked_in_options() { window_texts "$1" "Horavex Options" | grep -xF "check box: $2 [x]" >/dev/null; }
unticked_in_options() { window_texts "$1" "Horavex Options" | grep -xF "check box: $2" >/dev/null; }
own_setting_is() { person_reg "$1" query 'HKLM\Software\Horavex' "$2" | grep -i "=dword:$3" >/dev/null; }
own_session_of() { person_reg "$1" export 'HKLM\Software\Horavex\Logz' | grep -E "^\"Log [0-9]+ user\"=\"$1\"\$" >/dev/null; }
safe_mode() { machine_bus settings "$SYSTEM_BUS" | /usr/bin/python3 -c 'import json, sys; print(json.load(sys.stdin)["SafeMode"])'; }
safe_mode_is() { [ "$(safe_mode)" = "$1" ]; }
count() { /usr/bin/python3 -c 'import json, sys; print(len(json.load(sys.stdin)))'; }

# running_user NAME: the user that NAME's details popup of the running session (the grid's first
# row, newest first) names.
running_user() {
    seen_by "$1"
    local point
    point=$(view "$1" cell 0 1) || fail "no first row in $1's grid"
    xdotool mousemove ${point% *} ${point#* } click 3
    wait_for "$1's details popup" 60 has_window "$1" Horavex || fail "no details popup for $1"
    local texts
    texts=$(window_texts "$1" Horavex)
    # The main window's activation closes the popup.
    xdotool windowfocus --sync "$(main_window)"
    wait_for "$1's details popup closed" 60 no_window "$1" Horavex \
        || fail "the main window's activation did not close $1's details popup"
    sed -n 's/^label: User name : //p' <<<"$texts" | grep . || fail "$1's details popup names no user: $texts"
}

# shot NAME LABEL: a picture of NAME's screen in the shots folder, when one was given.
shot() {
    [ -n "$SHOTS" ] || return 0
    DISPLAY=${USER_DISPLAY[$1]} import -window root "$SHOTS/$SCRIPT_NAME.$CASE.$2.png" \
        || fail "no screenshot of $1's screen"
    echo "screenshot: $SHOTS/$SCRIPT_NAME.$CASE.$2.png"
}

# The person's own store holds no log: the windows never keep one per user beside the service.
no_own_log() {
    ! person_reg "$1" export 'HKLM\Software\Horavex\Logz' 2>/dev/null | grep '^"Log ' >/dev/null \
        || fail "$1's own store holds a log of its own: $(person_reg "$1" export 'HKLM\Software\Horavex\Logz')"
}

# Ends the accounts' processes and removes the accounts, also after a failure; then what lib.sh
# ends and removes. On failure, the service's and the people's last words first.
machine_cleanup() {
    local status=$1 name
    if [ "$status" != 0 ] && [ -n "$MACHINE" ]; then
        {
            echo "the service's last output:" && tail -n 15 "$MACHINE/horavexd.log" 2>/dev/null
            for name in "${SYSTEM_USERS[@]}"; do
                echo "$name's program's last output:" && tail -n 15 "$WORK/$name-horavex.log" 2>/dev/null
            done
        } | sed 's/^/  /' >&2 || true
    fi
    for name in "${SYSTEM_USERS[@]}"; do
        pkill -KILL -U "$name" 2>/dev/null || true
        wait_for "$name's processes to end" 60 no_processes_of "$name" || true
        userdel -r "$name" >/dev/null 2>&1 || echo "userdel -r $name failed" >&2
    done
    cleanup
    [ -z "$MACHINE" ] || rm -rf "$MACHINE"
}

# machine_case: the case's shell ends through machine_cleanup.
machine_case() { trap 'machine_cleanup $?' EXIT; }

# two_people [none]: the machine (its service running, unless none: no policy, no service), A
# and B logged in (logind) with their desktops and windows, each grid read once.
two_people() {
    machine_case
    if [ "${1:-}" = none ]; then
        start_machine none
    else
        start_machine
        seed_machine
        start_service
    fi
    new_person A
    new_person B
    machine_bus login "$SYSTEM_BUS" c1 "$A"
    machine_bus login "$SYSTEM_BUS" c2 "$B"
    start_desktop "$A"
    start_desktop "$B"
    start_windows "$A"
    start_windows "$B"
}

# --- The cases ----------------------------------------------------------------------------------

# Both people see the machine's log: its older sessions and the running one, the same in both
# grids, and neither keeps a log of its own.
case_both_see_same_log() {
    two_people
    local expected
    expected=$(machine_rows)
    [ "$(count <<<"$expected")" = $((SEEDED + 1)) ] || fail "the service's log: $expected"
    wait_rows "$A" "$expected" "A's grid showing the machine's log"
    wait_rows "$B" "$expected" "B's grid showing the machine's log"
    # The same running session: the first to log in is its user, for both.
    [ "$(machine_bus user "$SYSTEM_BUS")" = "$A" ] || fail "the service's running session's user: $(machine_bus user "$SYSTEM_BUS")"
    local name seen
    for name in "$A" "$B"; do
        seen=$(running_user "$name")
        [ "$seen" = "$A" ] || fail "$name's details of the running session name $seen, not $A"
    done
    no_own_log "$A"
    no_own_log "$B"
    shot "$A" A
    shot "$B" B
}

# A's clear, refused by polkit: a message box for A; nothing changes for anyone.
case_clear_refused() {
    two_people
    local expected
    expected=$(machine_rows)
    wait_rows "$A" "$expected" "A's grid showing the machine's log"
    wait_rows "$B" "$expected" "B's grid showing the machine's log"
    polkit # refuses everything
    view "$A" press "Horavex - " "push button" Clear || fail "cannot press A's Clear button"
    wait_for "a message box for A" 60 has_message_box "$A" || { seen_by "$A"; fail "A's refused clear showed no message box"; }
    local box
    box=$(message_boxes "$A")
    echo "A's message box: $box"
    grep -qi "not cleared" <<<"$box" || fail "A's message box does not say the log was not cleared: $box"
    asked_polkit org.horavex.Horavex1.clear-log || fail "polkit was not asked about the clear"
    shot "$A" A
    [ "$(machine_rows)" = "$expected" ] || fail "the machine's log changed: $(machine_rows)"
    rows_are "$A" "$expected" >/dev/null || { seen_by "$A"; fail "A's grid changed: $(rows_are "$A" "$expected")"; }
    rows_are "$B" "$expected" >/dev/null || { seen_by "$B"; fail "B's grid changed: $(rows_are "$B" "$expected")"; }
    shot "$B" B
}

# A's clear, allowed: the machine's log keeps only the running boot, and B's grid follows.
case_clear_allowed() {
    two_people
    local expected
    expected=$(machine_rows)
    wait_rows "$A" "$expected" "A's grid showing the machine's log"
    wait_rows "$B" "$expected" "B's grid showing the machine's log"
    machine_bus watch "$SYSTEM_BUS" >"$WORK/changes" 2>&1 &
    PIDS+=($!)
    wait_for "the watch on the service's signals" 60 grep -q watching "$WORK/changes" || fail "cannot watch the service"
    view "$B" wait-rows 1 >"$WORK/b-followed" 2>&1 &
    local b_waiter=$!
    polkit org.horavex.Horavex1.clear-log
    view "$A" press "Horavex - " "push button" Clear || fail "cannot press A's Clear button"
    wait_for "the service's clear" 60 grep -q ' clear$' "$WORK/changes" \
        || fail "the service sent no clear: $(cat "$WORK/changes")"
    wait "$b_waiter" || { seen_by "$B"; fail "B's grid did not follow the clear: $(cat "$WORK/b-followed")"; }
    local cleared followed
    cleared=$(awk '$2 == "clear" { print $1; exit }' "$WORK/changes")
    followed=$(cat "$WORK/b-followed")
    echo "B's grid followed the clear $(perl -e 'printf "%.3f", $ARGV[1] - $ARGV[0]' "$cleared" "$followed") s after the service's signal"
    expected=$(machine_rows)
    [ "$(count <<<"$expected")" = 1 ] || fail "the machine's log after the clear: $expected"
    wait_rows "$A" "$expected" "A's grid after the clear"
    wait_rows "$B" "$expected" "B's grid after the clear"
    no_message_box "$A" || fail "A's allowed clear showed a message box: $(message_boxes "$A")"
    shot "$A" A
    shot "$B" B
}

# safe_mode_from_tray NAME: NAME's tray menu, its Safe Mode entry.
safe_mode_from_tray() {
    seen_by "$1"
    wait_for "the tray icon" 60 window_named "$HORAVEX_PID" Horavex || fail "no tray icon"
    ICON=$(window_named "$HORAVEX_PID" Horavex)
    eval "$(xdotool getwindowgeometry --shell "$ICON")"
    xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) click 3
    menu_key "$HORAVEX_PID" s
}


# A machine setting (safe mode, on by default, switched from A's tray menu) refused: a message
# box for A, the machine's setting as it was.
case_setting_refused() {
    two_people
    safe_mode_is True || fail "safe mode is not on before the case: $(safe_mode)"
    polkit
    safe_mode_from_tray "$A"
    wait_for "a message box for A" 60 has_message_box "$A" || fail "A's refused safe mode showed no message box"
    local box
    box=$(message_boxes "$A")
    echo "A's message box: $box"
    grep -qi "not changed" <<<"$box" || fail "A's message box does not say the setting was not changed: $box"
    asked_polkit org.horavex.Horavex1.change-settings || fail "polkit was not asked about the setting"
    shot "$A" A
    safe_mode_is True || fail "the machine's safe mode changed though refused: $(safe_mode)"
    # Nor for B: B's options show the machine's safe mode still on.
    view "$B" press "Horavex - " "menu item" Options || fail "cannot open B's options"
    wait_for "B's options" 60 has_window "$B" "Horavex Options" || fail "B's options did not open"
    ticked_in_options "$B" "Safe mode" || fail "B's options show safe mode off: $(window_texts "$B" "Horavex Options")"
    shot "$B" B
}

# The same setting allowed: the machine's safe mode off, with no message box.
case_setting_allowed() {
    two_people
    safe_mode_is True || fail "safe mode is not on before the case: $(safe_mode)"
    polkit org.horavex.Horavex1.change-settings
    safe_mode_from_tray "$A"
    wait_for "the machine's safe mode off" 60 safe_mode_is False || fail "the machine's safe mode did not change"
    asked_polkit org.horavex.Horavex1.change-settings || fail "polkit was not asked about the setting"
    no_message_box "$A" || fail "A's allowed setting showed a message box: $(message_boxes "$A")"
    shot "$A" A
    # B's windows follow: B's options show the machine's safe mode off.
    view "$B" press "Horavex - " "menu item" Options || fail "cannot open B's options"
    wait_for "B's options" 60 has_window "$B" "Horavex Options" || fail "B's options did not open"
    unticked_in_options "$B" "Safe mode" || fail "B's options show safe mode on: $(window_texts "$B" "Horavex Options")"
    shot "$B" B
}

# The machine's log size from the options dialog: refused (a message box for A, the service's
# size as it was), then allowed (the service's size, and B's options show it).
case_options_log_size() {
    two_people
    local size="Useful options/1"
    machine_setting_is MaxLogSize 999 || fail "the machine's log size before the case: $(machine_bus settings "$SYSTEM_BUS")"
    polkit
    log_size_in_options "$A" 500
    wait_for "a message box for A" 60 has_message_box "$A" || fail "A's refused log size showed no message box"
    local box
    box=$(message_boxes "$A")
    echo "A's message box: $box"
    grep -qi "not changed" <<<"$box" || fail "A's message box does not say the setting was not changed: $box"
    asked_polkit org.horavex.Horavex1.change-settings || fail "polkit was not asked about the log size"
    shot "$A" A-refused
    machine_setting_is MaxLogSize 999 || fail "the machine's log size changed though refused"
    view "$A" press Horavex "push button" OK || fail "cannot close A's message box"
    wait_for "A's message box closed" 60 no_message_box "$A" || fail "OK did not close A's message box"

    polkit org.horavex.Horavex1.change-settings
    log_size_in_options "$A" 500
    wait_for "the machine's log size 500" 60 machine_setting_is MaxLogSize 500 \
        || fail "the machine's log size did not change: $(machine_bus settings "$SYSTEM_BUS")"
    no_message_box "$A" || fail "A's allowed log size showed a message box: $(message_boxes "$A")"
    view "$B" press "Horavex - " "menu item" Options || fail "cannot open B's options"
    wait_for "B's options showing the machine's log size" 60 field_is "$B" "$size" 500 \
        || fail "B's options do not show the machine's log size: $(window_texts "$B" "Horavex Options")"
    shot "$B" B
}

# log_size_in_options NAME SIZE: NAME writes SIZE as the log size in the options and presses OK.
log_size_in_options() {
    view "$1" press "Horavex - " "menu item" Options || fail "cannot open $1's options"
    wait_for "$1's options" 60 has_window "$1" "Horavex Options" || fail "$1's options did not open"
    view "$1" set-text "Horavex Options" text "Useful options/1" "$2" || fail "cannot write $1's log size"
    view "$1" press "Horavex Options" "push button" OK || fail "cannot press OK in $1's options"
    wait_for "$1's options closed" 60 no_window "$1" "Horavex Options" || fail "OK did not close $1's options"
}

# A's look (horizontal lines in the log, off by default, switched on in A's options) stays A's:
# B's options still show them off, and neither B's store nor the machine's holds A's choice.
case_own_looks_stay_own() {
    two_people
    local lines="Show horizontal lines in log"
    view "$A" press "Horavex - " "menu item" Options || fail "cannot open A's options"
    wait_for "A's options" 60 has_window "$A" "Horavex Options" || fail "A's options did not open"
    unticked_in_options "$A" "$lines" || fail "A's options show the horizontal lines on at first"
    view "$A" press "Horavex Options" "check box" "$lines" || fail "cannot tick A's horizontal lines"
    wait_for "the lines ticked in A's options" 60 ticked_in_options "$A" "$lines" \
        || fail "A's box did not tick: $(window_texts "$A" "Horavex Options")"
    view "$A" press "Horavex Options" "push button" OK || fail "cannot press OK in A's options"
    wait_for "A's options closed" 60 no_window "$A" "Horavex Options" || fail "OK did not close A's options"
    shot "$A" A
    view "$B" press "Horavex - " "menu item" Options || fail "cannot open B's options"
    wait_for "B's options" 60 has_window "$B" "Horavex Options" || fail "B's options did not open"
    unticked_in_options "$B" "$lines" || fail "B's options show A's choice: $(window_texts "$B" "Horavex Options")"
    shot "$B" B-options
    view "$B" press "Horavex Options" "push button" Cancel || fail "cannot press Cancel in B's options"
    wait_for "B's options closed" 60 no_window "$B" "Horavex Options" || fail "Cancel did not close B's options"
    shot "$B" B
    # The exit sequence writes each person's settings into that person's own store.
    end_windows "$A"
    end_windows "$B"
    own_setting_is "$A" HorLinez 00000001 \
        || fail "A's choice is not in A's own store: $(person_reg "$A" export 'HKLM\Software\Horavex')"
    ! own_setting_is "$B" HorLinez 00000001 || fail "B's store took A's choice"
    local machine_store
    machine_store=$("$REG_TOOL" --db "$STATE/registry.db" export) || fail "cannot read the machine's store"
    ! grep -qi HorLinez <<<"$machine_store" || fail "the machine's store took A's look"
}

# service_restart: the service stopped while both windows run: the log stays shown, the status
# line says it is not being kept; started again: taken back, by the same window processes.
case_service_restart() {
    two_people
    local expected name
    expected=$(machine_rows)
    wait_rows "$A" "$expected" "A's grid showing the machine's log"
    wait_rows "$B" "$expected" "B's grid showing the machine's log"
    local windows_a windows_b
    windows_a=$(window_process "$A")
    windows_b=$(window_process "$B")
    ! says_not_kept "$A" || fail "A's window says the log is not kept while the service runs"
    stop_service
    for name in "$A" "$B"; do
        wait_for "$name's note that the log is not kept" 60 says_not_kept "$name" \
            || { seen_by "$name"; fail "$name's window does not say the log is not kept: $(main_texts "$name")"; }
        rows_are "$name" "$expected" >/dev/null || fail "$name's grid changed without the service"
    done
    echo "A's window without the service: $(main_texts "$A" | grep -i "not.*kept")"
    shot "$A" A-stopped
    shot "$B" B-stopped
    start_service
    for name in "$A" "$B"; do
        wait_for "$name's window taking the service back" 60 kept_again "$name" \
            || { seen_by "$name"; fail "$name's window after the service's return: $(main_texts "$name")"; }
    done
    wait_rows "$A" "$(machine_rows)" "A's grid after the service's return"
    wait_rows "$B" "$(machine_rows)" "B's grid after the service's return"
    [ "$(window_process "$A")" = "$windows_a" ] || fail "A's windows were started again"
    [ "$(window_process "$B")" = "$windows_b" ] || fail "B's windows were started again"
    no_own_log "$A"
    no_own_log "$B"
    shot "$A" A-back
}

# No service on the bus and no policy for it: each person has a log of their own, as without the
# package: A's older sessions are A's alone, and A's clear is A's, asked of nobody.
case_no_service() {
    machine_case
    start_machine none
    new_person A
    new_person B
    machine_bus login "$SYSTEM_BUS" c1 "$A"
    machine_bus login "$SYSTEM_BUS" c2 "$B"
    start_desktop "$A"
    start_desktop "$B"
    person_reg "$A" import - >/dev/null <<REG || fail "cannot seed A's own log"
Windows Registry Editor Version 5.00

$(sample_log)
REG
    start_windows "$A"
    start_windows "$B"
    view "$A" wait-rows 4 >/dev/null || { seen_by "$A"; fail "A's grid does not show A's own log"; }
    view "$B" wait-rows 1 >/dev/null || { seen_by "$B"; fail "B's grid does not show B's own log alone"; }
    local name
    for name in "$A" "$B"; do
        wait_for "$name's running session in $name's own store" 60 own_session_of "$name" || fail "$name's own store has no session of $name: $(person_reg "$name" export 'HKLM\Software\Horavex\Logz')"
    done
    view "$A" press "Horavex - " "push button" Clear || fail "cannot press A's Clear button"
    view "$A" wait-rows 1 >/dev/null || { seen_by "$A"; fail "A's clear did not clear A's grid"; }
    no_message_box "$A" || fail "A's clear showed a message box: $(message_boxes "$A")"
    ! grep -q CheckAuthorization "$MACHINE/polkitd.log" || fail "polkit was asked without a service"
    view "$B" wait-rows 1 >/dev/null || fail "B's grid changed with A's clear"
    shot "$A" A
    shot "$B" B
}

add_case both_see_same_log
add_case clear_refused
add_case clear_allowed
add_case setting_refused
add_case setting_allowed
add_case options_log_size
add_case own_looks_stay_own
add_case service_restart
add_case no_service
run_cases "$@"
