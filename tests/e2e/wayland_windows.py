"""The program's windows as a screen reader sees them, for checks where no X server can be asked.

Usage:
  wayland_windows.py shown PID TITLE   exit 0 when a window whose title starts with TITLE shows
  wayland_windows.py hidden PID TITLE  exit 0 when none such shows (the program must be there)
  wayland_windows.py active PID TITLE  exit 0 when such a window shows and has the focus
  wayland_windows.py exact PID TITLE   exit 0 when a window titled exactly TITLE shows
  wayland_windows.py reduce PID        the main window's Exit command, then the exit dialog's
                                       Reduce button: the main window is closed by the program
"""
import os
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402


def process_and_children(pid):
    """The program started and its window process, a child of it."""
    pids = {pid}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open("/proc/%s/stat" % entry) as stat:
                    if int(stat.read().rsplit(")", 1)[1].split()[1]) == pid:
                        pids.add(int(entry))
            except (OSError, IndexError, ValueError):
                pass
    return pids


def application(pid):
    pids = process_and_children(pid)
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is not None and app.get_process_id() in pids:
            return app
    return None


def windows(app, title):
    for i in range(app.get_child_count()):
        child = app.get_child_at_index(i)
        if child is not None and (child.get_name() or "").startswith(title):
            yield child


def showing(window):
    return window.get_state_set().contains(Atspi.StateType.SHOWING)


def find(node, role, name, depth=0):
    if node.get_role_name() == role and node.get_name() == name:
        return node
    if depth > 30:
        return None
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        found = find(child, role, name, depth + 1) if child is not None else None
        if found is not None:
            return found
    return None


def wait_find(app, title, role, name, seconds=60):
    end = time.time() + seconds
    while time.time() < end:
        for window in windows(app, title):
            if showing(window):
                found = find(window, role, name)
                if found is not None:
                    return found
        time.sleep(0.2)
    return None


def main():
    command, pid = sys.argv[1], int(sys.argv[2])
    app = application(pid)
    if app is None:
        return 2
    if command in ("shown", "hidden"):
        shown = any(showing(w) for w in windows(app, sys.argv[3]))
        return 0 if shown == (command == "shown") else 1
    if command == "active":
        return 0 if any(showing(w) and w.get_state_set().contains(Atspi.StateType.ACTIVE)
                        for w in windows(app, sys.argv[3])) else 1
    if command == "exact":
        return 0 if any(showing(w) and w.get_name() == sys.argv[3]
                        for w in windows(app, sys.argv[3])) else 1
    if command == "reduce":
        exit_item = wait_find(app, "Horavex - ", "menu item", "Exit")
        if exit_item is None:
            print("no Exit command in the main window", file=sys.stderr)
            return 1
        # The command opens the modal exit dialog, whose loop answers us only once it closes.
        Atspi.set_timeout(500, 500)
        try:
            Atspi.Action.do_action(exit_item, 0)
        except GLib.Error:
            pass
        Atspi.set_timeout(-1, -1)
        reduce = wait_find(app, "Exit Horavex", "push button", "Reduce")
        if reduce is None:
            print("no Reduce button in the exit dialog", file=sys.stderr)
            return 1
        Atspi.Action.do_action(reduce, 0)
        return 0
    return 2


sys.exit(main())
