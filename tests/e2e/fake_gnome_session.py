"""A small stand-in for GNOME's session manager (org.gnome.SessionManager) on the session bus.

Usage: fake_gnome_session.py LOG_FILE. Clients register with RegisterClient and get an object
whose ClientPrivate signals ask them about the end of the session. Appends to LOG_FILE:
"manager" once the name is owned, "register APP_ID STARTUP_ID", "response IS_OK" for each
EndSessionResponse, "unregister". The test drives it through the method Emit(SIGNAL) of the
interface test.FakeSessionManager on /org/gnome/SessionManager: QueryEndSession, EndSession,
CancelEndSession or Stop, sent to every registered client.
"""
import sys

from gi.repository import Gio, GLib

MANAGER = "org.gnome.SessionManager"
PATH = "/org/gnome/SessionManager"
CLIENT = "org.gnome.SessionManager.ClientPrivate"
MANAGER_XML = """
<node>
  <interface name="org.gnome.SessionManager">
    <method name="RegisterClient">
      <arg name="app_id" type="s" direction="in"/>
      <arg name="client_startup_id" type="s" direction="in"/>
      <arg name="client_id" type="o" direction="out"/>
    </method>
    <method name="UnregisterClient"><arg name="client_id" type="o" direction="in"/></method>
  </interface>
  <interface name="test.FakeSessionManager">
    <method name="Emit"><arg name="signal" type="s" direction="in"/></method>
  </interface>
</node>
"""
CLIENT_XML = """
<node>
  <interface name="org.gnome.SessionManager.ClientPrivate">
    <method name="EndSessionResponse">
      <arg name="is_ok" type="b" direction="in"/>
      <arg name="reason" type="s" direction="in"/>
    </method>
    <signal name="Stop"/>
    <signal name="QueryEndSession"><arg name="flags" type="u"/></signal>
    <signal name="EndSession"><arg name="flags" type="u"/></signal>
    <signal name="CancelEndSession"/>
  </interface>
</node>
"""

log_path = sys.argv[1]
clients = {}  # object path -> (bus name, registration id)


def note(line):
    with open(log_path, "a", encoding="utf-8") as log:
        log.write(line + "\n")


def on_client_call(connection, sender, path, interface, method, params, invocation):
    if method == "EndSessionResponse":
        is_ok, _reason = params.unpack()
        note(f"response {'true' if is_ok else 'false'}")
    invocation.return_value(None)


def on_manager_call(connection, sender, path, interface, method, params, invocation):
    if method == "RegisterClient":
        app_id, startup_id = params.unpack()
        client_path = f"{PATH}/Client{len(clients) + 1}"
        info = Gio.DBusNodeInfo.new_for_xml(CLIENT_XML).interfaces[0]
        reg = connection.register_object(client_path, info, on_client_call, None, None)
        clients[client_path] = (sender, reg)
        note(f"register {app_id} {startup_id or '-'}")
        invocation.return_value(GLib.Variant("(o)", (client_path,)))
    elif method == "UnregisterClient":
        (client_path,) = params.unpack()
        if client_path in clients:
            connection.unregister_object(clients.pop(client_path)[1])
            note("unregister")
        invocation.return_value(None)
    elif method == "Emit":
        (signal,) = params.unpack()
        args = GLib.Variant("(u)", (0,)) if signal in ("QueryEndSession", "EndSession") else None
        for client_path, (name, _reg) in clients.items():
            connection.emit_signal(name, client_path, CLIENT, signal, args)
        invocation.return_value(None)
    else:
        invocation.return_dbus_error("org.freedesktop.DBus.Error.UnknownMethod", method)


def on_bus(connection, name):
    for info in Gio.DBusNodeInfo.new_for_xml(MANAGER_XML).interfaces:
        connection.register_object(PATH, info, on_manager_call, None, None)


Gio.bus_own_name(Gio.BusType.SESSION, MANAGER, Gio.BusNameOwnerFlags.NONE, on_bus,
                 lambda *_: note("manager"), lambda *_: sys.exit(1))
GLib.MainLoop().run()
