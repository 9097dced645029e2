#!/usr/bin/python3
"""The machine's session log on a system bus of its own, without systemd as PID 1.

Each case gets a fresh world: a dbus-daemon of type system on a temp socket whose configuration
includes the service's bus policy from the tree, python3-dbusmock's logind and polkitd on it,
and horavexd started as _horavex (the user made from the tree's sysusers entry if missing) with
DBUS_SYSTEM_BUS_ADDRESS and STATE_DIRECTORY set, its store seeded with three older sessions.
Callers are throw-away accounts (useradd, removed with userdel -r at the end) calling through
busctl or dbus-python under runuser. Every wait is for a condition, with one generous limit.

Usage: system_bus.py BIN_DIR SOURCE_DIR [CASE...]   (no case: all; --list: their names)
Exit status: 0 all passed, 1 a case failed, 77 skipped (not root, or a tool missing).
"""

import json
import os
import pwd
import grp
import secrets
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import textwrap
import threading
import time
import traceback
from datetime import datetime, timedelta

import dbus
import dbus.bus

NAME = 'org.horavex.Horavex1'
PATH = '/org/horavex/Horavex1'
IFACE = 'org.horavex.Horavex1'
NOT_AUTHORIZED = 'org.horavex.Horavex1.Error.NotAuthorized'
INVALID_ARGS = 'org.freedesktop.DBus.Error.InvalidArgs'
LOGIN1 = 'org.freedesktop.login1'
LOGIN1_PATH = '/org/freedesktop/login1'
LOGIN1_MANAGER = 'org.freedesktop.login1.Manager'
POLKIT = 'org.freedesktop.PolicyKit1'
POLKIT_PATH = '/org/freedesktop/PolicyKit1/Authority'
MOCK = 'org.freedesktop.DBus.Mock'
LOG_KEY = 'HKLM\\Software\\Horavex\\Logz'
SERVICE_USER = '_horavex'
LIMIT = 30.0  # seconds: the one generous limit of every wait
SEEDED = 3    # older sessions in each case's store

BIN_DIR = ''
SOURCE_DIR = ''
BOOT_ID = open('/proc/sys/kernel/random/boot_id').read().strip()


class Failure(Exception):
    pass


def check(condition, what):
    if not condition:
        raise Failure(what)


def wait_for(condition, what, limit=LIMIT):
    """Polls condition() until it returns a true value; that value, or a Failure after limit."""
    end = time.monotonic() + limit
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > end:
            raise Failure(f'waited {limit:.0f} s for: {what}')
        time.sleep(0.05)


def local_epoch(tdatetime):
    """A log's date-time (days since 1899-12-30, local time) as seconds since 1970."""
    moment = datetime(1899, 12, 30) + timedelta(days=tdatetime)
    return time.mktime(moment.timetuple()) + moment.microsecond / 1e6


def as_hex(value):
    return ','.join(f'{b:02x}' for b in struct.pack('<d', value))


class CallError(Exception):
    def __init__(self, name, message):
        super().__init__(f'{name}: {message}')
        self.name = name


# --- Accounts -----------------------------------------------------------------------------------

def ensure_service_user():
    """_horavex from the tree's sysusers entry, as the package's postinst makes it."""
    try:
        pwd.getpwnam(SERVICE_USER)
        return
    except KeyError:
        pass
    entry = os.path.join(SOURCE_DIR, 'desktop/service/horavex.sysusers')
    subprocess.run(['systemd-sysusers', entry], check=True, capture_output=True)
    pwd.getpwnam(SERVICE_USER)


class Accounts:
    """Throw-away accounts for the callers: no administrators, removed at the end."""

    def __init__(self):
        self.names = []

    def make(self):
        name = 'hvx' + secrets.token_hex(4)
        subprocess.run(['useradd', '--create-home', '--shell', '/bin/sh', name], check=True,
                       capture_output=True)
        self.names.append(name)
        return name

    def remove_all(self):
        """Ends the accounts' processes (userdel refuses an account still in use), then the
        accounts and their homes; an account left behind is reported."""
        left = []
        for name in self.names:
            def gone():
                subprocess.run(['pkill', '-KILL', '-u', name], capture_output=True)
                return subprocess.run(['pgrep', '-u', name], capture_output=True).returncode == 1
            try:
                wait_for(gone, f'the processes of {name} ended')
            except Failure as failure:
                left.append(str(failure))
            removed = subprocess.run(['userdel', '-r', name], capture_output=True, text=True)
            if removed.returncode not in (0, 12):  # 12: the home was gone already
                left.append(f'userdel -r {name}: {removed.stderr.strip()}')
        self.names = []
        return left


ACCOUNTS = Accounts()


# --- The world of one case ----------------------------------------------------------------------

