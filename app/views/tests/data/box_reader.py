#!/usr/bin/python3
"""Reads an open message box through the accessibility bus, as a screen reader would.

  box_reader.py APP TITLE [WANTED]

Prints "buttons=" and the box's push-button names joined by "|", then "text=" and the
accessible description of its message view with line feeds as "\\n". With WANTED, waits
until the text holds it. Run with Debian's /usr/bin/python3 (pyatspi).
"""

import os
import sys

import pyatspi

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "../../../../platform/widgets/tests"))
import atspi_driver  # noqa: E402


def described(root):
    return atspi_driver.find(root, lambda acc: bool(acc.description))


def main(argv):
    app = atspi_driver.application(argv[1])
    box = atspi_driver.window(app, argv[2])
    wanted = argv[3] if len(argv) > 3 else ""

    def probe():
        view = described(box)
        if view is None or wanted not in view.description:
            return None
        return view.description

    text = atspi_driver.poll("the message's description", probe)
    buttons = atspi_driver.names(box, pyatspi.ROLE_PUSH_BUTTON)
    print("buttons=" + "|".join(buttons))
    print("text=" + text.replace("\n", "\\n"))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
