"""The machine's side of the machine-log checks (machine-log.sh), run as root on the private
system bus: its configuration (the system bus's default policy from the service's tests, with or
without our policy), the logind and polkitd mocks, the service's reads and its signals.

Usage: machine_bus.py COMMAND ARGS...
  config SOCKET POLICY|none        the bus configuration, on stdout
  login ADDRESS ID USER            a logind session of USER (SessionNew sent)
  polkit ADDRESS ACTION...         the actions polkit allows from now on (none: every one refused)
  log ADDRESS                      GetLog as JSON: [[login, end, crash, user], ...] in slot order
  settings ADDRESS                 GetSettings as JSON
  user ADDRESS                     the running boot's user (GetCurrentSession)
  rows ADDRESS                     the log as the grid shows it, newest first: [[day, date,
                                   start, end], ...]; the running session without its end
  watch ADDRESS                    each Changed signal as "MONOTONIC_SECONDS WHAT", flushed
"""
import json
import os
import pwd
import sys
import time
from datetime import datetime, timedelta

import dbus
import dbus.bus
import dbus.mainloop.glib
from gi.repository import GLib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "service"))
from system_bus import BUS_CONFIG  # noqa: E402

NAME = "org.horavex.Horavex1"
PATH = "/org/horavex/Horavex1"
LOGIN1 = "org.freedesktop.login1"
LOGIN1_PATH = "/org/freedesktop/login1"
POLKIT = "org.freedesktop.PolicyKit1"
POLKIT_PATH = "/org/freedesktop/PolicyKit1/Authority"
MOCK = "org.freedesktop.DBus.Mock"

# Day and month names as the grid writes them (the program's own English texts).
DAYS = ["Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"]
MONTHS = ["January", "February", "March", "April", "May", "June", "July", "August",
          "September", "October", "November", "December"]

EMPTY_POLICY = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig/>
"""


def service(address):
    bus = dbus.bus.BusConnection(address)
    return dbus.Interface(bus.get_object(NAME, PATH), NAME)


def as_plain(value):
    if isinstance(value, (dbus.Boolean, bool)):
        return bool(value)
    if isinstance(value, (dbus.String, str)):
        return str(value)
    if isinstance(value, (dbus.Double, float)):
        return float(value)
    if isinstance(value, (int,)):
        return int(value)
    return value


def moment(tdatetime):
    return datetime(1899, 12, 30) + timedelta(days=tdatetime)


def grid_row(login, end, running):
    """Day, date, start and end as the grid writes them ("??" for a session without an end); the
    running session without its end, which is the last stamp's and moves."""
    start = moment(login)
    row = [DAYS[start.weekday()], "%d %s %d" % (start.day, MONTHS[start.month - 1], start.year),
           start.strftime("%H:%M")]
    return row if running else row + [moment(end).strftime("%H:%M") if end > 0 else "??"]


def main(argv):
    command, args = argv[1], argv[2:]
    if command == "config":
        socket, policy = args
        if policy == "none":
            policy = os.path.join(os.path.dirname(socket), "no-policy.conf")
            with open(policy, "w") as out:
                out.write(EMPTY_POLICY)
        sys.stdout.write(BUS_CONFIG.format(socket=socket, policy=policy))
    elif command == "login":
        address, session_id, user = args
        bus = dbus.bus.BusConnection(address)
        logind = dbus.Interface(bus.get_object(LOGIN1, LOGIN1_PATH), MOCK)
        uid = pwd.getpwnam(user).pw_uid
        path = logind.AddSession(session_id, "seat0", dbus.UInt32(uid), user, True)
        session = dbus.Interface(bus.get_object(LOGIN1, path), MOCK)
        session.UpdateProperties("org.freedesktop.login1.Session", {
            "Class": "user", "TTY": "tty7", "Timestamp": dbus.UInt64(int(time.time() * 1e6))})
        logind.EmitSignal("org.freedesktop.login1.Manager", "SessionNew", "so", [session_id, path])
    elif command == "polkit":
        address, actions = args[0], args[1:]
        bus = dbus.bus.BusConnection(address)
        polkit = dbus.Interface(bus.get_object(POLKIT, POLKIT_PATH), MOCK)
        polkit.SetAllowed(dbus.Array(actions, signature="s"))
    elif command == "log":
        sessions = service(args[0]).GetLog()
        print(json.dumps([[float(s[1]), float(s[2]), bool(s[3]), str(s[4])] for s in sessions]))
    elif command == "settings":
        settings = service(args[0]).GetSettings()
        print(json.dumps({str(k): as_plain(v) for k, v in settings.items()}))
    elif command == "user":
        print(str(service(args[0]).GetCurrentSession()[4]))
    elif command == "rows":
        machine = service(args[0])
        running = int(machine.GetCurrentSession()[0])
        entries = sorted(((float(s[1]), float(s[2]), int(s[0]) == running)
                          for s in machine.GetLog()), reverse=True)
        print(json.dumps([grid_row(*entry) for entry in entries]))
    elif command == "watch":
        dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
        bus = dbus.bus.BusConnection(args[0])

        def changed(what):
            print("%.3f %s" % (time.monotonic(), what), flush=True)

        bus.add_signal_receiver(changed, signal_name="Changed", dbus_interface=NAME, path=PATH)
        # The match is in place once the bus has answered a call made after it.
        bus.get_object("org.freedesktop.DBus", "/org/freedesktop/DBus").GetId(
            dbus_interface="org.freedesktop.DBus")
        print("%.3f watching" % time.monotonic(), flush=True)
        GLib.MainLoop().run()
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
