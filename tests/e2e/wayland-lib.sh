# Shared set-up for end-to-end checks under Wayland: lib.sh's fresh XDG folders and helpers, a
# private session bus, and weston's headless backend on a private socket in the case's
# XDG_RUNTIME_DIR. Source it after setting nothing; a case calls start_session_bus, then
# start_weston.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

unset DISPLAY
export QT_QPA_PLATFORM=wayland XDG_SESSION_TYPE=wayland
WAYLAND_SOCKET_NAME=horavex-wayland

# Weston without any screen (it runs as root too), its desktop shell, and the screenshot
# protocol (--debug) for screenshots through weston-screenshooter.
start_weston() {
    weston --backend=headless-backend.so --socket="$WAYLAND_SOCKET_NAME" --idle-time=0 \
        --width=1024 --height=768 --debug >"$WORK/weston.log" 2>&1 &
    WESTON_PID=$!
    PIDS+=($WESTON_PID)
    export WAYLAND_DISPLAY=$WAYLAND_SOCKET_NAME
    wait_for "weston's socket" 60 test -S "$XDG_RUNTIME_DIR/$WAYLAND_SOCKET_NAME" \
        || { cat "$WORK/weston.log" >&2; fail "weston did not start"; }
    # The desktop shell is its own client: windows are placed once it has started.
    wait_for "weston's desktop shell" 60 grep -q "weston-desktop-shell" "$WORK/weston.log" \
        || fail "weston's desktop shell did not start"
}

# screenshot FILE: the whole output as PNG.
screenshot() {
    local dir="$WORK/shots"
    rm -rf "$dir"
    mkdir -p "$dir"
    (cd "$dir" && weston-screenshooter) >"$WORK/screenshooter.log" 2>&1 \
        || { cat "$WORK/screenshooter.log" >&2; return 1; }
    mv "$dir"/*.png "$1"
}

# Weston as a window of an X server (start_display first), for checks that need input: xdotool's
# keys and clicks on its window reach the Wayland clients inside. The output fills the window at
# its top-left corner, so screen and output coordinates are the same.
start_weston_on_x11() {
    weston --backend=x11-backend.so --use-pixman --socket="$WAYLAND_SOCKET_NAME" --idle-time=0 \
        --width=1024 --height=768 --debug >"$WORK/weston.log" 2>&1 &
    WESTON_PID=$!
    PIDS+=($WESTON_PID)
    export WAYLAND_DISPLAY=$WAYLAND_SOCKET_NAME
    wait_for "weston's socket" 60 test -S "$XDG_RUNTIME_DIR/$WAYLAND_SOCKET_NAME" \
        || { cat "$WORK/weston.log" >&2; fail "weston did not start"; }
    wait_for "weston's window" 60 xdotool search --class '^weston' \
        || { cat "$WORK/weston.log" >&2; fail "weston's window did not show"; }
    WESTON_WINDOW=$(xdotool search --class '^weston' | head -n 1)
    wait_for "weston's desktop shell" 60 grep -q "weston-desktop-shell" "$WORK/weston.log" \
        || fail "weston's desktop shell did not start"
}
