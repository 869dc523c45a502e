#!/usr/bin/python3
"""Drives a running program through the accessibility bus, as an assistive tool would.

Run with Debian's /usr/bin/python3 (pyatspi). Every command looks the application up by
its accessible name, polls for the wanted element until a deadline (windows and their
accessible trees appear asynchronously), prints one result line and exits 0; on failure
it prints the reason to standard error and exits 1.

  atspi_driver.py APP click ROLE NAME       does the element's first action ("click")
  atspi_driver.py APP state ROLE NAME       prints "checked" or "unchecked"
  atspi_driver.py APP select ROLE NAME      clicks, then polls until the element reports
                                            itself checked; prints "checked"
  atspi_driver.py APP sensitive ROLE NAME   polls until the element takes input (a
                                            button made sensitive); prints "sensitive"
  atspi_driver.py APP set-value ROLE NAME V sets a value element (spin edit) to V
  atspi_driver.py APP set-text ROLE NAME T  replaces an editable text's contents by T
  atspi_driver.py APP windows               prints the names of the application's windows
  atspi_driver.py APP table ROLE NAME       reads a table: one line
                                              "rows=R columns=C focus=F top=T selected=A,B,..."
                                            (F: the focused row, T: the first row in view, -1
                                            for none), then the column headers joined by "|",
                                            then the texts of the focused row's cells by "|"
                                            ("-" without a focused row)
  atspi_driver.py APP cell ROLE NAME R C    prints the cell's text and its box on the
                                            screen: "TEXT|x y width height" (R -1: header)
  atspi_driver.py APP check ROLE NAME R C   prints the cell's check box: "checked",
                                            "unchecked", "mixed" or "none" (not checkable)

  atspi_driver.py APP box ROLE NAME         prints the screen box "x y width height" of
                                            the first such element that is showing
  atspi_driver.py APP serve FIFO            runs commands read from the named pipe FIFO,
                                            one a line with tab-separated words ("table
                                            tree_table Devices"), each answered on standard
                                            output by its result lines and a line "."; a
                                            failed command answers "error: REASON" and "."
                                            and the server goes on; it ends with the pipe

With "--window TITLE" after APP the element is looked for in that window only.

NAME "*" takes the first element of that role. ROLE is a pyatspi role name without "ROLE_", e.g. radio_button, radio_menu_item,
check_menu_item, push_button, spin_button.
"""

import sys
import time

import pyatspi

# How long a look-up waits for its element: programs under the sanitizers start slowly on a
# loaded machine; kept under the 20 s most callers allow, so that they see this message.
DEADLINE_SECONDS = 18.0
POLL_SECONDS = 0.05


def poll(what, probe):
    """Calls probe until it returns something other than None, or fails at the deadline."""
    end = time.monotonic() + DEADLINE_SECONDS
    while True:
        try:
            found = probe()
        except Exception:  # the tree changes under us while windows open and close
            found = None
        if found is not None:
            return found
        if time.monotonic() > end:
            raise SystemExit(f"atspi_driver: {what}: not found within {DEADLINE_SECONDS:.0f} s")
        time.sleep(POLL_SECONDS)


def application(name):
    def probe():
        desktop = pyatspi.Registry.getDesktop(0)
        for app in desktop:
            if app is not None and app.name == name:
                return app
        return None
    return poll(f"application {name!r}", probe)


def window(app, title):
    def probe():
        for child in app:
            if child is not None and child.name == title:
                return child
        return None
    return poll(f"window {title!r}", probe)


# Roles whose children are cells: a search never walks into them (a table of 100,000 rows
# answers every child it is asked for).
CELL_PARENTS = (pyatspi.ROLE_TABLE, pyatspi.ROLE_TREE_TABLE)


def find(root, matches):
    stack = [root]
    while stack:
        acc = stack.pop()
        if acc is None:
            continue
        if acc is not root and matches(acc):
            return acc
        if acc is root or acc.getRole() not in CELL_PARENTS:
            stack.extend(reversed([acc.getChildAtIndex(i) for i in range(acc.childCount)]))
    return None


def names(root, role):
    """The names of root's descendants of the role, in the order of the tree."""
    found = []
    stack = [root]
    while stack:
        acc = stack.pop()
        if acc is None:
            continue
        if acc.getRole() == role:
            found.append(acc.name)
        stack.extend(reversed([acc.getChildAtIndex(i) for i in range(acc.childCount)]))
    return found


