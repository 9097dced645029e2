"""The program's windows as a screen reader sees them, for checks where no X server can be asked.

Usage:
  wayland_windows.py shown PID TITLE   exit 0 when a window whose title starts with TITLE shows
  wayland_windows.py hidden PID TITLE  exit 0 when none such shows (the program must be there)
  wayland_windows.py active PID TITLE  exit 0 when such a window shows and has the focus
  wayland_windows.py exact PID TITLE   exit 0 when a window titled exactly TITLE shows
  wayland_windows.py reduce PID        the main window's Exit command, then the exit dialog's
                                       Reduce button: the main window is closed by the program
"""
import sys

from atspi_tree import Atspi, GLib, application, showing, wait_find, windows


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
        return 0 if any(showing(w) for w in windows(app, sys.argv[3], exact=True)) else 1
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
