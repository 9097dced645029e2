"""Where a panel shows its buttons, read as a screen reader reads the panel (AT-SPI), so that a
check can click one with the real pointer.

Usage: panel_buttons.py PID   prints "X Y WIDTH HEIGHT" (screen pixels) of each push button the
                              panel process PID shows; exit 1 when it shows none
A tray's StatusNotifierItems are push buttons in XFCE's panel; its window list uses toggle
buttons, its launchers have names.
"""
import sys

from atspi_tree import Atspi, application, walk


def main():
    app = application(int(sys.argv[1]))
    if app is None:
        return 1
    found = 0
    for node in walk(app):
        if node.get_role_name() != "push button" or node.get_name():
            continue
        if not node.get_state_set().contains(Atspi.StateType.SHOWING):
            continue
        extents = node.get_extents(Atspi.CoordType.SCREEN)
        if extents.width > 0 and extents.height > 0:
            print(extents.x, extents.y, extents.width, extents.height)
            found += 1
    return 0 if found else 1


sys.exit(main())
