# A StatusNotifierWatcher for the tray icon's tests, on the session bus of the test's own
# desktop. Prints READY once it owns the watcher's name; for an item that registers,
# "REGISTERED <bus name> <path>", then "MENU" and the labels of the item's menu joined by
# "|" (a separator as "-"), read over com.canonical.dbusmenu; then it clicks the first
# item and prints "CLICKED". Started with "--click-on-signal LABEL" it clicks nothing at
# once: each SIGUSR1 then clicks the item of that label and prints "CLICKED LABEL".
import signal
import sys

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

WATCHER = "org.kde.StatusNotifierWatcher"
INTERFACE = """<node><interface name="org.kde.StatusNotifierWatcher">
<method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
<method name="RegisterStatusNotifierHost"><arg type="s" direction="in"/></method>
<property name="RegisteredStatusNotifierItems" type="as" access="read"/>
<property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
<property name="ProtocolVersion" type="i" access="read"/>
<signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
<signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
<signal name="StatusNotifierHostRegistered"/>
</interface></node>"""

items = []
click_label = sys.argv[2] if len(sys.argv) > 2 and sys.argv[1] == "--click-on-signal" else None
menus = []


def labels(layout):
    _, _, children = layout
    out = []
    for child in children:
        _, props, _ = child
        if not props.get("visible", True):
            continue
        out.append("-" if props.get("type") == "separator" else props.get("label", ""))
    return out


def read_menu(bus, name, path):
    menu_path = bus.call_sync(name, path, "org.freedesktop.DBus.Properties", "Get",
                              GLib.Variant("(ss)", ("org.kde.StatusNotifierItem", "Menu")),
                              GLib.VariantType("(v)"), Gio.DBusCallFlags.NONE, 5000, None).unpack()[0]
    _, layout = bus.call_sync(name, menu_path, "com.canonical.dbusmenu", "GetLayout",
                              GLib.Variant("(iias)", (0, -1, [])), None,
                              Gio.DBusCallFlags.NONE, 5000, None).unpack()
    print("MENU " + "|".join(labels(layout)), flush=True)
    if click_label is not None:
        menus.append((name, menu_path))
        return False
    first = layout[2][0][0]
    bus.call_sync(name, menu_path, "com.canonical.dbusmenu", "Event",
                  GLib.Variant("(isvu)", (first, "clicked", GLib.Variant("i", 0), 0)), None,
                  Gio.DBusCallFlags.NONE, 5000, None)
    print("CLICKED", flush=True)
    return False


def on_call(bus, sender, path, interface, method, params, invocation):
    if method == "RegisterStatusNotifierItem":
        service = params.unpack()[0]
        name, item_path = (sender, service) if service.startswith("/") else (service, "/StatusNotifierItem")
        items.append(name + item_path)
        invocation.return_value(None)
        bus.emit_signal(None, "/StatusNotifierWatcher", WATCHER, "StatusNotifierItemRegistered",
                        GLib.Variant("(s)", (name + item_path,)))
        print("REGISTERED", name, item_path, flush=True)
        GLib.idle_add(read_menu, bus, name, item_path)
    else:
        invocation.return_value(None)


def click_labelled(bus):
    for name, menu_path in menus:
        _, layout = bus.call_sync(name, menu_path, "com.canonical.dbusmenu", "GetLayout",
                                  GLib.Variant("(iias)", (0, -1, [])), None,
                                  Gio.DBusCallFlags.NONE, 5000, None).unpack()
        for child in layout[2]:
            if child[1].get("label") == click_label:
                # Not waited for: the click may open a window that waits for the user.
                bus.call(name, menu_path, "com.canonical.dbusmenu", "Event",
                         GLib.Variant("(isvu)", (child[0], "clicked", GLib.Variant("i", 0), 0)), None,
                         Gio.DBusCallFlags.NONE, -1, None, None, None)
                print("CLICKED " + click_label, flush=True)
    return True


def on_get(bus, sender, path, interface, prop):
    if prop == "RegisteredStatusNotifierItems":
        return GLib.Variant("as", items)
    if prop == "IsStatusNotifierHostRegistered":
        return GLib.Variant("b", True)
    return GLib.Variant("i", 0)


def main():
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    info = Gio.DBusNodeInfo.new_for_xml(INTERFACE).interfaces[0]
    bus.register_object("/StatusNotifierWatcher", info, on_call, on_get, None)
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGUSR1, click_labelled, bus)
    Gio.bus_own_name_on_connection(bus, WATCHER, Gio.BusNameOwnerFlags.NONE,
                                   lambda *_: print("READY", flush=True),
                                   lambda *_: sys.exit("the watcher's name is taken"))
    GLib.MainLoop().run()


main()
