"""A small StatusNotifierWatcher, as a panel (waybar, KDE's, ...) offers it on the session bus.

Usage: fake_sni_watcher.py LOG_FILE [HOST_DELAY [ANSWER_DELAY]]. Owns org.kde.StatusNotifierWatcher
and accepts every item. Like a panel, it registers its host (the part that shows the items) only
HOST_DELAY seconds (default 1) after it owns the name: until then IsStatusNotifierHostRegistered
is false. Like a panel busy at login, it answers each property question ANSWER_DELAY seconds
(default 0) late, doing nothing else meanwhile.
Appends to LOG_FILE: "watcher" once the name is owned, "host" once the host is registered, and
"item SERVICE PATH" for every registered item. Runs until killed.
"""
import sys
import time

from gi.repository import Gio, GLib

WATCHER = "org.kde.StatusNotifierWatcher"
XML = """
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>
"""

log_path = sys.argv[1]
host_delay = float(sys.argv[2]) if len(sys.argv) > 2 else 1.0
answer_delay = float(sys.argv[3]) if len(sys.argv) > 3 else 0.0
items = []
host = False


def note(line):
    with open(log_path, "a", encoding="utf-8") as log:
        log.write(line + "\n")


def on_call(connection, sender, path, interface, method, params, invocation):
    if method == "RegisterStatusNotifierItem":
        (service,) = params.unpack()
        # An item names its bus name, or only its object path on the caller's connection.
        if service.startswith("/"):
            name, item_path = sender, service
        else:
            name, item_path = service, "/StatusNotifierItem"
        items.append(name)
        note(f"item {name} {item_path}")
        connection.emit_signal(None, "/StatusNotifierWatcher", WATCHER,
                               "StatusNotifierItemRegistered", GLib.Variant("(s)", (name,)))
    invocation.return_value(None)


def on_get(connection, sender, path, interface, name):
    time.sleep(answer_delay)
    if name == "RegisteredStatusNotifierItems":
        return GLib.Variant("as", items)
    if name == "IsStatusNotifierHostRegistered":
        return GLib.Variant("b", host)
    return GLib.Variant("i", 0)


def on_bus(connection, name):
    info = Gio.DBusNodeInfo.new_for_xml(XML).interfaces[0]
    connection.register_object("/StatusNotifierWatcher", info, on_call, on_get, None)


def register_host(connection):
    global host
    host = True
    note("host")
    connection.emit_signal(None, "/StatusNotifierWatcher", WATCHER, "StatusNotifierHostRegistered",
                           None)
    return GLib.SOURCE_REMOVE


def on_name(connection, name):
    note("watcher")
    GLib.timeout_add(int(host_delay * 1000), register_host, connection)


Gio.bus_own_name(Gio.BusType.SESSION, WATCHER, Gio.BusNameOwnerFlags.NONE, on_bus, on_name,
                 lambda *_: sys.exit(1))
GLib.MainLoop().run()
