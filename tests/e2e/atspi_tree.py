"""The running program's windows as a screen reader reads them (AT-SPI), for the end-to-end
checks: screen_reader.py and wayland_windows.py.

The program is found by its process id, or that of its window process (a child of the process
that was started). Every wait waits for something to read, with one generous limit.
"""
import os
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402,F401  (GLib: for the callers' GLib.Error)

LIMIT = 60.0


def process_and_children(pid):
    """The process started and its children (the program's window process)."""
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
    """The program's application on the accessibility bus, or None while it is not there."""
    pids = process_and_children(pid)
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is not None and app.get_process_id() in pids:
            return app
    return None


def wait_application(pid, limit=LIMIT):
    end = time.time() + limit
    while True:
        app = application(pid)
        if app is not None or time.time() > end:
            return app
        time.sleep(0.2)


def walk(node, depth=0):
    """The node and everything below it, depth first."""
    yield node
    if depth > 30:
        return
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        if child is not None:
            yield from walk(child, depth + 1)


def find(node, role, name=None):
    """The first node below NODE of ROLE (and NAME, when given), or None."""
    for item in walk(node):
        if item.get_role_name() == role and (name is None or item.get_name() == name):
            return item
    return None


def showing(window):
    return window.get_state_set().contains(Atspi.StateType.SHOWING)


def windows(app, title, exact=False):
    """The program's top-level windows titled TITLE (or starting so, unless EXACT)."""
    for i in range(app.get_child_count()):
        child = app.get_child_at_index(i)
        name = (child.get_name() or "") if child is not None else ""
        if name == title or (not exact and name.startswith(title)):
            yield child


def wait_window(app, title, exact=False, limit=LIMIT):
    """The shown window titled TITLE, waited for; None when none shows within LIMIT."""
    end = time.time() + limit
    while True:
        for window in windows(app, title, exact):
            if showing(window):
                return window
        if time.time() > end:
            return None
        time.sleep(0.2)


def wait_find(app, title, role, name, limit=LIMIT):
    """The node of ROLE and NAME in a shown window titled TITLE..., waited for; else None."""
    end = time.time() + limit
    while True:
        for window in windows(app, title):
            if showing(window):
                found = find(window, role, name)
                if found is not None:
                    return found
        if time.time() > end:
            return None
        time.sleep(0.2)
