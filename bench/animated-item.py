#!/usr/bin/python3
"""The least a tray icon with an animation can ask of a panel: one StatusNotifierItem that shows
8 frames, a new one every 200 ms, as Horavex's icon does, and nothing else (no menu, no
tooltip changes). The benchmark runs it to see what the panel itself spends on such an icon.

Usage: animated-item.py names|pixels [MILLISECONDS]
  names   the frames are PNG files in a folder of the item's own (IconThemePath), by IconName
  pixels  the frames are ARGB pictures in IconPixmap (16, 22 and 32 px), as Qt sends them
It registers with the session bus's StatusNotifierWatcher and runs until SIGTERM.
"""
import math
import os
import signal
import struct
import sys
import tempfile
import zlib

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

ITEM = "org.kde.StatusNotifierItem"
FRAMES = 8
SIZES = (16, 22, 32)


def frame_rgba(index, size):
    """A clock face with its hand at one of FRAMES positions: RGBA rows, top to bottom."""
    angle = 2 * math.pi * index / FRAMES
    centre = (size - 1) / 2
    radius = size / 2 - 1
    rows = []
    for y in range(size):
        row = bytearray()
        for x in range(size):
            dx, dy = x - centre, y - centre
            distance = math.hypot(dx, dy)
            # Distance from the hand's line segment, from the centre towards the angle.
            along = dx * math.sin(angle) - dy * math.cos(angle)
            across = abs(dx * math.cos(angle) + dy * math.sin(angle))
            if distance > radius:
                row += b"\0\0\0\0"
            elif distance > radius - 1.5 or (0 <= along <= radius - 2 and across < 1.2):
                row += bytes((30, 60, 120, 255))
            else:
                row += bytes((240, 240, 240, 255))
        rows.append(bytes(row))
    return rows


def png(rows, size):
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    raw = b"".join(b"\0" + row for row in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def argb(rows):
    """RGBA rows as the item's pixmap bytes: ARGB32 in network byte order."""
    data = bytearray()
    for row in rows:
        for i in range(0, len(row), 4):
            r, g, b, a = row[i:i + 4]
            data += bytes((a, r, g, b))
    return dbus.ByteArray(bytes(data))


class Item(dbus.service.Object):
    def __init__(self, bus, mode, theme_path):
        super().__init__(bus, "/StatusNotifierItem")
        self.mode = mode
        self.theme_path = theme_path
        self.frame = 0
        self.pixmaps = [dbus.Array([dbus.Struct((dbus.Int32(size), dbus.Int32(size),
                                                 argb(frame_rgba(i, size))))
                                    for size in SIZES], signature="(iiay)")
                        for i in range(FRAMES)]

    def properties(self):
        no_pixmap = dbus.Array([], signature="(iiay)")
        names = self.mode == "names"
        return {
            "Category": "ApplicationStatus",
            "Id": "animated-item",
            "Title": "Animated item",
            "Status": "Active",
            "WindowId": dbus.Int32(0),
            "IconThemePath": self.theme_path if names else "",
            "IconName": "animated-item-%d" % self.frame if names else "",
            "IconPixmap": no_pixmap if names else self.pixmaps[self.frame],
            "IconAccessibleDesc": "Animated item",
            "OverlayIconName": "",
            "OverlayIconPixmap": no_pixmap,
            "AttentionIconName": "",
            "AttentionIconPixmap": no_pixmap,
            "AttentionAccessibleDesc": "",
            "AttentionMovieName": "",
            "ToolTip": dbus.Struct(("", no_pixmap, "Animated item", ""), signature="sa(iiay)ss"),
            "ItemIsMenu": False,
            "Menu": dbus.ObjectPath("/NO_DBUSMENU"),
        }

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        properties = self.properties()
        if interface != ITEM or name not in properties:
            raise dbus.exceptions.DBusException(
                "no property %s.%s" % (interface, name),
                name="org.freedesktop.DBus.Error.UnknownProperty")
        return properties[name]

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return self.properties() if interface == ITEM else {}

    @dbus.service.method(ITEM, in_signature="ii")
    def Activate(self, x, y):
        pass

    @dbus.service.method(ITEM, in_signature="ii")
    def SecondaryActivate(self, x, y):
        pass

    @dbus.service.method(ITEM, in_signature="ii")
    def ContextMenu(self, x, y):
        pass

    @dbus.service.method(ITEM, in_signature="is")
    def Scroll(self, delta, orientation):
        pass

    @dbus.service.signal(ITEM)
    def NewIcon(self):
        pass

    def step(self):
        self.frame = (self.frame + 1) % FRAMES
        self.NewIcon()
        return True


def main():
    if len(sys.argv) < 2 or sys.argv[1] not in ("names", "pixels"):
        print(__doc__, file=sys.stderr)
        return 2
    mode = sys.argv[1]
    period = int(sys.argv[2]) if len(sys.argv) > 2 else 200
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    theme = tempfile.TemporaryDirectory(prefix="animated-item-")
    for i in range(FRAMES):
        with open(os.path.join(theme.name, "animated-item-%d.png" % i), "wb") as out:
            out.write(png(frame_rgba(i, 32), 32))
    name = "org.kde.StatusNotifierItem-%d-1" % os.getpid()
    bus.request_name(name, dbus.bus.NAME_FLAG_DO_NOT_QUEUE)
    item = Item(bus, mode, theme.name)
    bus.get_object("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher").RegisterStatusNotifierItem(
        name, dbus_interface="org.kde.StatusNotifierWatcher")
    GLib.timeout_add(period, item.step)
    loop = GLib.MainLoop()
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, loop.quit)
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGINT, loop.quit)
    loop.run()
    theme.cleanup()
    return 0


if __name__ == "__main__":
    sys.exit(main())
