# Shared set-up for the checks and benchmarks that run a real desktop: lib.sh's fresh folders
# and helpers, plus a person's fresh home, private system and session buses, the desktop's
# processes found and ended by a mark in their environment, GNOME Shell started by
# gnome-session, and the tray items as a panel sees them (sni_item.py).
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

sni() { /usr/bin/python3 "$E2E_DIR/sni_item.py" "$@"; }

# --- A desktop's processes --------------------------------------------------------------------

# desktop_home: the case's person: a fresh home and settings, and no desktop-wide autostart
# entries or defaults of the machine (XDG_CONFIG_DIRS), so only what the case starts runs.
desktop_home() {
    export HOME="$WORK/home" XDG_CONFIG_DIRS="$WORK/xdg"
    mkdir -p "$HOME" "$XDG_CONFIG_DIRS"
    trap desktop_cleanup EXIT
}

# desktop COMMAND...: runs COMMAND (a function too) with the case's mark in its environment: the
# desktop's processes carry it, and so does everything they start (services a bus starts,
# agents a session starts), so the case ends them all by it, whoever their parent is.
desktop() { HORAVEX_E2E_DESKTOP="$WORK" "$@"; }

# The processes of this case's desktop, by their mark.
desktop_processes() {
    local dir p
    for dir in /proc/[0-9]*; do
        p=${dir#/proc/}
        { tr '\0' '\n' <"$dir/environ" | grep -qxF "HORAVEX_E2E_DESKTOP=$WORK"; } 2>/dev/null || continue
        running "$p" "$(proc_start "$p")" && echo "$p"
    done
    return 0
}
no_desktop_processes() { [ -z "$(desktop_processes)" ]; }

desktop_cleanup() {
    local p
    # The program first, so that it does not see its desktop go away.
    for p in $(own_processes "$BIN_DIR/horavex(-gui)?( .*)?"); do kill "$p" 2>/dev/null || true; done
    for p in $(desktop_processes); do
        case " $(own_processes "$BIN_DIR/horavex(-gui)?( .*)?") " in *" $p "*) continue ;; esac
        kill "$p" 2>/dev/null || true
    done
    if ! wait_for "the desktop's processes to end" 20 no_desktop_processes; then
        for p in $(desktop_processes); do kill -KILL "$p" 2>/dev/null || true; done
    fi
    cleanup
}

# A private system bus (a plain bus daemon) with python3-dbusmock's logind on it: what the shell
# and the session manager ask about seats and sessions, and nothing of the machine's.
start_system_bus() {
    start_plain_bus "system bus" "$WORK/system-bus" "$WORK/system-bus.log"
    DBUS_SYSTEM_BUS_ADDRESS=$(head -n 1 "$WORK/system-bus")
    export DBUS_SYSTEM_BUS_ADDRESS
    /usr/bin/python3 -m dbusmock --system --template logind >"$WORK/logind.log" 2>&1 &
    PIDS+=($!)
    wait_for "logind on the system bus" 60 busctl --address="$DBUS_SYSTEM_BUS_ADDRESS" \
        status org.freedesktop.login1 || fail "the logind mock did not start"
}

# The program's item at the watcher, "SERVICE PATH" (its window process owns it).
program_item() { sni find "$HORAVEX_PID" $(pgrep -P "$HORAVEX_PID" 2>/dev/null); }

# --- GNOME ---------------------------------------------------------------------------------------

# The tray of GNOME as Debian and Ubuntu ship it: the AppIndicator extension, by its folder.
appindicator_uuid() {
    local dir
    dir=$(ls -d /usr/share/gnome-shell/extensions/*appindicator* 2>/dev/null | head -n 1)
    [ -n "$dir" ] || fail "the AppIndicator extension is missing (gnome-shell-extension-appindicator)"
    basename "$dir"
}

# start_gnome wayland|x11 [EXTENSION]: gnome-session (its built-in session management, no
# systemd) starts GNOME Shell as its one required component: headless under Wayland with a
# virtual monitor, or on the case's X server. The shell's settings are a key file in the case's
# settings folder: the extension enabled (or none), no welcome tour.
start_gnome() {
    local mode=$1 extensions="${2:+'$2'}"
    export GSETTINGS_BACKEND=keyfile XDG_CURRENT_DESKTOP=GNOME XDG_SESSION_DESKTOP=gnome
    mkdir -p "$XDG_CONFIG_HOME/glib-2.0/settings" "$XDG_CONFIG_HOME/gnome-session/sessions" \
        "$XDG_DATA_HOME/applications"
    cat >"$XDG_CONFIG_HOME/glib-2.0/settings/keyfile" <<KEYS
[org/gnome/shell]
enabled-extensions=[$extensions]
disable-user-extensions=false
welcome-dialog-last-shown-version='999'
KEYS
    local shell=(gnome-shell --x11 --replace)
    if [ "$mode" = wayland ]; then
        # No Xwayland: the program is a Wayland client, as Qt picks under GNOME on Wayland.
        shell=(gnome-shell --headless --wayland --no-x11 --virtual-monitor 1024x768)
        export XDG_SESSION_TYPE=wayland
    else
        export XDG_SESSION_TYPE=x11
    fi
    cat >"$XDG_CONFIG_HOME/gnome-session/sessions/horavex-e2e.session" <<SESSION
[GNOME Session]
Name=Horavex check
RequiredComponents=horavex-e2e-shell;
SESSION
    cat >"$XDG_DATA_HOME/applications/horavex-e2e-shell.desktop" <<ENTRY
[Desktop Entry]
Type=Application
Name=GNOME Shell
Exec=${shell[*]}
X-GNOME-Autostart-Phase=DisplayServer
X-GNOME-Provides=panel;windowmanager;
X-GNOME-Autostart-Notify=true
X-GNOME-AutoRestart=false
ENTRY
    SESSION_LOG="$WORK/gnome-session.log"
    /usr/libexec/gnome-session-binary --builtin --session=horavex-e2e --disable-acceleration-check \
        >"$SESSION_LOG" 2>&1 &
    SESSION_PID=$!
    PIDS+=($SESSION_PID)
    wait_for "GNOME Shell on the session bus" 90 \
        gdbus introspect --session --dest org.gnome.Shell --object-path /org/gnome/Shell \
        || { tail -n 30 "$SESSION_LOG" >&2; fail "GNOME Shell did not start"; }
    if [ "$mode" = wayland ]; then
        wait_for "the shell's Wayland socket" 60 grep -q "Using Wayland display name" "$SESSION_LOG" \
            || fail "GNOME Shell has no Wayland socket"
        WAYLAND_DISPLAY=$(sed -n "s/.*Using Wayland display name '\([^']*\)'.*/\1/p" "$SESSION_LOG" | head -n 1)
        export WAYLAND_DISPLAY QT_QPA_PLATFORM=wayland
    fi
}

# gnome_logout: the session manager's logout without a confirmation dialog (mode 1), as the
# shell's menu asks for it; the session manager ends its clients, then itself.
gnome_logout() {
    gdbus call --session --dest org.gnome.SessionManager --object-path /org/gnome/SessionManager \
        --method org.gnome.SessionManager.Logout 1 >/dev/null || fail "the session manager refused the logout"
}

# --- Any desktop -------------------------------------------------------------------------------------

# desktop_process NAME: the case's desktop process whose program is NAME.
desktop_process() {
    local p
    for p in $(desktop_processes); do
        [ "$(cat "/proc/$p/comm" 2>/dev/null)" = "$1" ] && { echo "$p"; return 0; }
    done
    return 1
}
