"""What one user sees of the program's windows, read through AT-SPI as a screen reader reads them
(machine-log.sh runs it as that user, on that user's session and accessibility bus).

Usage: machine_view.py COMMAND PID ARGS...   (PID: the program started, or its window process)
  read PID                    the shown windows as JSON: {"main": {"title", "rows", "texts"},
                              "others": [{"title", "role", "texts"}]}; rows: the grid's rows that
                              are not empty, five cells each; texts: [role, name] of every label,
                              group, button, check box and text field shown (check boxes: name +
                              " [x]" if checked; fields: name + " = " + their text)
  wait-rows PID N             waits until the grid shows N rows that are not empty; prints the
                              moment (CLOCK_MONOTONIC seconds, the same clock for every process)
  cell PID ROW COL            the screen point in the middle of the grid's cell ROW, COL ("X Y")
  press PID TITLE ROLE NAME   does the first action of the node ROLE NAME (its "&" left out; a
                              check box: its label's text, see named_nodes) in the shown window
                              whose title starts with TITLE
  set-text PID TITLE text NAME VALUE   writes VALUE into the text field NAME (GROUP/N) there
Every wait is for a condition with one generous limit; on time-out the last read goes to stderr.
"""
import json
import sys
import time

from atspi_tree import LIMIT, Atspi, GLib, showing, wait_application, walk

Atspi.set_timeout(int(LIMIT * 1000), int(LIMIT * 1000))

TEXT_ROLES = {"label", "panel", "grouping", "push button", "toggle button", "check box",
              "status bar", "text", "spin button", "menu item", "check menu item"}


def plain(name):
    return (name or "").replace("&", "")


def named_nodes(window):
    """(role, name, node) of the window's nodes. A check box or radio button whose text is a label
    beside it (the options dialog's) is named by that label, the node that follows it; a text
    field by its group and its place among the group's fields ("Useful options/1")."""
    nodes = [(node.get_role_name(), plain(node.get_name()).strip(), node) for node in walk(window)]
    group, fields = "", 0
    for i, (role, name, node) in enumerate(nodes):
        if role in ("panel", "grouping") and name:
            group, fields = name, 0
        if role in ("check box", "radio button") and i + 1 < len(nodes) and nodes[i + 1][0] == "label":
            name = nodes[i + 1][1]
        elif role == "text":
            fields += 1
            name = "%s/%d" % (group, fields)
        yield role, name, node


def texts(window):
    seen = []
    for role, name, node in named_nodes(window):
        if role not in TEXT_ROLES or not name or not showing(node):
            continue
        if role == "check box" and node.get_state_set().contains(Atspi.StateType.CHECKED):
            name += " [x]"
        if role == "text":
            name += " = " + Atspi.Text.get_text(node, 0, -1)
        seen.append([role, name])
    return seen


def grid(window):
    for node in walk(window):
        if node.get_role_name() == "table":
            return node
    return None


def table_rows(table):
    """The grid's rows that are not empty, five cells each."""
    rows = []
    for row in range(Atspi.Table.get_n_rows(table)):
        cells = []
        for col in range(Atspi.Table.get_n_columns(table)):
            cell = Atspi.Table.get_accessible_at(table, row, col)
            cells.append((cell.get_name() or "").strip() if cell is not None else "")
        if any(cells):
            rows.append(cells)
    return rows


def grid_rows(window):
    table = grid(window)
    return table_rows(table) if table is not None else None


def shown_windows(app):
    for i in range(app.get_child_count()):
        child = app.get_child_at_index(i)
        if child is not None and showing(child):
            yield child


def read(app):
    view = {"main": None, "others": []}
    for window in shown_windows(app):
        title = window.get_name() or ""
        if title.startswith("Horavex - ") and view["main"] is None:
            view["main"] = {"title": title, "rows": grid_rows(window), "texts": texts(window)}
        else:
            view["others"].append({"title": title, "role": window.get_role_name(),
                                   "texts": texts(window)})
    return view


def settled(probe, what):
    """Calls probe() until it returns a value that is not None; fails naming WHAT."""
    end = time.monotonic() + LIMIT
    last = None
    while True:
        try:
            value, last = probe()
        except GLib.Error as error:
            value, last = None, "no answer: " + error.message
        if value is not None:
            return value
        if time.monotonic() > end:
            sys.exit("timed out after %.0f s waiting for %s; last read: %s" % (LIMIT, what, last))
        time.sleep(0.05)


def main(argv):
    command, pid = argv[1], int(argv[2])
    app = wait_application(pid)
    if app is None:
        sys.exit("the program (process %d) is not on the accessibility bus" % pid)
    if command == "read":
        print(json.dumps(settled(lambda: (lambda v: (v, v))(read(app)), "a read")))
    elif command == "wait-rows":
        count = int(argv[3])

        # The grid alone is read, found once (and again if it went), so that the moment is seen
        # soon after it comes.
        table = None

        def probe():
            nonlocal table
            if table is None:
                main_window = next((w for w in shown_windows(app)
                                    if (w.get_name() or "").startswith("Horavex - ")), None)
                table = grid(main_window) if main_window is not None else None
                if table is None:
                    return None, "no grid shown"
            try:
                rows = table_rows(table)
            except GLib.Error as error:
                table = None
                return None, "no answer: " + error.message
            return (time.monotonic() if len(rows) == count else None), rows

        print("%.3f" % settled(probe, "%d rows in the grid" % count))
    elif command == "cell":
        row, col = int(argv[3]), int(argv[4])

        def probe():
            view_main = next((w for w in shown_windows(app)
                              if (w.get_name() or "").startswith("Horavex - ")), None)
            for node in walk(view_main) if view_main is not None else ():
                if node.get_role_name() == "table":
                    cell = Atspi.Table.get_accessible_at(node, row, col)
                    if cell is not None:
                        box = Atspi.Component.get_extents(cell, Atspi.CoordType.SCREEN)
                        if box.width > 0 and box.height > 0:
                            return (box.x + box.width // 2, box.y + box.height // 2), None
            return None, "no such cell shown"

        print("%d %d" % settled(probe, "the grid's cell %d, %d" % (row, col)))
    elif command in ("press", "set-text"):
        title, role, name = argv[3], argv[4], argv[5]

        def probe():
            for window in shown_windows(app):
                if (window.get_name() or "").startswith(title):
                    for node_role, node_name, node in named_nodes(window):
                        if node_role == role and node_name == name:
                            return node, None
            return None, [w.get_name() for w in shown_windows(app)]

        node = settled(probe, "%s %r in a window %r..." % (role, name, title))
        if command == "press":
            Atspi.Action.do_action(node, 0)
        elif not Atspi.EditableText.set_text_contents(node, argv[6]):
            sys.exit("the field %r does not take the text %r" % (name, argv[6]))
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
