#!/usr/bin/env python3
"""The end-to-end test's panel: a status-notifier watcher and host on the test's private bus,
the way a desktop panel runs one. Driven by one command per line on standard input, answering
one JSON line per command:

  items          the items registered so far, as "bus-name/object-path"
  item           the first item's Id, Title, Status and menu path
  menu           the labels of the first item's menu, top level, in order
  click LABEL    sends "clicked" to the menu entry with that label"""
import json
import sys

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

WATCHER = """
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>"""
TIMEOUT_MS = 5000

bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
items = []


def on_call(connection, sender, path, interface, method, params, invocation):
    if method == "RegisterStatusNotifierItem":
        (service,) = params.unpack()
        # An item may give its object path only; then it lives at the caller's name.
        entry = f"{sender}{service}" if service.startswith("/") else f"{service}/StatusNotifierItem"
        if entry not in items:
            items.append(entry)
            connection.emit_signal(None, path, interface, "StatusNotifierItemRegistered",
                                   GLib.Variant("(s)", (entry,)))
    invocation.return_value(None)


def on_get(connection, sender, path, interface, name):
    if name == "RegisteredStatusNotifierItems":
        return GLib.Variant("as", items)
    if name == "IsStatusNotifierHostRegistered":
        return GLib.Variant("b", True)
    return GLib.Variant("i", 0)


def forget_gone(connection, sender, path, interface, signal, params):
    name, _old, new = params.unpack()
    if not new:
        items[:] = [i for i in items if not i.startswith(name + "/")]


node = Gio.DBusNodeInfo.new_for_xml(WATCHER)
bus.register_object("/StatusNotifierWatcher", node.interfaces[0], on_call, on_get, None)
bus.signal_subscribe("org.freedesktop.DBus", "org.freedesktop.DBus", "NameOwnerChanged",
                     "/org/freedesktop/DBus", None, Gio.DBusSignalFlags.NONE, forget_gone)


def call(dest, path, interface, method, args, reply):
    out = bus.call_sync(dest, path, interface, method, args, GLib.VariantType(reply) if reply else None,
                        Gio.DBusCallFlags.NONE, TIMEOUT_MS, None)
    return out.unpack() if out else None


def first_item():
    if not items:
        raise LookupError("no item registered")
    name, _, path = items[0].partition("/")
    return name, "/" + path


def prop(name, path, key):
    (value,) = call(name, path, "org.freedesktop.DBus.Properties", "Get",
                    GLib.Variant("(ss)", ("org.kde.StatusNotifierItem", key)), "(v)")
    return value


def layout():
    name, path = first_item()
    menu = prop(name, path, "Menu")
    _rev, (_id, _props, children) = call(name, menu, "com.canonical.dbusmenu", "GetLayout",
                                         GLib.Variant("(iias)", (0, 1, [])), "(u(ia{sv}av))")
    return name, menu, [(cid, props.get("label", ""), props.get("type", "")) for cid, props, _ in children]


def command(line):
    name, _, arg = line.rstrip("\n").partition(" ")
    if name == "items":
        return list(items)
    if name == "item":
        bus_name, path = first_item()
        return {k: prop(bus_name, path, k) for k in ("Id", "Title", "Status", "Menu")}
    if name == "menu":
        return [label for _id, label, kind in layout()[2] if kind != "separator"]
    if name == "click":
        bus_name, menu, children = layout()
        ids = [cid for cid, label, _ in children if label.replace("_", "") == arg]
        if not ids:
            return {"error": f"no menu entry {arg!r}"}
        call(bus_name, menu, "com.canonical.dbusmenu", "Event",
             GLib.Variant("(isvu)", (ids[0], "clicked", GLib.Variant("i", 0), 0)), None)
        return True
    return {"error": "unknown command " + name}


def answer(value):
    sys.stdout.write(json.dumps(value) + "\n")
    sys.stdout.flush()


def on_input(source, condition):
    line = sys.stdin.readline()
    if not line:
        loop.quit()
        return False
    try:
        answer(command(line))
    except (GLib.Error, LookupError) as e:
        answer({"error": str(e)})
    return True


def on_acquired(connection, name):
    answer("ready")


Gio.bus_own_name_on_connection(bus, "org.kde.StatusNotifierWatcher", Gio.BusNameOwnerFlags.NONE,
                               on_acquired, lambda c, n: loop.quit())
loop = GLib.MainLoop()
GLib.io_add_watch(sys.stdin, GLib.IO_IN | GLib.IO_HUP, on_input)
loop.run()