BUS_CONFIG = '''<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path={socket}</listen>
  <auth>EXTERNAL</auth>
  <!-- The system bus's own default policy (dbus's system.conf): everyone may connect;
       nothing may be owned, no method called, unless a policy below says so. -->
  <policy context="default">
    <allow user="*"/>
    <deny own="*"/>
    <deny send_type="method_call"/>
    <allow send_type="signal"/>
    <allow send_requested_reply="true" send_type="method_return"/>
    <allow send_requested_reply="true" send_type="error"/>
    <allow receive_type="method_call"/>
    <allow receive_type="method_return"/>
    <allow receive_type="error"/>
    <allow receive_type="signal"/>
    <allow send_destination="org.freedesktop.DBus" send_interface="org.freedesktop.DBus"/>
    <allow send_destination="org.freedesktop.DBus"
           send_interface="org.freedesktop.DBus.Introspectable"/>
    <allow send_destination="org.freedesktop.DBus"
           send_interface="org.freedesktop.DBus.Properties"/>
    <deny send_destination="org.freedesktop.DBus" send_interface="org.freedesktop.DBus"
          send_member="UpdateActivationEnvironment"/>
  </policy>
  <!-- The mocks of logind and polkit run as root; everyone may call them (as on a real
       system), and root may drive them. -->
  <policy user="root">
    <allow own="org.freedesktop.login1"/>
    <allow own="org.freedesktop.PolicyKit1"/>
    <allow send_destination="org.freedesktop.login1"/>
    <allow send_destination="org.freedesktop.PolicyKit1"/>
  </policy>
  <policy context="default">
    <allow send_destination="org.freedesktop.login1"/>
    <allow send_destination="org.freedesktop.PolicyKit1"/>
  </policy>
  <include>{policy}</include>
  <limit name="reply_timeout">300000</limit>
</busconfig>
'''


