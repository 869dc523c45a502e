#!/usr/bin/python3
"""Audits a window of a running program as a screen reader meets it, through the
accessibility bus.

  a11y_audit.py APP TITLE   waits for the window TITLE of the application APP, then walks it
                            and prints one line "ROLE|NAME" per element that takes the
                            keyboard focus (state focusable), in the order of the tree, and
                            a last line "unnamed=N" with the number of those whose name is
                            empty; exits 0.

The cells of tables are not walked: a table is one control, named as a whole, and its cells
are read through it. Run with Debian's /usr/bin/python3 (pyatspi).
"""

import os
import sys

import pyatspi

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "../../../../platform/widgets/tests"))
import atspi_driver  # noqa: E402


def focusable(root):
    found = []
    stack = [root]
    while stack:
        acc = stack.pop()
        if acc is None:
            continue
        if acc.getState().contains(pyatspi.STATE_FOCUSABLE):
            found.append(acc)
        if acc.getRole() not in atspi_driver.CELL_PARENTS:
            stack.extend(reversed([acc.getChildAtIndex(i) for i in range(acc.childCount)]))
    return found


def main(argv):
    if len(argv) != 3:
        raise SystemExit(__doc__)
    window = atspi_driver.window(atspi_driver.application(argv[1]), argv[2])
    unnamed = 0
    for acc in focusable(window):
        name = " ".join((acc.name or "").split())
        if not name:
            unnamed += 1
        print(f"{acc.getRoleName()}|{name}")
    print(f"unnamed={unnamed}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
