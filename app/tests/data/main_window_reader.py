#!/usr/bin/python3
"""Reads the main window of a running program through the accessibility bus.
  main_window_reader.py APP status WANTED...  waits until the status line's text (the
                                             description of the view named "hvStatus")
                                             holds every WANTED (runs of white
                                             space read as one blank); prints it
  main_window_reader.py APP rows COUNT        waits until the main window's device list
                                             (never a pop-up's) has COUNT rows;
                                             prints the column headers joined by "|", then
                                             one line per row with its cells joined by "|"
Run with Debian's /usr/bin/python3 (pyatspi).
"""
import os
import sys

import pyatspi

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "../../../platform/widgets/tests"))
import atspi_driver  # noqa: E402

# A scan of a /24 takes a while to report its last host.
atspi_driver.DEADLINE_SECONDS = 40.0


def status(app, wanted):
    def probe():
        view = atspi_driver.find(app, lambda acc: acc.name == "hvStatus")
        if view is None:
            return None
        # The parts' texts with every run of white space as one blank.
        text = " ".join(view.description.split())
        return None if any(w not in text for w in wanted) else text
    return atspi_driver.poll("the status line with " + repr(wanted), probe)


def main_window(app):
    """The program's window that holds the status line: an alert's pop-up has the same title
    and a device list of its own."""
    for child in app:
        if child is not None and atspi_driver.find(child, lambda acc: acc.name == "hvStatus") is not None:
            return child
    return None


def rows(app, count):
    def probe():
        window = main_window(app)
        if window is None:
            return None
        table = atspi_driver.find(window, lambda acc: acc.getRole() in atspi_driver.CELL_PARENTS)
        if table is None or table.queryTable().nRows != count:
            return None
        return table.queryTable()
    table = atspi_driver.poll(f"a list of {count} rows", probe)
    lines = ["|".join(table.getColumnDescription(c) for c in range(table.nColumns))]
    for r in range(table.nRows):
        lines.append("|".join(table.getAccessibleAt(r, c).name for c in range(table.nColumns)))
    return "\n".join(lines)


def main(argv):
    app = atspi_driver.application(argv[1])
    if argv[2] == "status":
        print(status(app, argv[3:]))
    elif argv[2] == "rows":
        print(rows(app, int(argv[3])))
    else:
        raise SystemExit("main_window_reader: unknown command " + argv[2])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
