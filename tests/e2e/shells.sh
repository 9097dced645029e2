#!/usr/bin/env bash
# The program under the real desktops people run it in, each on private buses and a private
# screen: GNOME Shell with its AppIndicator extension (the tray of Debian's and Ubuntu's GNOME),
# GNOME Shell without any tray, and XFCE's session with its panel's tray. Each desktop comes up
# as it does at login (its session manager starts the shell), the program starts inside it on a
# fresh store, and the desktop's own logout ends the session.
# Usage: shells.sh --list | shells.sh BIN_DIR [CASE...]   (lib.sh)
source "$(dirname "$0")/desktop-lib.sh"
HERE=$(cd "$(dirname "$0")" && pwd)
ID=org.horavex.Horavex

windows() { /usr/bin/python3 "$HERE/wayland_windows.py" "$@"; }

# Days since 1899-12-30 of a stored date within 30 s of now.
near_now() {
    perl -e 'my ($o, $n) = @ARGV; exit(abs($o - $n) < 30 / 86400 ? 0 : 1)' \
        "$(hex_double "$1")" "$(now_days)"
}

# logout_recorded WHAT: the program has ended and stored the session's end, close to now.
logout_recorded() {
    wait_exit "$HORAVEX_PID" 60 || fail "$1: the logout did not end the program"
    local end
    end=$(value_line 'Software\Horavex\Logz' 'Log 0+') || fail "$1: no logout recorded"
    near_now "$end" || fail "$1: the logout is not close to now"
}

# silent WHAT: the program wrote nothing on its output from its start to its end.
silent() {
    [ ! -s "$WORK/horavex.log" ] || { cat "$WORK/horavex.log" >&2; fail "$1: the program wrote output"; }
}

# gnome_screenshot FILE: the shell's screen, and its top bar cut out beside it (FILE with -bar).
gnome_screenshot() {
    sni screenshot "$1" || fail "GNOME Shell took no screenshot"
    convert "$1" -crop 1024x32+0+0 +repage "${1%.png}-bar.png"
}

# shell_shows TITLE: GNOME Shell shows a window whose title starts with TITLE.
shell_shows() {
    sni windows >"$WORK/shell-windows" && grep -q "^shown $1" "$WORK/shell-windows"
}

# The shell's log from the program's start on: lines about the program's item, which the
# extension writes when it cannot read the item (a missing property, a picture it cannot load):
# the extension's, the item protocols', or naming the item's bus name or the program (not the
# case's folders, which have "horavex" in their names).
item_lines() {
    tail -c +"$((SHELL_LOG_START + 1))" "$SESSION_LOG" | SERVICE=$ITEM_SERVICE awk '
        tolower($0) ~ /appindicator|statusnotifier|dbusmenu/ || index($0, ENVIRON["SERVICE"]) \
            || /org\.horavex|Horavex/'
}

# --- GNOME Shell with the AppIndicator extension, under Wayland ---------------------------------
case_gnome_tray() {
    local what="GNOME Shell (Wayland) with the AppIndicator extension" uuid
    desktop_home
    uuid=$(appindicator_uuid)
    desktop start_system_bus
    desktop start_session_bus
    desktop start_accessibility
    desktop start_gnome wayland "$uuid"
    wait_for "the extension's tray (a StatusNotifierWatcher with its host)" 60 sni hosted \
        || { tail -n 30 "$SESSION_LOG" >&2; fail "$what: the extension's tray did not come up"; }

    SHELL_LOG_START=$(stat -c %s "$SESSION_LOG")
    start_horavex
    wait_for "the program's item at the watcher" 60 program_item \
        || fail "$what: the program's item is not among the watcher's items"
    read -r ITEM_SERVICE ITEM_PATH < <(program_item)
    wait_for "the safe-mode stamp" 60 has_value 'Software\Horavex\Logz' 'Log 0!' \
        || fail "$what: the program did not start"

    # The menu the panel shows on a right click.
    sni menu "$ITEM_SERVICE" "$ITEM_PATH" >"$WORK/menu" || fail "$what: the item's menu cannot be read"
    local entry
    for entry in Show 'Show Log' Options Statistics 'Safe Mode' Alarm '  No alarm' Exit; do
        grep -qxF "$entry" "$WORK/menu" || { cat "$WORK/menu" >&2; fail "$what: no menu entry \"$entry\""; }
    done

    # The animation, as the extension sees it: new pictures announced one after another.
    sni frames "$ITEM_SERVICE" "$ITEM_PATH" 3 20 >"$WORK/frames" \
        || { cat "$WORK/frames" >&2; fail "$what: the animation did not show 3 different frames"; }

    # The panel's left click: the main window shows.
    windows hidden "$HORAVEX_PID" "Horavex - " || fail "$what: the main window opened with a tray there"
    sni activate "$ITEM_SERVICE" "$ITEM_PATH" || fail "$what: the item did not take the click"
    wait_for "the main window" 60 windows shown "$HORAVEX_PID" "Horavex - " \
        || fail "$what: a click on the icon did not show the main window"
    # And the shell has it among its windows, not hidden (minimised).
    wait_for "the main window among the shell's windows" 60 shell_shows "Horavex - " \
        || fail "$what: the shell does not show the main window"

    [ -z "$SHOTS" ] || gnome_screenshot "$SHOTS/gnome-top-bar.png"

    gnome_logout
    logout_recorded "$what"
    wait_exit "$SESSION_PID" 60 || fail "$what: the session manager did not end the session"

    # Nothing in the shell's log about the item from its start to its end: the extension read
    # every property it asks for, and every picture. Told before the program's output, so that
    # a failure names both.
    item_lines >"$WORK/item-lines"
    if [ -s "$WORK/item-lines" ]; then
        grep -i -E 'error|warn' "$WORK/item-lines" | sed 's/^.*: //' | sort | uniq -c | sort -rn | head -n 5 >&2
        echo "$what: the shell's log has $(wc -l <"$WORK/item-lines") lines about the item" >&2
    fi
    silent "$what"
    [ ! -s "$WORK/item-lines" ] || fail "$what: the shell's log has lines about the item"
    echo "ok: $what: the item, its menu, $(wc -l <"$WORK/frames") frames, the click, the logout"
}