class World:
    def __init__(self, seeded=SEEDED):
        self.dir = tempfile.mkdtemp(prefix='horavex-bus-')
        os.chmod(self.dir, 0o755)  # the callers reach the bus's socket
        self.processes = []
        self.service = None
        self.state = os.path.join(self.dir, 'state')
        self.store = os.path.join(self.state, 'registry.db')
        user = pwd.getpwnam(SERVICE_USER)
        self.service_uid, self.service_gid = user.pw_uid, user.pw_gid
        socket = os.path.join(self.dir, 'system_bus_socket')
        self.address = f'unix:path={socket}'
        config = os.path.join(self.dir, 'bus.conf')
        with open(config, 'w') as out:
            out.write(BUS_CONFIG.format(
                socket=socket,
                policy=os.path.join(SOURCE_DIR, 'desktop/service/org.horavex.Horavex1.conf')))
        self.bus_log = open(os.path.join(self.dir, 'dbus-daemon.log'), 'w')
        self.spawn(['dbus-daemon', f'--config-file={config}', '--nofork', '--nopidfile'],
                   stdout=self.bus_log, stderr=subprocess.STDOUT)
        wait_for(lambda: os.path.exists(socket), 'the bus socket')
        self.env = dict(os.environ, DBUS_SYSTEM_BUS_ADDRESS=self.address)
        self.env.pop('DBUS_SESSION_BUS_ADDRESS', None)
        self.bus = dbus.bus.BusConnection(self.address)
        for template in ('logind', 'polkitd'):
            log = open(os.path.join(self.dir, f'{template}.log'), 'w')
            self.spawn(['/usr/bin/python3', '-m', 'dbusmock', '--system', '--template', template],
                       env=self.env, stdout=log, stderr=subprocess.STDOUT)
        wait_for(lambda: self.bus.name_has_owner(LOGIN1) and self.bus.name_has_owner(POLKIT),
                 'the logind and polkitd mocks on the bus')
        self.logind = dbus.Interface(self.bus.get_object(LOGIN1, LOGIN1_PATH), MOCK)
        self.polkit = dbus.Interface(self.bus.get_object(POLKIT, POLKIT_PATH), MOCK)
        os.mkdir(self.state, 0o700)
        self.seed(seeded)

    def spawn(self, argv, **kwargs):
        process = subprocess.Popen(argv, **kwargs)
        self.processes.append(process)
        return process

    def seed(self, count):
        """COUNT older sessions with their logouts, MaxLogSize 999: a log that is not empty."""
        lines = ['Windows Registry Editor Version 5.00', '',
                 '[HKEY_LOCAL_MACHINE\\Software\\Horavex]', '"MaxLogSize"=dword:000003e7', '',
                 '[HKEY_LOCAL_MACHINE\\Software\\Horavex\\Logz]']
        for slot in range(count):
            login = 45000.25 + slot
            lines += [f'"Log {slot}"=hex:{as_hex(login)}', f'"Log {slot} user"="seed{slot}"',
                      f'"Log {slot}+"=hex:{as_hex(login + 0.25)}']
        seed = os.path.join(self.dir, 'seed.reg')
        with open(seed, 'w') as out:
            out.write('\n'.join(lines) + '\n')
        self.reg('import', seed)
        for root, dirs, files in os.walk(self.state):
            for name in dirs + files + ['.']:
                os.chown(os.path.join(root, name), self.service_uid, self.service_gid)

    def reg(self, *args):
        result = subprocess.run([os.path.join(BIN_DIR, 'horavex-reg'), '--db', self.store, *args],
                                capture_output=True, text=True)
        if result.returncode != 0:
            raise Failure(f'horavex-reg {" ".join(args)}: {result.stderr.strip()}')
        return result.stdout

    # --- The service ---

    def start(self, boot_id=None, earlier=7200):
        """Starts horavexd as the unit does (its user, the journal's group) and waits for its
        name on the bus. BOOT_ID: another boot, as far as the service can tell: that kernel boot
        id (a mount namespace of its own), started EARLIER seconds before this one (a time
        namespace)."""
        check(self.service is None or self.service.poll() is not None, 'the service already runs')
        journal = grp.getgrnam('systemd-journal').gr_gid
        env = dict(self.env, STATE_DIRECTORY=self.state)
        self.service_log = open(os.path.join(self.dir, 'horavexd.log'), 'a')
        daemon = os.path.join(BIN_DIR, 'horavexd')
        argv = ['setpriv', f'--reuid={self.service_uid}', f'--regid={self.service_gid}',
                f'--groups={journal}', '--inh-caps=-all', '--', daemon]
        if boot_id:
            fake = os.path.join(self.dir, 'boot_id')
            with open(fake, 'w') as out:
                out.write(boot_id + '\n')
            clock = ['--time', '--boottime', str(earlier)] if earlier else []
            argv = ['unshare', '--mount', '--propagation', 'private', *clock,
                    '--fork', '--kill-child', 'sh', '-c',
                    'mount --bind "$0" /proc/sys/kernel/random/boot_id && exec "$@"', fake] + argv
        self.service = self.spawn(argv, env=env, stdout=self.service_log,
                                  stderr=subprocess.STDOUT, cwd=self.state)
        self.wait_for_name()
        # The daemon's own process: the one started, or unshare's child.
        self.pid = self.service.pid if not boot_id else wait_for(
            lambda: descendant(self.service.pid, daemon), 'the daemon under unshare')
        return self.service

    def wait_for_name(self):
        def owned():
            if self.service.poll() is not None:
                raise Failure(f'horavexd ended with status {self.service.returncode}: '
                              f'{self.log_tail()}')
            return self.bus.name_has_owner(NAME)
        wait_for(owned, f'{NAME} on the bus')

    def stop(self, sig=signal.SIGTERM):
        os.kill(self.pid, sig)
        try:
            status = self.service.wait(LIMIT)
        except subprocess.TimeoutExpired:
            raise Failure(f'horavexd still runs {LIMIT:.0f} s after {sig.name}')
        wait_for(lambda: not self.bus.name_has_owner(NAME), f'{NAME} gone from the bus')
        return status

    def running(self):
        return self.service is not None and self.service.poll() is None and \
            self.bus.name_has_owner(NAME)

    def log_tail(self):
        try:
            with open(os.path.join(self.dir, 'horavexd.log')) as log:
                return log.read()[-2000:]
        except OSError:
            return ''

    # --- Calls ---

    def call(self, method, signature='', args=(), user=None, timeout=LIMIT):
        """Calls METHOD with ARGS (dbus-python values, sent with SIGNATURE as given, right or
        wrong) as USER (root without, in this process), from a connection of its own; the
        reply's values as plain Python, or CallError with the error's name."""
        if user is None:
            return call_on(self.address, method, signature, args, timeout)
        child = subprocess.run(
            ['runuser', '-u', user, '--', '/usr/bin/python3', '-c', CALLER, self.address,
             method, signature, repr(tuple(args)), str(timeout)],
            capture_output=True, text=True, timeout=timeout + 30)
        try:
            reply = json.loads(child.stdout)
        except ValueError:
            raise Failure(f'the caller {user} failed: {child.stderr.strip()[-500:]}')
        if 'error' in reply:
            raise CallError(reply['error'], reply['message'])
        return reply['values']

    def log(self, user=None):
        return self.call('GetLog', user=user)[0]

    def settings(self, user=None):
        return self.call('GetSettings', user=user)[0]

    def current(self, user=None):
        slot, boot_id, login, login_utc, name = self.call('GetCurrentSession', user=user)
        return {'slot': slot, 'boot_id': boot_id, 'login': login, 'login_utc': login_utc,
                'user': name}

    def logins(self, boot_id='', user=None):
        return self.call('GetLogins', 's', (boot_id,), user=user)[0]

    # --- The store, as root reads it with the service stopped or running ---

    def stored(self):
        """The log key's values, by name: strings as text, binaries as doubles."""
        text = self.reg('export', LOG_KEY)
        values = {}
        for line in text.replace('\\\n', '').splitlines():
            if not line.startswith('"'):
                continue
            name, _, value = line[1:].partition('"=')
            if value.startswith('hex:'):
                data = bytes(int(b, 16) for b in value[4:].replace(' ', '').split(',') if b)
                values[name] = struct.unpack('<d', data)[0] if len(data) == 8 else data
            elif value.startswith('"'):
                values[name] = value[1:-1]
            else:
                values[name] = value
        return values

    def boot_slot(self, values=None, boot_id=BOOT_ID):
        values = values if values is not None else self.stored()
        slots = [int(n.split()[1]) for n, v in values.items()
                 if n.endswith(' boot') and v == boot_id]
        check(len(slots) <= 1, f'this boot is in several slots: {slots}')
        return slots[0] if slots else None

    # --- logind's sessions ---

    def add_login(self, session_id, account, klass='user', uid=None):
        uid = pwd.getpwnam(account).pw_uid if uid is None else uid
        path = self.logind.AddSession(session_id, 'seat0', dbus.UInt32(uid), account, True)
        session = dbus.Interface(self.bus.get_object(LOGIN1, path), MOCK)
        now_us = dbus.UInt64(int(time.time() * 1e6))
        session.UpdateProperties('org.freedesktop.login1.Session', {
            'Class': klass, 'TTY': 'tty7', 'Timestamp': now_us})
        self.logind.EmitSignal(LOGIN1_MANAGER, 'SessionNew', 'so', [session_id, path])
        return path

    def end_login(self, session_id, how):
        path = f'{LOGIN1_PATH}/session/{session_id}'
        if how == 'closing':
            session = dbus.Interface(self.bus.get_object(LOGIN1, path), MOCK)
            session.UpdateProperties('org.freedesktop.login1.Session', {'State': 'closing'})
        else:
            self.logind.EmitSignal(LOGIN1_MANAGER, 'SessionRemoved', 'so',
                                   [session_id, dbus.ObjectPath(path)])
            self.logind.RemoveObject(path)

    def close(self):
        for process in reversed(self.processes):
            if process.poll() is None:
                process.kill()
            process.wait()
        shutil.rmtree(self.dir, ignore_errors=True)


