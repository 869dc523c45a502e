#!/usr/bin/python3
"""A Secret Service of the test's own on the session bus: items kept in memory, every
prompt of a kind the test names held until the test answers it.

Run with Debian's /usr/bin/python3 (GObject introspection). It speaks the freedesktop
Secret Service interface with "plain" sessions only, one collection (the default alias).
Its items are locked at start with --locked, so that a lookup needs an unlock prompt.

  secret_service_peer.py --state FILE [--locked] [--hold unlock,create,delete]
                         [--item ATTRIBUTES_JSON SECRET]...

Prints "ready" once it owns the name, "call METHOD" for each call, "held KIND" for a
prompt it holds and "completed KIND dismissed" or "completed KIND done" when a prompt
ends. SIGUSR1 completes the held prompts, SIGUSR2 dismisses them. After every change the
items' attributes and secrets are written to FILE as JSON (a list of [attributes,
secret]). Ends on SIGTERM.
"""
import argparse
import json
import signal
import sys

from gi.repository import Gio, GLib

SERVICE = "org.freedesktop.secrets"
BASE = "/org/freedesktop/secrets"
COLLECTION = BASE + "/collection/login"

XML = """
<node>
  <interface name="org.freedesktop.Secret.Service">
    <method name="OpenSession">
      <arg direction="in" type="s"/><arg direction="in" type="v"/>
      <arg direction="out" type="v"/><arg direction="out" type="o"/>
    </method>
    <method name="SearchItems">
      <arg direction="in" type="a{ss}"/>
      <arg direction="out" type="ao"/><arg direction="out" type="ao"/>
    </method>
    <method name="Unlock">
      <arg direction="in" type="ao"/>
      <arg direction="out" type="ao"/><arg direction="out" type="o"/>
    </method>
    <method name="Lock">
      <arg direction="in" type="ao"/>
      <arg direction="out" type="ao"/><arg direction="out" type="o"/>
    </method>
    <method name="GetSecrets">
      <arg direction="in" type="ao"/><arg direction="in" type="o"/>
      <arg direction="out" type="a{o(oayays)}"/>
    </method>
    <method name="ReadAlias">
      <arg direction="in" type="s"/><arg direction="out" type="o"/>
    </method>
    <property name="Collections" type="ao" access="read"/>
  </interface>
  <interface name="org.freedesktop.Secret.Collection">
    <method name="CreateItem">
      <arg direction="in" type="a{sv}"/><arg direction="in" type="(oayays)"/>
      <arg direction="in" type="b"/>
      <arg direction="out" type="o"/><arg direction="out" type="o"/>
    </method>
    <method name="SearchItems">
      <arg direction="in" type="a{ss}"/><arg direction="out" type="ao"/>
    </method>
    <property name="Items" type="ao" access="read"/>
    <property name="Label" type="s" access="read"/>
    <property name="Locked" type="b" access="read"/>
  </interface>
  <interface name="org.freedesktop.Secret.Item">
    <method name="Delete"><arg direction="out" type="o"/></method>
    <method name="GetSecret">
      <arg direction="in" type="o"/><arg direction="out" type="(oayays)"/>
    </method>
    <property name="Locked" type="b" access="read"/>
    <property name="Attributes" type="a{ss}" access="read"/>
    <property name="Label" type="s" access="read"/>
  </interface>
  <interface name="org.freedesktop.Secret.Session">
    <method name="Close"/>
  </interface>
  <interface name="org.freedesktop.Secret.Prompt">
    <method name="Prompt"><arg direction="in" type="s"/></method>
    <method name="Dismiss"/>
    <signal name="Completed"><arg type="b"/><arg type="v"/></signal>
  </interface>
</node>
"""


def interface_is_collection(path):
    return path == COLLECTION or path == BASE + "/aliases/default"


def say(*words):
    print(*words, flush=True)


