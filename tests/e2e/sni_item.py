"""The program's tray item as a panel sees it: through the StatusNotifierWatcher that the panel
runs on the session bus (DBUS_SESSION_BUS_ADDRESS), and the item's own properties and menu.

Usage:
  sni_item.py find PID...              prints "SERVICE PATH" of the registered item whose bus
                                       connection belongs to one of the processes; exit 1 if none
  sni_item.py menu SERVICE PATH        the item's menu (com.canonical.dbusmenu GetLayout), one
                                       label a line, mnemonics removed, submenus' entries indented
  sni_item.py frames SERVICE PATH N S  waits up to S seconds for N different pictures announced
                                       by NewIcon (IconName, or IconPixmap's bytes when it has no
                                       name); prints each new one; exit 1 when fewer came
  sni_item.py activate SERVICE PATH    the panel's left click: Activate(0, 0)
  sni_item.py hosted                   exit 0 when the watcher has a host (the panel's tray)
  sni_item.py windows                  GNOME Shell's windows, one a line: "shown|hidden TITLE",
                                       asked as the desktop's portal asks (under its bus name)
  sni_item.py screenshot FILE          GNOME Shell's picture of its screen, as the desktop's
                                       screenshot program takes it (under that program's name)
"""
import hashlib
import sys

import dbus
import dbus.mainloop.glib
from gi.repository import GLib

WATCHER = "org.kde.StatusNotifierWatcher"
ITEM = "org.kde.StatusNotifierItem"
PROPS = "org.freedesktop.DBus.Properties"


def watcher_property(bus, name):
    watcher = bus.get_object(WATCHER, "/StatusNotifierWatcher")
    return watcher.Get(WATCHER, name, dbus_interface=PROPS)


def split_entry(entry):
    """A watcher's entry: "SERVICE/PATH" (KDE's), "SERVICE@/PATH" (the AppIndicator
    extension's), or a bare service (path /StatusNotifierItem)."""
    service, slash, path = str(entry).partition("/")
    return service.removesuffix("@"), (slash + path) or "/StatusNotifierItem"


def find(bus, pids):
    daemon = bus.get_object("org.freedesktop.DBus", "/org/freedesktop/DBus")
    for entry in watcher_property(bus, "RegisteredStatusNotifierItems"):
        service, path = split_entry(entry)
        try:
            pid = int(daemon.GetConnectionUnixProcessID(service,
                                                        dbus_interface="org.freedesktop.DBus"))
        except dbus.DBusException:
            continue  # an item whose connection has just gone
        if pid in pids:
            print(service, path)
            return 0
    return 1


def menu(bus, service, path):
    item = bus.get_object(service, path)
    menu_path = item.Get(ITEM, "Menu", dbus_interface=PROPS)
    menu_object = bus.get_object(service, menu_path)
    _revision, layout = menu_object.GetLayout(0, -1, dbus.Array([], signature="s"),
                                              dbus_interface="com.canonical.dbusmenu")

    def walk(node, depth):
        _id, properties, children = node
        for child in children:
            _cid, child_properties, _grandchildren = child
            if child_properties.get("visible", True) and child_properties.get("type") != "separator":
                label = str(child_properties.get("label", "")).replace("_", "")
                print("  " * depth + label)
            walk(child, depth + 1)

    walk(layout, 0)
    return 0


def picture(item):
    name = str(item.Get(ITEM, "IconName", dbus_interface=PROPS))
    if name:
        return "name " + name
    digest = hashlib.sha1()
    for width, height, data in item.Get(ITEM, "IconPixmap", dbus_interface=PROPS):
        digest.update(f"{width}x{height}:".encode())
        digest.update(bytes(data))
    return "pixmap " + digest.hexdigest()[:16]


def frames(bus, service, path, wanted, seconds):
    item = bus.get_object(service, path)
    seen = []
    loop = GLib.MainLoop()

    def on_new_icon(*_args):
        try:
            frame = picture(item)
        except dbus.DBusException as error:
            print("cannot read the picture:", error, file=sys.stderr)
            return
        if frame not in seen:
            seen.append(frame)
            print(frame, flush=True)
            if len(seen) >= wanted:
                loop.quit()

    bus.add_signal_receiver(on_new_icon, signal_name="NewIcon", dbus_interface=ITEM,
                            bus_name=service, path=path)
    GLib.timeout_add(int(seconds * 1000), loop.quit)
    loop.run()
    return 0 if len(seen) >= wanted else 1


def main():
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    command, args = sys.argv[1], sys.argv[2:]
    try:
        if command == "find":
            return find(bus, {int(pid) for pid in args})
        if command == "menu":
            return menu(bus, args[0], args[1])
        if command == "frames":
            return frames(bus, args[0], args[1], int(args[2]), float(args[3]))
        if command == "activate":
            bus.get_object(args[0], args[1]).Activate(0, 0, dbus_interface=ITEM)
            return 0
        if command == "screenshot":
            # The shell answers only the desktop's own screenshot program, by its bus name.
            bus.request_name("org.gnome.Screenshot", dbus.bus.NAME_FLAG_DO_NOT_QUEUE)
            shell = bus.get_object("org.gnome.Shell.Screenshot", "/org/gnome/Shell/Screenshot")
            done, _path = shell.Screenshot(False, False, args[0],
                                           dbus_interface="org.gnome.Shell.Screenshot")
            return 0 if done else 1
        if command == "windows":
            # The shell lists its windows only to the desktop's portal, by its bus name; it
            # learns the name's owner a moment after the name is taken (the caller retries).
            bus.request_name("org.freedesktop.impl.portal.desktop.gnome",
                             dbus.bus.NAME_FLAG_DO_NOT_QUEUE)
            shell = bus.get_object("org.gnome.Shell", "/org/gnome/Shell/Introspect")
            for _id, window in shell.GetWindows(dbus_interface="org.gnome.Shell.Introspect").items():
                print("hidden" if window.get("is-hidden", False) else "shown",
                      window.get("title", ""))
            return 0
        if command == "hosted":
            return 0 if watcher_property(bus, "IsStatusNotifierHostRegistered") else 1
    except dbus.DBusException as error:
        print(error, file=sys.stderr)
        return 1
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main())
