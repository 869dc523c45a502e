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
  e2e_reader.py APP select HEADING TEXT
                                 selects the one row of the main window's list whose
                                 cell under HEADING is TEXT; prints "selected =TEXT"
  e2e_reader.py APP cell HEADING TEXT COLUMN
                                 prints "box =X Y WIDTH HEIGHT" of the cell under COLUMN in
                                 the main list's row whose cell under HEADING is TEXT
  e2e_reader.py APP choose NAME FILTER
                                 answers the shown file chooser: the FILTER-th of its
                                 filters (from 1), then NAME: a save chooser's name, a file
                                 in the program's working folder, typed into its name field,
                                 then a click on Save; an open chooser's path, whose folder is
                                 clicked among its places, its row in the list, then Open;
                                 waits until the chooser has gone; prints
                                 "chosen =NAME"
Run with Debian's /usr/bin/python3 (pyatspi).
"""
import os
import subprocess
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


def row_of(app, heading, text):
    """The main list's table and the row whose cell under the heading is the text."""
    def probe():
        window = main_window_reader.main_window(app)
        table = table_of(window) if window is not None else None
        if table is None:
            return None
        t = table.queryTable()
        columns = [c for c in range(t.nColumns) if t.getColumnDescription(c) == heading]
        for r in range(t.nRows):
            if columns and t.getAccessibleAt(r, columns[0]).name == text:
                return table, r
        return None
    return atspi_driver.poll(f"the list's row with {heading} {text!r}", probe)


def select(app, heading, text):
    table, row = row_of(app, heading, text)
    t = table.queryTable()
    for selected in t.getSelectedRows():
        t.removeRowSelection(selected)
    t.addRowSelection(row)
    atspi_driver.poll("the row selected", lambda: True if t.isRowSelected(row) else None)
    return {"selected": text}


def cell(app, heading, text, column):
    table, row = row_of(app, heading, text)
    t = table.queryTable()
    c = [c for c in range(t.nColumns) if t.getColumnDescription(c) == column][0]
    box = t.getAccessibleAt(row, c).queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return {"box": f"{box.x} {box.y} {box.width} {box.height}"}


def shown(acc):
    return acc.getState().contains(pyatspi.STATE_SHOWING)


def chooser_window(app):
    for window in app:
        if window is not None and shown(window) and (
                window.getRole() == pyatspi.ROLE_FILE_CHOOSER
                or atspi_driver.find(window, lambda acc: acc.getRole() == pyatspi.ROLE_FILE_CHOOSER)):
            return window
    return None


def name_field(window):
    return atspi_driver.find(window, lambda acc: acc.getRole() == pyatspi.ROLE_TEXT and shown(acc)
                             and acc.getState().contains(pyatspi.STATE_EDITABLE))


def chooser_x_window():
    """The chooser's X window: titled after the program in lower case, where the main window,
    the icon and the alert are titled "Quenvail" (xdotool's search ignores the case)."""
    def probe():
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^quenvail$"],
                               capture_output=True, text=True).stdout.split()
        for window in found:
            name = subprocess.run(["xdotool", "getwindowname", window], capture_output=True, text=True).stdout
            if name.strip() == "quenvail":
                return window
        return None
    return atspi_driver.poll("the chooser's X window", probe)


def file_row(window, name):
    """The name cell of the file's row in the chooser's list."""
    table = table_of(window)
    if table is None:
        return None
    t = table.queryTable()
    for r in range(t.nRows):
        for c in range(t.nColumns):
            cell = t.getAccessibleAt(r, c)
            if cell is not None and (cell.name == name or atspi_driver.find(cell, lambda acc: acc.name == name)):
                return cell
    return None


def pointer_click(acc):
    box = acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    subprocess.run(["xdotool", "mousemove", str(box.x + box.width // 2), str(box.y + box.height // 2), "click", "1"],
                   check=True)


def press(window, caption):
    """A click on the chooser's button once it takes one."""
    button = atspi_driver.find(window, lambda acc: acc.getRole() == pyatspi.ROLE_PUSH_BUTTON
                               and acc.name == caption and shown(acc))
    atspi_driver.poll(f"{caption} sensitive",
                      lambda: True if button.getState().contains(pyatspi.STATE_SENSITIVE) else None)
    pointer_click(button)


def choose(app, name, filter_number):
    window = atspi_driver.poll("a file chooser", lambda: chooser_window(app))
    filters = atspi_driver.poll("the chooser's filters", lambda: atspi_driver.find(
        window, lambda acc: acc.getRole() == pyatspi.ROLE_COMBO_BOX and shown(acc)))
    filters.querySelection().selectChild(filter_number - 1)
    if name_field(window) is None:
        # An open chooser, which opens on the recent files: a click on the folder among its
        # places, one on the file's row in its list once the list shows it, then Open.
        folder = os.path.basename(os.path.dirname(name))
        place = atspi_driver.poll(f"the place {folder!r}", lambda: atspi_driver.find(
            window, lambda acc: acc.name == folder and shown(acc)))
        pointer_click(place)
        file = os.path.basename(name)
        row = atspi_driver.poll(f"{file!r} in the chooser's list", lambda: file_row(window, file))
        pointer_click(row)
        press(window, "Open")
    else:
        subprocess.run(["xdotool", "windowactivate", "--sync", chooser_x_window()], check=True)
        field = name_field(window)
        field.queryEditableText().setTextContents("")
        # Typed as a user types it into the focused field, and a name only: the chooser
        # opens on the program's working folder, and a folder in the name would open the
        # field's completion, which races with the typing.
        subprocess.run(["xdotool", "type", "--delay", "10", name], check=True)
        atspi_driver.poll(f"{name!r} typed", lambda: True if field.queryText().getText(0, -1) == name else None)
        press(window, "Save")
    # A chooser that takes the name goes at once; one that does not is read sooner.
    atspi_driver.DEADLINE_SECONDS = 15.0
    try:
        atspi_driver.poll("the chooser gone", lambda: True if chooser_window(app) is None else None)
    except SystemExit:
        raise SystemExit(f"e2e_reader: the chooser stayed after {name!r} was chosen")
    return {"chosen": name}


def main(argv):
    app = atspi_driver.application(argv[1])
    if argv[2] == "list":
        result = main_list(app, int(argv[3]))
    elif argv[2] == "popup":
        result = popup(app)
    elif argv[2] == "box":
        result = box(app, argv[3])
    elif argv[2] == "select":
        result = select(app, argv[3], argv[4])
    elif argv[2] == "cell":
        result = cell(app, argv[3], argv[4], argv[5])
    elif argv[2] == "choose":
        result = choose(app, argv[3], int(argv[4]))
    elif argv[2] == "status":
        result = {"status": main_window_reader.status(app, argv[3:])}
    else:
        raise SystemExit("e2e_reader: unknown command " + argv[2])
    for name in ("title", "status", "box", "selected", "chosen"):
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
