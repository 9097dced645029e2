"""A private bus standing in for the system bus, with python3-dbusmock's logind and polkitd, and
horavexd started on it. Shared by the service's tests (run by Debian's /usr/bin/python3, which has
python3-dbus, python3-gi and python3-dbusmock)."""

import os
import signal
import subprocess
import tempfile
import time

import dbus
import dbus.mainloop.glib
from gi.repository import GLib

dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)

NAME = 'org.horavex.Horavex1'
PATH = '/org/horavex/Horavex1'
IFACE = 'org.horavex.Horavex1'
MOCK_IFACE = 'org.freedesktop.DBus.Mock'
LOGIND = 'org.freedesktop.login1'
LOGIND_PATH = '/org/freedesktop/login1'
LOGIND_MANAGER = 'org.freedesktop.login1.Manager'
POLKIT = 'org.freedesktop.PolicyKit1'
POLKIT_PATH = '/org/freedesktop/PolicyKit1/Authority'

# One generous limit for every wait on a condition.
LIMIT = 20.0


def wait_for(condition, what, limit=LIMIT):
    """Runs the main loop until condition() is true; fails naming `what` after `limit` s."""
    context = GLib.MainContext.default()
    end = time.monotonic() + limit
    while True:
        while context.iteration(False):
            pass
        if condition():
            return
        if time.monotonic() > end:
            raise AssertionError('timed out waiting for ' + what)
        time.sleep(0.005)


class PrivateBus:
    """dbus-daemon on a socket of its own; `address` is what DBUS_SYSTEM_BUS_ADDRESS gets."""

    def __init__(self, config=None):
        args = ['dbus-daemon', '--nofork', '--print-address=1']
        args += ['--config-file=' + config] if config else ['--session']
        # Its own complaints (it cannot raise the descriptor limit when not root) are no findings.
        self.process = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                        text=True)
        self.address = self.process.stdout.readline().strip()
        if not self.address:
            raise RuntimeError('dbus-daemon gave no address')
        self.connection = dbus.bus.BusConnection(self.address)

    def connect(self):
        """A further client connection (a second caller)."""
        return dbus.bus.BusConnection(self.address)

    def has_owner(self, name):
        return bool(self.connection.name_has_owner(name))

    def close(self):
        self.connection.close()
        self.process.terminate()
        self.process.wait()
        self.process.stdout.close()


class Mock:
    """A python3-dbusmock template on the private bus."""

    def __init__(self, bus, template, name, path):
        env = dict(os.environ, DBUS_SYSTEM_BUS_ADDRESS=bus.address)
        self.process = subprocess.Popen(
            ['/usr/bin/python3', '-m', 'dbusmock', '--system', '--template', template],
            env=env, stdout=subprocess.DEVNULL)
        wait_for(lambda: bus.has_owner(name), template + ' mock on the bus')
        self.object = bus.connection.get_object(name, path)
        self.mock = dbus.Interface(self.object, MOCK_IFACE)

    def close(self):
        self.process.terminate()
        self.process.wait()


class Logind(Mock):
    def __init__(self, bus):
        super().__init__(bus, 'logind', LOGIND, LOGIND_PATH)
        self.manager = dbus.Interface(self.object, LOGIND_MANAGER)
        self.bus = bus

    def add_session(self, session_id, uid, user, announce=True, **properties):
        """A session as logind opens it; `properties` override the template's (Class, TTY...)."""
        path = self.mock.AddSession(session_id, 'seat0', dbus.UInt32(uid), user, True)
        session = self.bus.connection.get_object(LOGIND, path)
        # The template's sessions began in 1970; these begin now.
        properties.setdefault('Timestamp', dbus.UInt64(int(time.time() * 1e6)))
        for key, value in properties.items():
            session.Set('org.freedesktop.login1.Session', key, value,
                        dbus_interface='org.freedesktop.DBus.Properties')
        if announce:
            self.mock.EmitSignal(LOGIND_MANAGER, 'SessionNew', 'so',
                                 [session_id, dbus.ObjectPath(path)])
        return path

    def set_state(self, path, state):
        """The session's State, with logind's PropertiesChanged."""
        session = self.bus.connection.get_object(LOGIND, path)
        dbus.Interface(session, MOCK_IFACE).UpdateProperties(
            'org.freedesktop.login1.Session', {'State': state})

    def remove_session(self, session_id, path):
        self.mock.RemoveObject(path)
        self.mock.EmitSignal(LOGIND_MANAGER, 'SessionRemoved', 'so',
                             [session_id, dbus.ObjectPath(path)])

    def prepare_for_shutdown(self, starting):
        self.mock.EmitSignal(LOGIND_MANAGER, 'PrepareForShutdown', 'b', [starting])

    def inhibitors(self):
        return [(str(i[0]), str(i[1]), str(i[3])) for i in self.manager.ListInhibitors()]


class Polkit(Mock):
    def __init__(self, bus):
        super().__init__(bus, 'polkitd', POLKIT, POLKIT_PATH)


class Service:
    """horavexd on the private bus, with its store in a folder of its own."""

    def __init__(self, bus, program, state_dir=None, env=None, user=None):
        self.bus = bus
        self.state_dir = state_dir or tempfile.mkdtemp(prefix='horavexd-')
        environment = dict(os.environ, DBUS_SYSTEM_BUS_ADDRESS=bus.address,
                           STATE_DIRECTORY=self.state_dir)
        environment.update(env or {})
        self.log = tempfile.TemporaryFile('w+')
        self.process = subprocess.Popen([program], env=environment, stderr=self.log, user=user)
        wait_for(lambda: bus.has_owner(NAME) or self.process.poll() is not None,
                 'horavexd taking ' + NAME)
        if self.process.poll() is not None:
            raise AssertionError('horavexd ended at its start: ' + self.errors())
        self.object = bus.connection.get_object(NAME, PATH, introspect=False)
        self.iface = dbus.Interface(self.object, IFACE)
        self.changes = []
        self.match = bus.connection.add_signal_receiver(
            lambda what: self.changes.append(str(what)), 'Changed', IFACE, NAME, PATH)

    def errors(self):
        self.log.flush()
        self.log.seek(0)
        return self.log.read()

    def wait_change(self, what):
        wait_for(lambda: what in self.changes, 'Changed("%s"); got %s' % (what, self.changes))

    def running(self):
        return self.process.poll() is None

    def stop(self, sig=signal.SIGTERM):
        if self.running():
            self.process.send_signal(sig)
        return self.process.wait(timeout=LIMIT)

    def close(self):
        if self.running():
            self.process.kill()
            self.process.wait()
        self.match.remove()
        self.log.close()
