#!/usr/bin/python3
"""Reads the running program's windows through the accessibility bus for the end-to-end
tests. Every text is printed as "=" and the hex of its UTF-8 bytes, so that any text in a
cell (quotes, bars, tabs, line ends) comes through whole; one item a line:
  e2e_reader.py APP list COUNT   waits until the device list of the main window (the one
                                 with the status line) has COUNT rows;
                                 prints "headers =H =H ...", then "row =C =C ..." per row
  e2e_reader.py APP popup        waits for a shown window other than the main one that
                                 holds a list; prints "title =T", "headers ..." and "row ..."
  e2e_reader.py APP status W...  waits until the status line holds every W (runs of white
                                 space read as one blank); prints "status =S"
  e2e_reader.py APP box WANTED   waits for a shown message box (a window without the device
                                 list) whose text holds WANTED; prints "box =TEXT" and
                                 "buttons =B =B ..."
Run with Debian's /usr/bin/python3 (pyatspi).
"""
import os
import sys

import pyatspi

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "../../../../platform/widgets/tests"))
sys.path.insert(0, os.path.join(HERE, "../../../tests/data"))
import atspi_driver  # noqa: E402
import main_window_reader  # noqa: E402

# A scan of the /24 under the sanitizers takes a while to report its last host.
atspi_driver.DEADLINE_SECONDS = 60.0


def hx(text):
    return "=" + (text or "").encode("utf-8").hex()


def table_of(root):
    return atspi_driver.find(root, lambda acc: acc.getRole() in atspi_driver.CELL_PARENTS)


def read(table):
    t = table.queryTable()
    return {
        "headers": [t.getColumnDescription(c) for c in range(t.nColumns)],
        "rows": [[t.getAccessibleAt(r, c).name for c in range(t.nColumns)] for r in range(t.nRows)],
    }


def main_list(app, count):
    def probe():
        window = main_window_reader.main_window(app)
        table = table_of(window) if window is not None else None
        return table if table is not None and table.queryTable().nRows == count else None
    return read(atspi_driver.poll(f"the device list with {count} rows", probe))


def popup(app):
    """The alert's pop-up: a shown window with a list of its own, not the main window (both
    are titled "Quenvail")."""
    def probe():
        main = main_window_reader.main_window(app)
        for window in app:
            if window is None or window == main or not window.getState().contains(pyatspi.STATE_SHOWING):
                continue
            table = table_of(window)
            if table is not None and table.queryTable().nRows > 0:
                return window, table
        return None
    window, table = atspi_driver.poll("the alert pop-up with its list", probe)
    result = read(table)
    result["title"] = window.name
    return result


def box(app, wanted):
    def probe():
        for window in app:
            if window is None or not window.getState().contains(pyatspi.STATE_SHOWING) or table_of(window):
                continue
            text = atspi_driver.find(window, lambda acc: wanted in (acc.description or ""))
            if text is not None:
                buttons = []
                atspi_driver.find(window, lambda acc: acc.getRole() == pyatspi.ROLE_PUSH_BUTTON
                                  and buttons.append(acc.name))
                return {"box": text.description, "buttons": buttons}
        return None
    return atspi_driver.poll(f"a message box saying {wanted!r}", probe)


def main(argv):
    app = atspi_driver.application(argv[1])
    if argv[2] == "list":
        result = main_list(app, int(argv[3]))
    elif argv[2] == "popup":
        result = popup(app)
    elif argv[2] == "box":
        result = box(app, argv[3])
    elif argv[2] == "status":
        result = {"status": main_window_reader.status(app, argv[3:])}
    else:
        raise SystemExit("e2e_reader: unknown command " + argv[2])
    for name in ("title", "status", "box"):
        if name in result:
            print(name, hx(result[name]))
    if "buttons" in result:
        print(" ".join(["buttons"] + [hx(b) for b in result["buttons"]]))
    if "headers" in result:
        print(" ".join(["headers"] + [hx(h) for h in result["headers"]]))
        for row in result["rows"]:
            print(" ".join(["row"] + [hx(c) for c in row]))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