def descendant(pid, exe):
    """The process below PID that runs EXE, if any."""
    try:
        children = open(f'/proc/{pid}/task/{pid}/children').read().split()
    except OSError:
        return None
    for child in map(int, children):
        try:
            if os.readlink(f'/proc/{child}/exe') == exe:
                return child
        except OSError:
            continue
        found = descendant(child, exe)
        if found:
            return found
    return None


def plain(value):
    """A reply's dbus-python value as plain Python (and so as JSON)."""
    if isinstance(value, dbus.Boolean):
        return bool(value)
    if isinstance(value, (dbus.Dictionary, dict)):
        return {str(k): plain(v) for k, v in value.items()}
    if isinstance(value, (list, tuple)):
        return [plain(v) for v in value]
    if isinstance(value, (dbus.Double, float)):
        return float(value)
    if isinstance(value, int):
        return int(value)
    return str(value)


def call_on(address, method, signature, args, timeout):
    bus = dbus.bus.BusConnection(address)
    try:
        reply = bus.call_blocking(NAME, PATH, IFACE, method, signature, args, timeout=timeout)
    except dbus.exceptions.DBusException as error:
        raise CallError(error.get_dbus_name(), error.get_dbus_message())
    finally:
        bus.close()
    values = plain(reply)
    return values if isinstance(reply, tuple) else ([] if reply is None else [values])


# The same call from another account's process: the values or the error as JSON.
CALLER = textwrap.dedent('''
    import dbus, json, sys
    from dbus import *
    address, method, signature, args, timeout = sys.argv[1:6]
    bus = dbus.bus.BusConnection(address)
    try:
        reply = bus.call_blocking('org.horavex.Horavex1', '/org/horavex/Horavex1',
                                  'org.horavex.Horavex1', method, signature, eval(args),
                                  timeout=float(timeout))
    except dbus.exceptions.DBusException as error:
        print(json.dumps({'error': error.get_dbus_name(), 'message': error.get_dbus_message()}))
        sys.exit(0)
    def plain(value):
        if isinstance(value, dbus.Boolean):
            return bool(value)
        if isinstance(value, dict):
            return {str(k): plain(v) for k, v in value.items()}
        if isinstance(value, (list, tuple)):
            return [plain(v) for v in value]
        if isinstance(value, float):
            return float(value)
        if isinstance(value, int):
            return int(value)
        return str(value)
    values = plain(reply)
    print(json.dumps({'values': values if isinstance(reply, tuple) else
                      ([] if reply is None else [values])}))
    ''')


# Another account's process that prints each Changed signal's argument, a line each.
LISTENER = textwrap.dedent('''
    import dbus, sys
    from dbus.mainloop.glib import DBusGMainLoop
    from gi.repository import GLib
    bus = dbus.bus.BusConnection(sys.argv[1], mainloop=DBusGMainLoop())
    bus.add_signal_receiver(lambda what: print(what, flush=True), 'Changed',
                            'org.horavex.Horavex1', 'org.horavex.Horavex1',
                            '/org/horavex/Horavex1')
    bus.get_object('org.freedesktop.DBus', '/org/freedesktop/DBus').GetId(
        dbus_interface='org.freedesktop.DBus')  # a round trip: the match is in
    print('ready', flush=True)
    GLib.MainLoop().run()
    ''')


