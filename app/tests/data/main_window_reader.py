#!/usr/bin/python3
"""Reads the main window of a running program through the accessibility bus.
  main_window_reader.py APP status WANTED...  waits until the status line's text (the
                                             name of the window's status bar) holds
                                             every WANTED (runs of white space read
                                             as one blank); prints it
  main_window_reader.py APP rows COUNT        waits until the main window's device list
                                             (never a pop-up's) has COUNT rows;
                                             prints the column headers joined by "|", then
                                             one line per row with its cells joined by "|"
  main_window_reader.py APP popup COUNT       waits until an alert's pop-up (a window
                                             without the status line) lists COUNT rows;
                                             prints its push buttons' names joined by "|",
                                             then the rows as rows does
  main_window_reader.py APP box WANTED...     waits until a message box (a window without
                                             the status line whose message view describes
                                             it) holds every WANTED; prints its text
  main_window_reader.py APP label WANTED...   waits until a label of any window holds
                                             every WANTED; prints it
Run with Debian's /usr/bin/python3 (pyatspi).
"""
import os
import sys

import pyatspi

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "../../../platform/widgets/tests"))
import atspi_driver  # noqa: E402

# A scan of a /24 takes a while to report its last host.
atspi_driver.DEADLINE_SECONDS = 40.0


def is_status_line(acc):
    return acc.getRole() == pyatspi.ROLE_STATUS_BAR


def status(app, wanted):
    def probe():
        view = atspi_driver.find(app, is_status_line)
        if view is None:
            return None
        # The parts' texts with every run of white space as one blank.
        text = " ".join(view.name.split())
        return None if any(w not in text for w in wanted) else text
    return atspi_driver.poll("the status line with " + repr(wanted), probe)


def main_window(app):
    """The program's window that holds the status line: an alert's pop-up has the same title
    and a device list of its own."""
    for child in app:
        if child is not None and atspi_driver.find(child, is_status_line) is not None:
            return child
    return None


def popup_window(app, count):
    """A window without the status line that lists count rows."""
    for child in app:
        if child is not None and atspi_driver.find(child, is_status_line) is None \
                and table_of(child, count) is not None:
            return child
    return None


def table_of(window, count):
    if window is None:
        return None
    table = atspi_driver.find(window, lambda acc: acc.getRole() in atspi_driver.CELL_PARENTS)
    if table is None or table.queryTable().nRows != count:
        return None
    return table.queryTable()


def table_lines(table):
    lines = ["|".join(table.getColumnDescription(c) for c in range(table.nColumns))]
    for r in range(table.nRows):
        lines.append("|".join(table.getAccessibleAt(r, c).name for c in range(table.nColumns)))
    return "\n".join(lines)


def rows(app, count):
    return table_lines(atspi_driver.poll(f"a list of {count} rows", lambda: table_of(main_window(app), count)))


def popup(app, count):
    window = atspi_driver.poll(f"a pop-up of {count} rows", lambda: popup_window(app, count))
    buttons = atspi_driver.names(window, pyatspi.ROLE_PUSH_BUTTON)
    return "|".join(sorted(buttons)) + "\n" + table_lines(table_of(window, count))


def has_all(text, wanted):
    return text is not None and all(w in text for w in wanted)


def box(app, wanted):
    def probe():
        for child in app:
            if child is None or atspi_driver.find(child, lambda acc: acc.name == "hvStatus") is not None:
                continue
            view = atspi_driver.find(child, lambda acc: has_all(acc.description, wanted))
            if view is not None:
                return view.description
        return None
    return atspi_driver.poll("a message box with " + repr(wanted), probe)


def label(app, wanted):
    def probe():
        found = atspi_driver.find(app, lambda acc: acc.getRole() == pyatspi.ROLE_LABEL and has_all(acc.name, wanted))
        return None if found is None else found.name
    return atspi_driver.poll("a label with " + repr(wanted), probe)


def main(argv):
    app = atspi_driver.application(argv[1])
    if argv[2] == "status":
        print(status(app, argv[3:]))
    elif argv[2] == "rows":
        print(rows(app, int(argv[3])))
    elif argv[2] == "popup":
        print(popup(app, int(argv[3])))
    elif argv[2] == "box":
        print(box(app, argv[3:]))
    elif argv[2] == "label":
        print(label(app, argv[3:]))
    else:
        raise SystemExit("main_window_reader: unknown command " + argv[2])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
