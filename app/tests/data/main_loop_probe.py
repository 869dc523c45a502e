#!/usr/bin/python3
"""Measures how long the program's main loop keeps a request of the accessibility bus
waiting: asks the application's root for its attributes (answered on the main loop, never
from a cache) one request after the other for SECONDS, and prints the longest wait in
milliseconds and the number of requests. Prints "probing" first, once it has found the
application.

  main_loop_probe.py APP SECONDS

Run with Debian's /usr/bin/python3 (pyatspi).
"""
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "../../../platform/widgets/tests"))
import atspi_driver  # noqa: E402


def main(argv):
    app = atspi_driver.application(argv[1])
    app.getAttributes()
    print("probing", flush=True)
    end = time.monotonic() + float(argv[2])
    longest = 0.0
    count = 0
    while time.monotonic() < end:
        started = time.monotonic()
        app.getAttributes()
        longest = max(longest, time.monotonic() - started)
        count += 1
    print("longest %d ms, %d requests" % (round(longest * 1000), count), flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