class Peer:
    def __init__(self, connection, options):
        self.connection = connection
        self.options = options
        self.held_kinds = set(filter(None, options.hold.split(",")))
        self.locked = options.locked
        self.items = {}  # path -> [attributes, secret, label]
        self.next_id = 1
        self.prompts = {}  # path -> (kind, action giving the result variant)
        self.held = []  # prompt paths waiting for the test
        self.node = Gio.DBusNodeInfo.new_for_xml(XML)
        self.registered = set()
        self.register(BASE, "org.freedesktop.Secret.Service")
        self.register(COLLECTION, "org.freedesktop.Secret.Collection")
        # Callers reach the default collection through its alias path too.
        self.register(BASE + "/aliases/default", "org.freedesktop.Secret.Collection")
        for attributes, secret in options.item:
            self.add_item(json.loads(attributes), secret.encode(), "item")
        self.write_state()

    def register(self, path, interface):
        info = self.node.lookup_interface(interface)
        self.connection.register_object(path, info, self.on_call, self.on_get_property, None)
        self.registered.add(path)

    def add_item(self, attributes, secret, label):
        path = "%s/i%d" % (COLLECTION, self.next_id)
        self.next_id += 1
        self.items[path] = [attributes, secret, label]
        self.register(path, "org.freedesktop.Secret.Item")
        return path

    def write_state(self):
        with open(self.options.state, "w") as out:
            json.dump([[a, s.decode()] for a, s, _ in self.items.values()], out)

    def matching(self, wanted):
        return [p for p, (a, _, _) in self.items.items() if all(a.get(k) == v for k, v in wanted.items())]

    def new_prompt(self, kind, finish, refused):
        """refused: the result a dismissed prompt gives, of the type its caller expects."""
        path = "%s/prompt/p%d" % (BASE, self.next_id)
        self.next_id += 1
        self.prompts[path] = (kind, finish, refused)
        self.register(path, "org.freedesktop.Secret.Prompt")
        return path

    def complete(self, path, dismissed):
        kind, finish, refused = self.prompts.pop(path)
        result = refused if dismissed else finish()
        self.write_state()
        self.connection.emit_signal(None, path, "org.freedesktop.Secret.Prompt", "Completed",
                                    GLib.Variant("(bv)", (dismissed, result)))
        say("completed", kind, "dismissed" if dismissed else "done")

    def answer_held(self, dismissed):
        held, self.held = self.held, []
        for path in held:
            self.complete(path, dismissed)
        return True

    def on_get_property(self, _connection, _sender, path, interface, name):
        if interface == "org.freedesktop.Secret.Service" and name == "Collections":
            return GLib.Variant("ao", [COLLECTION])
        if interface == "org.freedesktop.Secret.Collection":
            return {"Items": GLib.Variant("ao", list(self.items)), "Label": GLib.Variant("s", "Login"),
                    "Locked": GLib.Variant("b", self.locked)}.get(name)
        if interface == "org.freedesktop.Secret.Item" and path in self.items:
            attributes, _, label = self.items[path]
            return {"Locked": GLib.Variant("b", self.locked), "Attributes": GLib.Variant("a{ss}", attributes),
                    "Label": GLib.Variant("s", label)}.get(name)
        return None

    def on_call(self, _connection, _sender, path, interface, method, parameters, invocation):
        say("call", method)
        args = parameters.unpack()
        reply = getattr(self, "do_" + method, None)
        if reply is None:
            invocation.return_dbus_error("org.freedesktop.DBus.Error.UnknownMethod", method)
            return
        result = reply(path, *args)
        if isinstance(result, tuple) and result and result[0] == "error":
            invocation.return_dbus_error(result[1], result[2])
        else:
            invocation.return_value(result)

    def do_OpenSession(self, _path, algorithm, _input):
        if algorithm != "plain":
            return ("error", "org.freedesktop.DBus.Error.NotSupported", "only plain sessions")
        session = "%s/session/s%d" % (BASE, self.next_id)
        self.next_id += 1
        self.register(session, "org.freedesktop.Secret.Session")
        return GLib.Variant("(vo)", (GLib.Variant("s", ""), session))

    def do_Close(self, _path):
        return None

    def do_ReadAlias(self, _path, name):
        return GLib.Variant("(o)", (COLLECTION if name == "default" else "/",))

    def do_SearchItems(self, path, attributes):
        found = self.matching(attributes)
        if interface_is_collection(path):
            return GLib.Variant("(ao)", (found,))
        return GLib.Variant("(aoao)", ([], found) if self.locked else (found, []))

    def do_Unlock(self, _path, objects):
        if not self.locked:
            return GLib.Variant("(aoo)", (objects, "/"))

        def finish():
            self.locked = False
            return GLib.Variant("ao", objects)
        return GLib.Variant("(aoo)", ([], self.new_prompt("unlock", finish, GLib.Variant("ao", []))))

    def do_Lock(self, _path, objects):
        self.locked = True
        return GLib.Variant("(aoo)", (objects, "/"))

    def secret_of(self, path, session):
        return (session, b"", self.items[path][1], "text/plain")

    def do_GetSecrets(self, _path, items, session):
        if self.locked:
            return ("error", "org.freedesktop.Secret.Error.IsLocked", "locked")
        return GLib.Variant("(a{o(oayays)})", ({p: self.secret_of(p, session) for p in items if p in self.items},))

    def do_GetSecret(self, path, session):
        return GLib.Variant("((oayays))", (self.secret_of(path, session),))

    def do_CreateItem(self, _path, properties, secret, replace):
        attributes = properties.get("org.freedesktop.Secret.Item.Attributes", {})
        label = properties.get("org.freedesktop.Secret.Item.Label", "")
        value = bytes(secret[2])

        def finish():
            for old in self.matching(attributes) if replace else []:
                if self.items[old][0] == attributes:
                    self.items[old][1] = value
                    return GLib.Variant("o", old)
            return GLib.Variant("o", self.add_item(attributes, value, label))
        # A locked collection asks the user first.
        if self.locked or "create" in self.held_kinds:
            return GLib.Variant("(oo)", ("/", self.new_prompt("create", finish, GLib.Variant("o", "/"))))
        result = finish().unpack()
        self.write_state()
        return GLib.Variant("(oo)", (result, "/"))

    def do_Delete(self, path):
        def finish():
            self.items.pop(path, None)
            return GLib.Variant("s", "")
        return GLib.Variant("(o)", (self.new_prompt("delete", finish, GLib.Variant("s", "")),))

    def do_Prompt(self, path, _window):
        kind = self.prompts[path][0]
        if kind in self.held_kinds:
            self.held.append(path)
            say("held", kind)
        else:
            GLib.idle_add(lambda: self.complete(path, False) and False)
        return None

    def do_Dismiss(self, path):
        if path in self.held:
            self.held.remove(path)
        GLib.idle_add(lambda: self.complete(path, True) and False)
        return None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--state", required=True)
    parser.add_argument("--locked", action="store_true")
    parser.add_argument("--hold", default="")
    parser.add_argument("--item", nargs=2, action="append", default=[])
    options = parser.parse_args()
    connection = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    peer = Peer(connection, options)
    loop = GLib.MainLoop()

    def owned(*_):
        say("ready")

    def lost(*_):
        sys.exit("secret_service_peer: the name " + SERVICE + " is taken")
    Gio.bus_own_name_on_connection(connection, SERVICE, Gio.BusNameOwnerFlags.DO_NOT_QUEUE, owned, lost)
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGUSR1, peer.answer_held, False)
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGUSR2, peer.answer_held, True)
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, lambda: loop.quit() or False)
    loop.run()


if __name__ == "__main__":
    main()