def element(root, role_name, name):
    role = getattr(pyatspi, "ROLE_" + role_name.upper())
    return poll(f"{role_name} {name!r}",
                lambda: find(root, lambda acc: acc.getRole() == role and name in ("*", acc.name)))


def table_attributes(acc):
    attributes = {}
    for pair in acc.getAttributes():
        key, _, value = pair.partition(":")
        attributes[key] = value
    return attributes


def read_table(acc):
    table = acc.queryTable()
    attributes = table_attributes(acc)
    focus = int(attributes.get("focused-row", "-1"))
    top = attributes.get("first-shown-row", "-1")
    selected = ",".join(str(row) for row in table.getSelectedRows())
    lines = [f"rows={table.nRows} columns={table.nColumns} focus={focus} top={top} selected={selected}"]
    lines.append("|".join(table.getColumnDescription(c) for c in range(table.nColumns)))
    if focus >= 0:
        lines.append("|".join(table.getAccessibleAt(focus, c).name for c in range(table.nColumns)))
    else:
        lines.append("-")
    return "\n".join(lines)


def read_cell(acc, row, column):
    table = acc.queryTable()
    cell = table.getColumnHeader(column) if row < 0 else table.getAccessibleAt(row, column)
    box = cell.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return f"{cell.name}|{box.x} {box.y} {box.width} {box.height}"


def read_check(acc, row, column):
    states = acc.queryTable().getAccessibleAt(row, column).getState()
    if not states.contains(pyatspi.STATE_CHECKABLE):
        return "none"
    if states.contains(pyatspi.STATE_INDETERMINATE):
        return "mixed"
    return "checked" if states.contains(pyatspi.STATE_CHECKED) else "unchecked"


def is_checked(acc):
    return acc.getState().contains(pyatspi.STATE_CHECKED)


def serve(app, fifo):
    with open(fifo, encoding="utf-8") as commands:
        for line in commands:
            words = line.rstrip("\n").split("\t")
            try:
                run(app, words)
            except (Exception, SystemExit) as failure:  # one command's failure ends only it
                print(f"error: {failure}")
            print(".", flush=True)
    return 0


def main(argv):
    if len(argv) < 3:
        raise SystemExit(__doc__)
    app = application(argv[1])
    if argv[2] == "serve":
        print("serving", flush=True)
        return serve(app, argv[3])
    return run(app, argv[2:])


def run(app, argv):
    root = app
    if argv[0] == "--window":
        root = window(app, argv[1])
        argv = argv[2:]
    command = argv[0]
    if command == "windows":
        print("\n".join(child.name for child in app if child is not None))
        return 0
    if command == "box":
        role = getattr(pyatspi, "ROLE_" + argv[1].upper())
        shown = poll(f"{argv[1]} {argv[2]!r} showing", lambda: find(
            root, lambda acc: acc.getRole() == role and argv[2] in ("*", acc.name)
            and acc.getState().contains(pyatspi.STATE_SHOWING)))
        box = shown.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        print(f"{box.x} {box.y} {box.width} {box.height}")
        return 0
    target = element(root, argv[1], argv[2])
    if command == "click":
        target.queryAction().doAction(0)
        print("done")
    elif command == "state":
        print("checked" if is_checked(target) else "unchecked")
    elif command == "select":
        target.queryAction().doAction(0)
        poll(f"{argv[2]!r} checked", lambda: True if is_checked(target) else None)
        print("checked")
    elif command == "sensitive":
        poll(f"{argv[2]!r} sensitive",
             lambda: True if target.getState().contains(pyatspi.STATE_SENSITIVE) else None)
        print("sensitive")
    elif command == "set-value":
        target.queryValue().currentValue = float(argv[3])
        print("done")
    elif command == "table":
        print(read_table(target))
    elif command == "cell":
        print(read_cell(target, int(argv[3]), int(argv[4])))
    elif command == "check":
        print(read_check(target, int(argv[3]), int(argv[4])))
    elif command == "set-text":
        target.queryEditableText().setTextContents(argv[3])
        print("done")
    else:
        raise SystemExit(f"atspi_driver: unknown command {command!r}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
