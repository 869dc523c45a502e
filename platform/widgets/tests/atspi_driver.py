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

With "--window TITLE" after APP the element is looked for in that window only.

NAME "*" takes the first element of that role. ROLE is a pyatspi role name without "ROLE_", e.g. radio_button, radio_menu_item,
check_menu_item, push_button, spin_button.
"""

import sys
import time

import pyatspi

DEADLINE_SECONDS = 10.0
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


def element(root, role_name, name):
    role = getattr(pyatspi, "ROLE_" + role_name.upper())

    def probe():
        return pyatspi.findDescendant(
            root, lambda acc: acc is not None and acc.getRole() == role and name in ("*", acc.name))
    return poll(f"{role_name} {name!r}", probe)


def is_checked(acc):
    return acc.getState().contains(pyatspi.STATE_CHECKED)


def main(argv):
    if len(argv) < 3:
        raise SystemExit(__doc__)
    app = application(argv[1])
    argv = argv[2:]
    root = app
    if argv[0] == "--window":
        root = window(app, argv[1])
        argv = argv[2:]
    command = argv[0]
    if command == "windows":
        print("\n".join(child.name for child in app if child is not None))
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
    elif command == "set-text":
        target.queryEditableText().setTextContents(argv[3])
        print("done")
    else:
        raise SystemExit(f"atspi_driver: unknown command {command!r}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
