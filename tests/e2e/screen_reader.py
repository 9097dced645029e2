"""What a screen reader reads of the running program, through AT-SPI.

Usage: screen_reader.py WINDOW_PROCESS_PID MAIN_WINDOW_ID. Fails (exit 1) with the first difference.
"""
import subprocess
import sys
import time

from atspi_tree import LIMIT, Atspi, GLib, find, wait_application, walk, wait_window

pid = int(sys.argv[1])
main_window_id = sys.argv[2]
# A busy program may take longer than AT-SPI's own 0.8 s to answer one question: it gets the
# same limit as every wait here.
Atspi.set_timeout(int(LIMIT * 1000), int(LIMIT * 1000))


def fail(text):
    print("FAIL: " + text, file=sys.stderr)
    sys.exit(1)


def settled(what, probe):
    """Waits until probe() returns (True, seen); fails with what was seen last."""
    end = time.time() + LIMIT
    while True:
        try:
            ok, seen = probe()
        except GLib.Error as error:
            ok, seen = False, "no answer: " + error.message
        if ok:
            return seen
        if time.time() > end:
            fail("%s: read %r" % (what, seen))
        time.sleep(0.2)


app = wait_application(pid)
if app is None:
    fail("the program is not on the accessibility bus")

main = wait_window(app, "Horavex - ")
if main is None:
    fail("no main window")
if main.get_role_name() != "frame":
    fail("the main window reads as %r, not a frame" % main.get_role_name())

grid = find(main, "table")
if grid is None:
    fail("no log grid in the main window")


def row(number, expected):
    def probe():
        cells = []
        for col in range(5):
            cell = Atspi.Table.get_accessible_at(grid, number, col)
            cells.append(cell.get_name() if cell is not None else None)
        return cells == expected, cells
    return probe


# Newest first: the running session, the crash (4 June 23:00, last stamp 01:00), 3 June.
settled("the crash row", row(1, ["Tuesday", "4 June 2002", "23:00", "01:00", "02:00"]))
settled("the ended session", row(2, ["Monday", "3 June 2002", "09:15", "17:42", "08:27"]))

# The details popup of the selected row, from the keyboard.
subprocess.run(["xdotool", "windowfocus", "--sync", main_window_id], check=True)
subprocess.run(["xdotool", "key", "--clearmodifiers", "Down", "Menu"], check=True)
popup = wait_window(app, "Horavex", exact=True)
if popup is None:
    fail("the Menu key opened no details popup")
if popup.get_role_name() != "dialog":
    fail("the details popup reads as %r, not a dialog" % popup.get_role_name())


def labels(node):
    return [item.get_name() for item in walk(node) if item.get_role_name() == "label"]


def popup_read():
    texts = labels(popup)
    return (any(text.startswith("User name : ") for text in texts)
            and any(text.startswith("Session duration : ") for text in texts)), texts


settled("the details popup", popup_read)
subprocess.run(["xdotool", "key", "--clearmodifiers", "Escape"], check=True)

# The statistics window through the main menu.
statistics = find(main, "menu item", "Statistics")
if statistics is None:
    fail("no Statistics entry in the main menu")
Atspi.Action.do_action(statistics, 0)
statz = wait_window(app, "Horavex Statistics")
if statz is None:
    fail("the Statistics entry opened no statistics window")
if statz.get_role_name() != "dialog":
    fail("the statistics window reads as %r, not a dialog" % statz.get_role_name())


def include_box():
    boxes = [b.get_name() for b in walk(statz) if b.get_role_name() == "check box"]
    return "Include current session" in boxes, boxes


settled("the include box", include_box)

# The about box through the main menu: a dialog with its version and its OK button.
about = find(main, "menu item", "About ...")
if about is None:
    fail("no About entry in the main menu")
Atspi.Action.do_action(about, 0)
box = wait_window(app, "About ...", exact=True)
if box is None:
    fail("the About entry opened no about box")
if box.get_role_name() != "dialog":
    fail("the about box reads as %r, not a dialog" % box.get_role_name())
settled("the about box", lambda: ("Version 2.0\n(January 8, 2000)" in labels(box), labels(box)))
ok = find(box, "push button", "OK")
if ok is None:
    fail("no OK button in the about box")
Atspi.Action.do_action(ok, 0)
end = time.time() + LIMIT
while wait_window(app, "About ...", exact=True, limit=0) is not None:
    if time.time() > end:
        fail("OK did not close the about box")
    time.sleep(0.2)
print("ok: roles, grid cells, details popup, include box, about box")