# --- GNOME Shell without a tray, on X11 ------------------------------------------------------------

# The window manager's list of client windows (_NET_CLIENT_LIST) has the window.
listed() { wmctrl -l | awk '{ print $1 }' | grep -qix "$(printf '0x%08x' "$1")"; }
iconic() { xprop -id "$1" WM_STATE | grep -q 'window state: Iconic'; }

case_gnome_no_tray() {
    local what="GNOME Shell (X11) without a tray" class
    desktop_home
    desktop start_system_bus
    desktop start_session_bus
    desktop start_bare_display  # the desktop brings its own tray
    desktop start_gnome x11
    wait_for_wm

    start_horavex
    # No tray anywhere: the program opens its main window at once, so it can be reached.
    wait_for "the main window" 60 main_window || fail "$what: no main window without a tray"
    main=$(main_window)
    wait_for "the window in the window manager's list" 60 listed "$main" \
        || fail "$what: the main window is not in _NET_CLIENT_LIST"
    class=$(xprop -id "$main" WM_CLASS)
    # Both parts: the instance is what docks match the desktop entry's StartupWMClass against,
    # the class is what GNOME's application tracking falls back to.
    [ "$class" = "WM_CLASS(STRING) = \"$ID\", \"$ID\"" ] || fail "$what: $class"

    # Closed with the window manager's close (its title bar button, Alt+F4): with no tray to go
    # back to, the window is minimised, not hidden, and stays in the window list.
    wmctrl -i -c "$main"
    wait_for "the window to be minimised" 60 iconic "$main" \
        || fail "$what: closing the main window did not minimise it ($(xprop -id "$main" WM_STATE | grep -o "window state: .*"))"
    listed "$main" || fail "$what: the minimised window left _NET_CLIENT_LIST"

    gnome_logout
    logout_recorded "$what"
    wait_exit "$SESSION_PID" 60 || fail "$what: the session manager did not end the session"
    silent "$what"
    echo "ok: $what: the window listed, WM_CLASS $ID twice, minimised on close, the logout"
}

# --- XFCE ------------------------------------------------------------------------------------------

