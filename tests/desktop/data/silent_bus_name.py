#!/usr/bin/python3
"""Owns a name on the session bus and never answers a call to it: a service that has hung.

Run with Debian's /usr/bin/python3 (GObject introspection). Every method call that reaches
this connection is dropped unread, so its caller waits until its own time-out. Prints
"owned NAME" once the name is ours, then "call N SECONDS" for each call it drops (SECONDS:
the monotonic clock when it came); ends on SIGTERM.

  silent_bus_name.py NAME
"""
import signal
import sys
import time

from gi.repository import Gio, GLib


def main(argv):
    name = argv[1]
    connection = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    calls = 0

    def drop_calls(_connection, message, incoming):
        nonlocal calls
        if incoming and message.get_message_type() == Gio.DBusMessageType.METHOD_CALL:
            calls += 1
            print("call", calls, time.monotonic(), flush=True)
            return None
        return message

    connection.add_filter(drop_calls)
    reply = connection.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                 "RequestName", GLib.Variant("(su)", (name, 4)), GLib.VariantType("(u)"),
                                 Gio.DBusCallFlags.NONE, 10000, None)
    # 1: the primary owner now.
    if reply.unpack()[0] != 1:
        sys.exit("silent_bus_name: the name " + name + " is taken")
    print("owned", name, flush=True)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    while True:
        signal.pause()


if __name__ == "__main__":
    main(sys.argv)