class Listener:
    """The Changed signals as an account receives them."""

    def __init__(self, world, user):
        self.lines = []
        self.process = world.spawn(['runuser', '-u', user, '--', '/usr/bin/python3', '-c',
                                    LISTENER, world.address],
                                   stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        threading.Thread(target=self.read, daemon=True).start()
        def ready():
            if self.process.poll() is not None:
                raise Failure(f'the listener ended: {self.lines}')
            return 'ready' in self.lines
        wait_for(ready, 'the listener subscribed')

    def read(self):
        for line in self.process.stdout:
            self.lines.append(line.strip())

    def wait(self, what):
        try:
            wait_for(lambda: what in self.lines, f'the signal Changed("{what}")')
        except Failure as failure:
            raise Failure(f'{failure}; got {self.lines[1:]}')


# --- The cases ----------------------------------------------------------------------------------

CASES = {}


def case(function):
    CASES[function.__name__] = function
    return function


def steady(sessions):
    """The log without what the minute's stamp moves: the running boot's end."""
    out = []
    for slot, login, end, crash, user, extra in sessions:
        if extra.get('BootId') == BOOT_ID:
            end, crash, extra = None, None, {k: v for k, v in extra.items() if k != 'EndUtc'}
        out.append([slot, login, end, crash, user, extra])
    return out


def this_boot(sessions):
    return [s for s in sessions if s[5].get('BootId') == BOOT_ID]


@case
def boot_recorded(world):
    """The running boot is in the log once the name is on the bus: its slot, boot id, the boot's
    start (now less the up-time, to the minute) and its UTC instant; the store is the user's,
    0600 in a 0700 folder."""
    world.start()
    current = world.current()
    check(current['slot'] >= 0, f'no current slot: {current}')
    check(current['boot_id'] == BOOT_ID, f'boot id {current["boot_id"]}, wanted {BOOT_ID}')
    with open('/proc/uptime') as uptime:
        booted = time.time() - float(uptime.read().split()[0])
    check(abs(current['login_utc'] / 1e6 - booted) < 60,
          f'login_utc {current["login_utc"]} is not the boot at {booted:.0f}')
    check(abs(local_epoch(current['login']) - booted) < 61,
          f'login {current["login"]} is not the boot to the minute ({booted:.0f})')
    sessions = world.log()
    mine = this_boot(sessions)
    check(len(mine) == 1 and mine[0][0] == current['slot'],
          f'the log has this boot as {mine} (current slot {current["slot"]})')
    check(len(sessions) == SEEDED + 1, f'{len(sessions)} sessions, wanted {SEEDED + 1}')
    for path, mode in ((world.state, 0o700), (world.store, 0o600)):
        info = os.stat(path)
        check(info.st_uid == world.service_uid and (info.st_mode & 0o777) == mode,
              f'{path}: uid {info.st_uid} mode {info.st_mode & 0o777:o}, '
              f'wanted {world.service_uid} {mode:o}')
    check(world.boot_slot() == current['slot'], 'the store holds the boot id elsewhere')


@case
def sigkill_keeps_recent_stamp(world):
    """After SIGKILL the store holds this boot's stamp, at most 60 s old, and no logout."""
    world.start()
    world.stop(signal.SIGKILL)
    killed = time.time()
    values = world.stored()
    slot = world.boot_slot(values)
    check(slot is not None, 'this boot is not in the store')
    stamp = values.get(f'Log {slot}!')
    check(isinstance(stamp, float), f'no stamp "Log {slot}!" after SIGKILL: {values}')
    age = killed - local_epoch(stamp)
    check(-1 <= age <= 60, f'the stamp is {age:.1f} s old')
    check(f'Log {slot}+' not in values, 'a logout was written though the service was killed')


@case
def sigterm_records_logout(world):
    """SIGTERM (systemd's stop at shutdown): the logout is written, the service exits 0."""
    world.start()
    status = world.stop(signal.SIGTERM)
    stopped = time.time()
    check(status == 0, f'horavexd exited {status}: {world.log_tail()}')
    values = world.stored()
    slot = world.boot_slot(values)
    check(slot is not None, 'this boot is not in the store')
    logout = values.get(f'Log {slot}+')
    check(isinstance(logout, float), f'no logout "Log {slot}+": {values}')
    check(-61 <= stopped - local_epoch(logout) <= 61, f'the logout {logout} is not now')


END_RULES = [
    # (how the earlier boot's service ended, the end its session shows at the next boot)
    ('SIGTERM', 'logout'),
    ('SIGKILL', 'crash'),
    ('PrepareForShutdown, then SIGKILL', 'logout'),
    ('PrepareForShutdown cancelled, then SIGKILL', 'crash'),
]


@case
def end_rules_next_boot(world):
    """How a boot's service ended, as the next boot's service shows it: an orderly stop or a
    shutdown notice is a logout, a kill (a power cut) the last stamp as a crash; the next boot
    is a session of its own. The earlier boot is a boot id of its own, in a mount namespace."""
    problems = []
    for how, wanted in END_RULES:
        here = world if how == END_RULES[0][0] else World()
        try:
            earlier = '0badb007-0000-4000-8000-' + secrets.token_hex(6)
            here.start(boot_id=earlier)
            if how.startswith('PrepareForShutdown'):
                slot = here.boot_slot(boot_id=earlier)
                here.logind.EmitSignal(LOGIN1_MANAGER, 'PrepareForShutdown', 'b', [True])
                wait_for(lambda: f'Log {slot}+' in here.stored(), 'the logout of the notice')
                if 'cancelled' in how:
                    here.logind.EmitSignal(LOGIN1_MANAGER, 'PrepareForShutdown', 'b', [False])
                    wait_for(lambda: f'Log {slot}+' not in here.stored(), 'the logout taken back')
            here.stop(signal.SIGKILL if how.endswith('SIGKILL') else signal.SIGTERM)
            here.start()
            sessions = here.log()
            old = [s for s in sessions if s[5].get('BootId') == earlier]
            new = this_boot(sessions)
            if len(old) != 1 or len(new) != 1:
                problems.append(f'{how}: {len(old)} sessions of the earlier boot, {len(new)} of '
                                f'this one')
                continue
            slot, login, end, crash, _, _ = old[0]
            shown = 'none' if end == 0 else 'crash' if crash else 'logout'
            if shown != wanted:
                problems.append(f'{how}: the earlier boot shows {shown}, wanted {wanted}')
            elif end < login:
                problems.append(f'{how}: the end {end} is before the login {login}')
            if new[0][0] == slot:
                problems.append(f'{how}: the next boot took the earlier boot\'s slot')
        except Failure as failure:
            problems.append(f'{how}: {failure}')
        finally:
            if here is not world:
                here.close()
    check(not problems, '; '.join(problems))


@case
def two_boots_in_one_minute(world):
    """A reboot within the minute: two boots with the same start to the minute, told apart by
    their boot ids, are two sessions in the log."""
    earlier = '0badb007-0000-4000-8000-' + secrets.token_hex(6)
    world.start(boot_id=earlier, earlier=0)
    world.stop(signal.SIGTERM)
    world.start()
    sessions = world.log()
    ids = [s[5].get('BootId') for s in sessions]
    check(ids.count(earlier) == 1 and ids.count(BOOT_ID) == 1,
          f'the log holds the boots {ids}; current slot {world.current()["slot"]}')


@case
def restarts_keep_one_session(world):
    """Ten stops and starts in one boot (package upgrades): one session, no end while it runs."""
    world.start()
    first = world.current()
    for _ in range(10):
        world.stop(signal.SIGTERM)
        world.start()
    sessions = world.log()
    mine = this_boot(sessions)
    check(len(mine) == 1, f'this boot has {len(mine)} sessions: {mine}')
    slot, _, end, crash, _, _ = mine[0]
    check(slot == first['slot'], f'the session moved from slot {first["slot"]} to {slot}')
    check(end == 0 or crash, f'the running session shows a logout: {mine[0]}')
    check(len(sessions) == SEEDED + 1, f'{len(sessions)} sessions, wanted {SEEDED + 1}')
    check(world.current()['login'] == first['login'], 'the start moved')
    check(f'Log {slot}+' not in world.stored(), 'the store keeps a logout for the running boot')


@case
def reader_not_admin(world):
    """A user without rights reads everything over the bus, cannot open the store, cannot own
    the name; the service's user alone owns it."""
    world.start()
    reader = ACCOUNTS.make()
    check(steady(world.log(user=reader)) == steady(world.log()),
          'the reader sees another log than root')
    check(world.settings(user=reader) == world.settings(), 'the reader sees other settings')
    check(world.current(user=reader)['boot_id'] == BOOT_ID, 'the reader sees no running boot')
    check(isinstance(world.logins(user=reader), list), 'the reader cannot read the logins')
    opened = subprocess.run(['runuser', '-u', reader, '--', 'cat', world.store],
                            capture_output=True, text=True)
    check(opened.returncode != 0 and 'Permission denied' in opened.stderr,
          f'the reader opened the store: {opened.returncode} {opened.stderr}')
    take = textwrap.dedent('''
        import dbus, sys
        bus = dbus.bus.BusConnection(sys.argv[1])
        try:
            print(bus.request_name(sys.argv[2], dbus.bus.NAME_FLAG_DO_NOT_QUEUE))
        except dbus.exceptions.DBusException as e:
            print(e.get_dbus_name())
        ''')
    for user in (reader, 'root'):
        out = subprocess.run(['runuser', '-u', user, '--', '/usr/bin/python3', '-c', take,
                              world.address, NAME], capture_output=True, text=True).stdout
        check(out.strip() == 'org.freedesktop.DBus.Error.AccessDenied',
              f'{user} asking for {NAME} got: {out.strip()}')


@case
def changes_need_polkit(world):
    """ClearLog and SetSettings refused while polkit says no (nothing changes), done once it
    says yes for that action only."""
    world.start()
    caller = ACCOUNTS.make()
    before, settings = world.log(), world.settings()
    attempts = [('ClearLog', '', ()), ('SetSettings', 'a{sv}', (sv(MaxLogSize=dbus.UInt16(5)),)),
                ('ImportHistory', '', ())]
    for method, signature, args in attempts:
        try:
            world.call(method, signature, args, user=caller)
            raise Failure(f'{method} was done while polkit said no')
        except CallError as refused:
            check(refused.name == NOT_AUTHORIZED,
                  f'{method} refused with {refused}, wanted {NOT_AUTHORIZED}')
    check(steady(world.log()) == steady(before) and world.settings() == settings,
          'a refused change changed')
    listener = Listener(world, caller)
    world.polkit.SetAllowed(['org.horavex.Horavex1.clear-log'])
    world.call('ClearLog', user=caller)
    listener.wait('clear')
    sessions = world.log()
    check(len(sessions) == 1 and this_boot(sessions) and sessions[0][0] == 0,
          f'after the clear the log holds {sessions}')
    check(world.current()['slot'] == 0, 'the running boot is not recorded again in slot 0')
    try:
        world.call('SetSettings', 'a{sv}', (sv(MaxLogSize=dbus.UInt16(5)),), user=caller)
        raise Failure('SetSettings was done with only clear-log allowed')
    except CallError as refused:
        check(refused.name == NOT_AUTHORIZED, f'SetSettings refused with {refused}')
    check(world.settings() == settings, 'the settings changed')
    world.polkit.SetAllowed(['org.horavex.Horavex1.change-settings'])
    world.call('SetSettings', 'a{sv}', (sv(MaxLogSize=dbus.UInt16(5), SafeMode=False),),
               user=caller)
    check(world.settings() == {'MaxLogSize': 5, 'SafeMode': False},
          f'settings after the change: {world.settings()}')
    listener.wait('settings')


@case
def hanging_polkit_delays_nothing(world):
    """A polkit that never answers: another caller's read is answered and the minute's stamp
    is written while the clear waits; the answer, when it comes at last (no), changes nothing."""
    world.start()
    caller, other = ACCOUNTS.make(), ACCOUNTS.make()
    before = world.log()
    world.polkit.SimulateHang(True)
    clear = subprocess.Popen(
        ['runuser', '-u', caller, '--', 'busctl', f'--address={world.address}', '--timeout=300',
         'call', NAME, PATH, IFACE, 'ClearLog'], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
        text=True)
    world.processes.append(clear)
    wait_for(lambda: world.polkit.HaveHangingCalls(), 'the clear waiting for polkit')
    # Answered at all: a service waiting for polkit would keep this read until polkit answers.
    check(steady(world.log(user=other)) == steady(before), 'the read during the wait differs')
    check(world.current(user=other)['boot_id'] == BOOT_ID, 'no current session during the wait')
    slot = world.boot_slot()
    first = world.stored().get(f'Log {slot}!')
    wait_for(lambda: world.stored().get(f'Log {slot}!') != first,
             'the next minute\'s stamp while polkit hangs', limit=75)
    world.polkit.ReleaseHangingCalls()
    out, err = clear.communicate(timeout=LIMIT)
    check(clear.returncode != 0, f'the clear was done though polkit said no: {out}')
    check(len(world.log()) == len(before), 'the refused clear changed the log')


@case
def caller_gone_changes_nothing(world):
    """The caller goes away while polkit thinks: the late yes changes nothing, the service runs."""
    world.start()
    caller = ACCOUNTS.make()
    before = world.log()
    world.polkit.SetAllowed(['org.horavex.Horavex1.clear-log'])
    world.polkit.SimulateHang(True)
    clear = subprocess.Popen(
        ['runuser', '-u', caller, '--', 'busctl', f'--address={world.address}', '--timeout=300',
         'call', NAME, PATH, IFACE, 'ClearLog'], stdout=subprocess.DEVNULL,
        stderr=subprocess.DEVNULL)
    world.processes.append(clear)
    wait_for(lambda: world.polkit.HaveHangingCalls(), 'the clear waiting for polkit')
    subprocess.run(['pkill', '-KILL', '-u', caller])
    clear.wait(LIMIT)
    world.polkit.ReleaseHangingCalls()
    world.polkit.SimulateHang(False)
    # The service has had the answer once it answers the next call.
    after = world.log()
    check(world.running(), 'horavexd ended')
    check(len(after) == len(before), f'a gone caller\'s clear was done: {len(after)} sessions')


def sv(**values):
    return dbus.Dictionary(values, signature='sv')


BAD_CALLS = [
    # (what, method, the signature sent, the arguments, the error wanted)
    ('GetLogins with a number', 'GetLogins', 'i', (dbus.Int32(5),), INVALID_ARGS),
    ('GetLogins with two strings', 'GetLogins', 'ss', ('a', 'b'), INVALID_ARGS),
    ('GetLogins without its argument', 'GetLogins', '', (), INVALID_ARGS),
    ('GetLog with an argument', 'GetLog', 's', ('x',), INVALID_ARGS),
    ('ClearLog with an argument', 'ClearLog', 'u', (dbus.UInt32(1),), INVALID_ARGS),
    ('SetSettings with a string', 'SetSettings', 's', ('MaxLogSize',), INVALID_ARGS),
    ('MaxLogSize 0', 'SetSettings', 'a{sv}', (sv(MaxLogSize=dbus.UInt16(0)),), INVALID_ARGS),
    ('MaxLogSize 1000', 'SetSettings', 'a{sv}', (sv(MaxLogSize=dbus.UInt16(1000)),),
     INVALID_ARGS),
    ('MaxLogSize as text', 'SetSettings', 'a{sv}', (sv(MaxLogSize='5'),), INVALID_ARGS),
    ('MaxLogSize as int32', 'SetSettings', 'a{sv}', (sv(MaxLogSize=dbus.Int32(5)),),
     INVALID_ARGS),
    ('SafeMode as text', 'SetSettings', 'a{sv}', (sv(SafeMode='yes'),), INVALID_ARGS),
    ('an unknown key', 'SetSettings', 'a{sv}', (sv(Colour=dbus.UInt32(1)),), INVALID_ARGS),
    ('a good key beside a bad one', 'SetSettings', 'a{sv}',
     (sv(SafeMode=False, MaxLogSize=dbus.UInt16(0)),), INVALID_ARGS),
    ('an unknown method', 'EraseEverything', '', (), 'org.freedesktop.DBus.Error.UnknownMethod'),
]


@case
def bad_input_changes_nothing(world):
    """Wrong types, values out of range, unknown keys and methods, an oversized argument: an
    error each (even with polkit saying yes to everything), nothing changed, same process."""
    world.start()
    caller = ACCOUNTS.make()
    world.polkit.AllowUnknown(True)
    pid = world.pid
    before, settings, values = world.log(), world.settings(), world.stored()
    problems = []
    for what, method, signature, args, wanted in BAD_CALLS:
        try:
            world.call(method, signature, args, user=caller)
            problems.append(f'{what}: no error')
        except CallError as error:
            if error.name != wanted:
                problems.append(f'{what}: {error}')
    # An oversized argument: an error, or no logins for a boot that is not there.
    try:
        got = world.logins('b' * 100000, user=caller)
        if got:
            problems.append(f'a 100 kB boot id gave logins: {got}')
    except CallError:
        pass
    check(not problems, '; '.join(problems))
    check(world.running() and world.pid == pid, 'horavexd ended')
    check(steady(world.log()) == steady(before) and world.settings() == settings,
          'a bad call changed the log')

    def unstamped(stored):
        return {n: v for n, v in stored.items() if not n.endswith(('!', ' logout UTC'))}
    check(unstamped(world.stored()) == unstamped(values), 'a bad call changed the store')


@case
def logind_logins(world):
    """logind's sessions: a greeter is skipped, the first person gives the boot its user, every
    login is kept with its end (its state closing, or its removal)."""
    first, second = ACCOUNTS.make(), ACCOUNTS.make()
    world.add_login('c1', 'lightdm', klass='greeter', uid=113)
    world.add_login('1', first)  # there before the service: found by listing
    world.start()
    wait_for(lambda: world.current()['user'] == first, f'the boot\'s user {first}')
    listener = Listener(world, second)
    world.add_login('2', second)
    listener.wait('logins')
    logins = wait_for(lambda: len(world.logins()) == 2 and world.logins(), 'two logins')
    check(world.current()['user'] == first, 'the second login took the boot\'s user')
    by_id = {login[0]: login for login in logins}
    check(set(by_id) == {'1', '2'}, f'logins {logins}')
    for session_id, account in (('1', first), ('2', second)):
        sid, uid, name, start, end, tty, seat, remote = by_id[session_id]
        check(uid == pwd.getpwnam(account).pw_uid and name == account,
              f'login {session_id}: {by_id[session_id]}')
        check(end == 0 and start > 0, f'login {session_id} is not open: {by_id[session_id]}')
        check(seat == 'seat0' and tty == 'tty7', f'login {session_id}: {by_id[session_id]}')
    check(world.logins(BOOT_ID) == logins, 'the boot\'s logins by its id differ')
    world.end_login('2', 'closing')
    wait_for(lambda: {l[0]: l[4] for l in world.logins()}.get('2', 0) > 0,
             'the closing login ended')
    world.end_login('1', 'removed')
    wait_for(lambda: {l[0]: l[4] for l in world.logins()}.get('1', 0) > 0,
             'the removed login ended')
    check(world.current()['user'] == first, 'the boot lost its user')


@case
def prepare_for_shutdown(world):
    """logind's PrepareForShutdown(true) writes the logout and ends the logins; (false), a
    cancelled shutdown, takes the logout back."""
    person = ACCOUNTS.make()
    world.add_login('5', person)
    world.start()
    wait_for(lambda: world.logins(), 'the login')
    slot = world.boot_slot()
    world.logind.EmitSignal(LOGIN1_MANAGER, 'PrepareForShutdown', 'b', [True])
    wait_for(lambda: f'Log {slot}+' in world.stored(), 'the logout in the store')
    wait_for(lambda: all(l[4] > 0 for l in world.logins()), 'the logins ended')
    world.logind.EmitSignal(LOGIN1_MANAGER, 'PrepareForShutdown', 'b', [False])
    wait_for(lambda: f'Log {slot}+' not in world.stored(), 'the logout taken back')
    check(world.running(), 'horavexd ended')


READER = textwrap.dedent('''
    import dbus, json, sys
    bus = dbus.bus.BusConnection(sys.argv[1])
    log = dbus.Interface(bus.get_object('org.horavex.Horavex1', '/org/horavex/Horavex1'),
                         'org.horavex.Horavex1')
    reads, bad = 0, []
    for _ in range(int(sys.argv[2])):
        sessions = log.GetLog(timeout=60)
        reads += 1
        slots = [int(s[0]) for s in sessions]
        for slot, login, end, crash, user, extra in sessions:
            if login <= 0 or (end != 0 and end < login):
                bad.append(f'slot {slot}: login {login} end {end}')
        if len(set(slots)) != len(slots) or not any(
                str(s[5].get('BootId', '')) == sys.argv[3] for s in sessions):
            bad.append(f'slots {slots}')
    print(json.dumps({'reads': reads, 'bad': bad[:5]}))
    ''')


@case
def twenty_readers_whole(world):
    """Twenty callers reading the log in a loop while logins come and go: every read whole (each
    session complete, slots unique, the running boot in it), the service still there."""
    world.start()
    reader = ACCOUNTS.make()
    person = ACCOUNTS.make()
    rounds = 40
    readers = [world.spawn(['runuser', '-u', reader, '--', '/usr/bin/python3', '-c', READER,
                            world.address, str(rounds), BOOT_ID],
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
               for _ in range(20)]
    changes = 0
    while any(r.poll() is None for r in readers):
        world.add_login(f'r{changes}', person)
        changes += 1
        wait_for(lambda: len(world.logins()) == changes, f'login {changes} recorded')
        world.end_login(f'r{changes - 1}', 'removed')
    problems = []
    for r in readers:
        out, err = r.communicate()
        try:
            result = json.loads(out)
        except ValueError:
            problems.append(f'a reader failed: {err.strip()[-300:]}')
            continue
        if result['reads'] != rounds or result['bad']:
            problems.append(str(result))
    check(not problems, '; '.join(problems))
    check(changes > 0, 'no login came or went while the readers read')
    check(world.running(), 'horavexd ended')
    wait_for(lambda: all(login[4] > 0 for login in world.logins()), 'every login ended')


# --- Running them -------------------------------------------------------------------------------

def main():
    global BIN_DIR, SOURCE_DIR
    if len(sys.argv) > 1 and sys.argv[1] == '--list':
        print('\n'.join(CASES))
        return 0
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    BIN_DIR, SOURCE_DIR = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    names = sys.argv[3:] or list(CASES)
    unknown = [n for n in names if n not in CASES]
    if unknown:
        print(f'unknown cases: {unknown}; --list names them', file=sys.stderr)
        return 2
    if os.geteuid() != 0:
        print('SKIP: the cases make accounts and start the service as its user: run as root')
        return 77
    for tool in ('dbus-daemon', 'busctl', 'setpriv', 'runuser', 'useradd', 'userdel',
                 'systemd-sysusers'):
        if not shutil.which(tool):
            print(f'FAIL: {tool} is missing (scripts/install-deps)', file=sys.stderr)
            return 1
    daemon = os.path.join(BIN_DIR, 'horavexd')
    if not os.access(daemon, os.X_OK):
        print(f'FAIL: no daemon {daemon}', file=sys.stderr)
        return 1
    ensure_service_user()
    failed = []
    try:
        for name in names:
            started = time.monotonic()
            world = None
            try:
                world = World()
                CASES[name](world)
                print(f'PASS {name} ({time.monotonic() - started:.1f} s)', flush=True)
            except Exception as error:  # noqa: BLE001 - a failing case must not stop the others
                failed.append(name)
                detail = str(error) if isinstance(error, Failure) else traceback.format_exc()
                print(f'FAIL {name}: {detail}', flush=True)
                if world is not None and world.log_tail():
                    print(textwrap.indent(world.log_tail(), '    horavexd: '), flush=True)
            finally:
                if world is not None:
                    world.close()
    finally:
        for problem in ACCOUNTS.remove_all():
            failed.append('cleanup')
            print(f'FAIL cleanup: {problem}', flush=True)
    print(f'{len(names) - len(failed)} of {len(names)} cases passed'
          + (f'; failed: {" ".join(failed)}' if failed else ''))
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