# start_xfce: XFCE's session manager on the case's X server, with a session of its window
# manager and its panel (a window list and the tray, which hosts StatusNotifierItems and XEmbed
# icons alike); no agents, no splash, no question at logout. Sets SESSION_MANAGER as the
# session gives it to the programs it starts.
start_xfce() {
    local channels="$XDG_CONFIG_HOME/xfce4/xfconf/xfce-perchannel-xml"
    export XDG_CURRENT_DESKTOP=XFCE XDG_SESSION_DESKTOP=xfce XDG_SESSION_TYPE=x11
    mkdir -p "$channels"
    cat >"$channels/xfce4-session.xml" <<'CHANNEL'
<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-session" version="1.0">
  <property name="general" type="empty">
    <property name="FailsafeSessionName" type="string" value="Failsafe"/>
    <property name="SaveOnExit" type="bool" value="false"/>
    <property name="AutoSave" type="bool" value="false"/>
    <property name="PromptOnLogout" type="bool" value="false"/>
    <property name="LockCommand" type="string" value=""/>
  </property>
  <property name="startup" type="empty">
    <property name="ssh-agent" type="empty"><property name="enabled" type="bool" value="false"/></property>
    <property name="gpg-agent" type="empty"><property name="enabled" type="bool" value="false"/></property>
  </property>
  <property name="splash" type="empty"><property name="Engine" type="string" value=""/></property>
  <property name="sessions" type="empty">
    <property name="Failsafe" type="empty">
      <property name="IsFailsafe" type="bool" value="true"/>
      <property name="Count" type="int" value="2"/>
      <property name="Client0_Command" type="array"><value type="string" value="xfwm4"/></property>
      <property name="Client0_Priority" type="int" value="15"/>
      <property name="Client0_PerScreen" type="bool" value="false"/>
      <property name="Client1_Command" type="array"><value type="string" value="xfce4-panel"/></property>
      <property name="Client1_Priority" type="int" value="25"/>
      <property name="Client1_PerScreen" type="bool" value="false"/>
    </property>
  </property>
</channel>
CHANNEL
    cat >"$channels/xfce4-panel.xml" <<'CHANNEL'
<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="icon-size" type="uint" value="16"/>
      <property name="size" type="uint" value="26"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
        <value type="int" value="2"/>
        <value type="int" value="3"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="tasklist"/>
    <property name="plugin-2" type="string" value="separator">
      <property name="expand" type="bool" value="true"/>
    </property>
    <property name="plugin-3" type="string" value="systray">
      <property name="square-icons" type="bool" value="true"/>
    </property>
  </property>
</channel>
CHANNEL
    xfce4-session >"$WORK/xfce4-session.log" 2>&1 &
    SESSION_PID=$!
    PIDS+=($SESSION_PID)
    wait_for "XFCE's panel and its tray" 90 sni hosted \
        || { cat "$WORK/xfce4-session.log" >&2; fail "XFCE's panel did not come up with its tray"; }
    local wm
    wm=$(desktop_process xfwm4) || fail "XFCE's session did not start its window manager"
    SESSION_MANAGER=$(tr '\0' '\n' <"/proc/$wm/environ" | sed -n 's/^SESSION_MANAGER=//p')
    [ -n "$SESSION_MANAGER" ] || fail "XFCE's session gave its window manager no SESSION_MANAGER"
    export SESSION_MANAGER
}

# The program's icon in XFCE's tray: "X Y SIZE" of the square at the panel's right end, where
# the panel of start_xfce has its tray, once that square shows a picture (the empty tray takes
# no room, the panel's plain background is there).
tray_icon() {
    local panel x y size colours X Y WIDTH HEIGHT SCREEN WINDOW
    panel=$(xdotool search --onlyvisible --classname '^xfce4-panel$' | head -n 1) || return 1
    eval "$(xdotool getwindowgeometry --shell "$panel")"
    x=$((X + WIDTH - HEIGHT + 1)) y=$((Y + 1)) size=$((HEIGHT - 2))
    colours=$(import -window root -crop "${size}x$size+$x+$y" +repage png:- | identify -format %k -)
    [ "$colours" -gt 4 ] || { echo "the tray's place shows $colours colours"; return 1; }
    echo "$x $y $size"
}

case_xfce() {
    local what="XFCE's session and panel" class x y size
    desktop_home
    desktop start_session_bus
    desktop start_bare_display  # the desktop brings its own tray
    desktop start_xfce
    wait_for_wm
    ! tray_icon >/dev/null || fail "$what: the tray shows an icon before the program starts"

    start_horavex
    wait_for "the program's item at the panel's watcher" 60 program_item \
        || fail "$what: the program's item is not among the panel's items"
    wait_for "the icon in the panel's tray" 60 tray_icon || fail "$what: no icon in the panel's tray"
    wait_for "the safe-mode stamp" 60 has_value 'Software\Horavex\Logz' 'Log 0!' \
        || fail "$what: the program did not start"
    ! main_window >/dev/null || fail "$what: the main window opened with a tray there"
    [ -z "$SHOTS" ] || import -window root -crop 1024x32+0+0 +repage "$SHOTS/xfce-panel.png"

    # A real left click on the icon, with the pointer.
    read -r x y size < <(tray_icon)
    xdotool mousemove $((x + size / 2)) $((y + size / 2)) click 1
    wait_for "the main window" 60 main_window || fail "$what: a click on the icon did not show the main window"
    main=$(main_window)
    class=$(xprop -id "$main" WM_CLASS)
    [ "$class" = "WM_CLASS(STRING) = \"$ID\", \"$ID\"" ] || fail "$what: $class"

    # The logout as the panel's Log Out entry asks for it, without the dialog.
    xfce4-session-logout --logout || fail "$what: xfce4-session-logout failed"
    logout_recorded "$what"
    wait_exit "$SESSION_PID" 60 || fail "$what: the session did not end"
    silent "$what"
    echo "ok: $what: the icon in the tray, the click, WM_CLASS $ID twice, the logout"
}

add_case gnome_tray
add_case gnome_no_tray
add_case xfce
run_cases "$@"
