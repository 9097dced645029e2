#!/usr/bin/python3
"""A stand-in for logind on a private system bus: hands out delay inhibitors, sends
PrepareForShutdown(true) when OUT.shutdown appears, and notes in OUT whether the store held the
session's logout at the moment the inhibitor was released.

Usage: fake_logind.py REG_TOOL DB OUT   (DBUS_SYSTEM_BUS_ADDRESS names the bus)
"""
import os
import re
import subprocess
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

REG_TOOL, DB, OUT = sys.argv[1:4]
MANAGER = "org.freedesktop.login1.Manager"


def note(text):
    with open(OUT, "a") as out:
        out.write(text + "\n")


def logout_recorded():
    export = subprocess.run([REG_TOOL, "--db", DB, "export", r"HKLM\Software\Horavex\Logz"],
                            capture_output=True, text=True).stdout
    return re.search(r'^"Log \d+\+"=', export, re.M) is not None


class Manager(dbus.service.Object):
    @dbus.service.method(MANAGER, in_signature="ssss", out_signature="h")
    def Inhibit(self, what, who, why, mode):
        read_end, write_end = os.pipe()
        handed = dbus.types.UnixFd(write_end)  # holds its own copy until sent
        os.close(write_end)

        def released(fd, condition):
            note("released with logout" if logout_recorded() else "released without logout")
            os.close(fd)
            return False

        GLib.io_add_watch(read_end, GLib.IO_HUP | GLib.IO_ERR, released)
        note("inhibited %s %s" % (what, mode))
        return handed

    @dbus.service.signal(MANAGER, signature="b")
    def PrepareForShutdown(self, starting):
        pass

    @dbus.service.signal(MANAGER, signature="b")
    def PrepareForSleep(self, starting):
        pass


def main():
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SystemBus()
    name = dbus.service.BusName("org.freedesktop.login1", bus)
    manager = Manager(bus, "/org/freedesktop/login1")
    open(OUT + ".ready", "w").close()

    def watch_for_shutdown():
        if os.path.exists(OUT + ".shutdown"):
            os.unlink(OUT + ".shutdown")
            manager.PrepareForShutdown(True)
        return True

    GLib.timeout_add(50, watch_for_shutdown)
    GLib.MainLoop().run()
    del name


main()
