"""horavexd on a private bus with logind's and polkit's stand-ins: its interface, its polkit
checks, the logins it follows, the shutdown notice and its stop.

Usage: service_bus_test.py HORAVEXD [HORAVEX_REG [HORAVEX]]
  HORAVEXD is the daemon to run; with HORAVEX_REG, every case runs and the store it wrote is read
  back too (the real daemon); without it, the daemon is taken for the one whose log is kept in
  memory, and only the store's failures are checked through it (HORAVEX_FAKE_LOG_FAIL). With
  HORAVEX, its reports are read through the service too."""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest
import json

import dbus

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import busfixture as bf  # noqa: E402

PROGRAM = None
REG = None
HORAVEX = None

INVALID_ARGS = 'org.freedesktop.DBus.Error.InvalidArgs'
NOT_AUTHORIZED = 'org.horavex.Horavex1.Error.NotAuthorized'
FAILED = 'org.horavex.Horavex1.Error.Failed'


def sv(values):
    return dbus.Dictionary(values, signature='sv')


def boot_id():
    with open('/proc/sys/kernel/random/boot_id') as f:
        return f.read().strip()


class ServiceTest(unittest.TestCase):
    env = None

    def setUp(self):
        self.bus = bf.PrivateBus()
        self.logind = bf.Logind(self.bus)
        self.polkit = bf.Polkit(self.bus)
        self.addCleanup(self.bus.close)
        self.addCleanup(self.polkit.close)
        self.addCleanup(self.logind.close)
        self.service = self.start()

    def start(self, env=None):
        service = bf.Service(self.bus, PROGRAM, env=env or self.env)
        self.addCleanup(shutil.rmtree, service.state_dir, True)
        self.addCleanup(service.close)
        return service

    def assertDBusError(self, name, call, *args, **kwargs):
        with self.assertRaises(dbus.exceptions.DBusException) as caught:
            call(*args, **kwargs)
        self.assertEqual(caught.exception.get_dbus_name(), name, caught.exception)
        return caught.exception

    def settings(self):
        return {str(k): v for k, v in self.service.iface.GetSettings().items()}

    def logins(self, boot=''):
        return [tuple(login) for login in self.service.iface.GetLogins(boot)]

    def test_reads_for_everyone(self):
        iface = self.service.iface
        log = iface.GetLog()
        self.assertEqual(len(log), 1)
        slot, login, end, crash, user, extra = log[0]
        self.assertEqual((slot, user), (0, ''))
        self.assertTrue(end == 0 or crash, 'a running boot has no logout')
        self.assertGreater(login, 40000)  # a date after 2009
        self.assertEqual(extra['BootId'], boot_id())
        self.assertEqual(log.signature, '(iddbsa{sv})')

        settings = self.service.iface.GetSettings()
        self.assertEqual(settings['MaxLogSize'], 200)
        self.assertIsInstance(settings['MaxLogSize'], dbus.UInt16)
        self.assertIs(bool(settings['SafeMode']), True)

        current = self.service.iface.GetCurrentSession()
        self.assertEqual((current[0], current[1], current[2], current[4]),
                         (0, boot_id(), login, ''))
        self.assertEqual(self.logins(), [])
        self.assertEqual(self.logins(boot_id().replace('-', '').upper()), [])
        # A boot the log does not hold: InvalidArgs, as for any unknown slot.
        e = self.assertDBusError(INVALID_ARGS, iface.GetLogins, '0123456789abcdef0123456789abcdef')
        self.assertIn('01234567-89ab-cdef-0123-456789abcdef', str(e))

    def test_introspection_matches_the_interface_file(self):
        xml = str(self.service.object.Introspect(
            dbus_interface='org.freedesktop.DBus.Introspectable'))
        for part in ['<method name="GetLog">', 'type="a(iddbsa{sv})"', 'name="boot_id"',
                     'type="a(susxxsss)"', '<method name="ClearLog">',
                     '<method name="SetSettings">', '<method name="ImportHistory">',
                     '<signal name="Changed">']:
            self.assertIn(part, xml)

    def test_changes_only_when_polkit_says_yes(self):
        iface = self.service.iface
        e = self.assertDBusError(NOT_AUTHORIZED, iface.ClearLog)
        self.assertIn('org.horavex.Horavex1.clear-log', str(e))
        self.assertDBusError(NOT_AUTHORIZED, iface.SetSettings, sv({'SafeMode': False}))
        self.assertDBusError(NOT_AUTHORIZED, iface.ImportHistory)
        self.assertEqual(self.settings()['SafeMode'], True)
        self.assertEqual(self.service.changes, [])

        # One action allowed lets that one through only.
        self.polkit.mock.SetAllowed(['org.horavex.Horavex1.change-settings'])
        self.assertDBusError(NOT_AUTHORIZED, iface.ClearLog)
        iface.SetSettings(sv({'SafeMode': False, 'MaxLogSize': dbus.UInt16(17)}))
        self.service.wait_change('settings')
        self.assertEqual(self.settings(), {'MaxLogSize': 17, 'SafeMode': False})

        self.polkit.mock.SetAllowed(['org.horavex.Horavex1.clear-log'])
        iface.ClearLog()
        self.service.wait_change('clear')
        self.assertEqual(len(iface.GetLog()), 1)
        self.assertEqual(iface.GetCurrentSession()[0], 0)

    def test_bad_input_changes_nothing(self):
        iface = self.service.iface
        self.polkit.mock.AllowUnknown(True)  # anything that reaches polkit would be allowed
        cases = [
            {'MaxLogSize': dbus.UInt16(0)},
            {'MaxLogSize': dbus.UInt16(1000)},
            {'MaxLogSize': dbus.UInt32(5)},
            {'MaxLogSize': 'five'},
            {'SafeMode': dbus.UInt16(1)},
            {'safemode': False},
            {'SafeMode': False, 'Unknown': True},
            {'SafeMode': dbus.Array([False], signature='b')},
            {'K%d' % n: True for n in range(100)},
        ]
        for case in cases:
            with self.subTest(case=case):
                self.assertDBusError(INVALID_ARGS, iface.SetSettings,
                                     dbus.Dictionary(case, signature='sv'))
        # Wrong argument types, however many, are refused by the signature.
        self.assertDBusError(INVALID_ARGS, iface.SetSettings, dbus.Int32(5), signature='i')
        self.assertDBusError(INVALID_ARGS, iface.SetSettings,
                             dbus.Dictionary({'SafeMode': 'x'}, signature='ss'), signature='a{ss}')
        self.assertDBusError(INVALID_ARGS, iface.GetLogins, dbus.Int32(5), signature='i')
        self.assertDBusError(INVALID_ARGS, iface.GetLogins, 'x', 'y', signature='ss')
        self.assertDBusError(INVALID_ARGS, iface.ClearLog, 'x', signature='s')
        for bad in ['x', "' OR 1=1 --", 'a' * 100000]:
            self.assertDBusError(INVALID_ARGS, iface.GetLogins, bad)

        self.assertEqual(self.settings(), {'MaxLogSize': 200, 'SafeMode': True})
        self.assertNotIn('settings', self.service.changes)
        self.assertTrue(self.service.running())
        self.assertEqual(len(iface.GetLog()), 1)

    def test_waiting_for_polkit_delays_nobody(self):
        iface = self.service.iface
        self.polkit.mock.SetAllowed(['org.horavex.Horavex1.clear-log'])
        self.polkit.mock.SimulateHang(True)
        replies = []
        iface.ClearLog(reply_handler=lambda: replies.append('ok'),
                       error_handler=lambda e: replies.append(e.get_dbus_name()))
        # A caller that goes away while polkit thinks.
        gone = self.bus.connect()
        dbus.Interface(gone.get_object(bf.NAME, bf.PATH, introspect=False), bf.IFACE).ClearLog(
            reply_handler=lambda: None, error_handler=lambda e: None)
        # Once the service answered this caller's next call, it has asked polkit for both.
        self.assertEqual(gone.get_object(bf.NAME, bf.PATH, introspect=False).GetSettings(
            dbus_interface=bf.IFACE)['MaxLogSize'], 200)
        bf.wait_for(lambda: self.polkit.mock.HaveHangingCalls(), 'polkit holding the calls')
        gone.close()
        # Others are served meanwhile, and bad input is refused before polkit is asked.
        self.assertEqual(len(iface.GetLog()), 1)
        self.assertEqual(self.settings()['MaxLogSize'], 200)
        self.assertDBusError(INVALID_ARGS, iface.SetSettings, sv({'MaxLogSize': dbus.UInt16(0)}))
        self.assertEqual(replies, [])
        self.polkit.mock.ReleaseHangingCalls()
        bf.wait_for(lambda: replies, 'the held ClearLog answered')
        self.assertEqual(replies, ['ok'])
        self.service.wait_change('clear')
        self.assertTrue(self.service.running())
        self.assertEqual(len(iface.GetLog()), 1)

    def test_polkit_asked_for_the_caller_interactively_only_when_it_allows(self):
        # polkit says yes only to a question about a caller's bus name, with no details, no
        # cancellation id and AllowUserInteraction (1).
        self.polkit.mock.AddMethod(
            'org.freedesktop.PolicyKit1.Authority', 'CheckAuthorization', '(sa{sv})sa{ss}us',
            '(bba{ss})',
            'ret = (args[0][0] == "system-bus-name" and args[0][1]["name"].startswith(":") '
            'and args[1] == "org.horavex.Horavex1.clear-log" and len(args[2]) == 0 '
            'and args[3] == 1 and args[4] == "", False, {})')
        from gi.repository import Gio
        connection = Gio.DBusConnection.new_for_address_sync(
            self.bus.address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT |
            Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
        self.addCleanup(connection.close_sync, None)

        def clear(flags):
            connection.call_sync(bf.NAME, bf.PATH, bf.IFACE, 'ClearLog', None, None, flags,
                                 20000, None)
        with self.assertRaisesRegex(Exception, 'NotAuthorized'):
            clear(Gio.DBusCallFlags.NONE)
        self.assertNotIn('clear', self.service.changes)
        clear(Gio.DBusCallFlags.ALLOW_INTERACTIVE_AUTHORIZATION)
        self.service.wait_change('clear')

    def test_without_polkit_nothing_changes(self):
        self.polkit.close()
        bf.wait_for(lambda: not self.bus.has_owner(bf.POLKIT), 'polkit gone')
        e = self.assertDBusError(NOT_AUTHORIZED, self.service.iface.ClearLog)
        self.assertIn('polkit', str(e))
        self.assertTrue(self.service.running())

    def test_logins_from_logind(self):
        iface = self.service.iface
        alice = self.logind.add_session('c1', 1000, 'alice', TTY='tty2')
        self.service.wait_change('user')
        self.assertEqual(iface.GetCurrentSession()[4], 'alice')
        self.assertEqual(iface.GetLog()[0][4], 'alice')
        [login] = self.logins()
        self.assertEqual(login[:3], ('c1', 1000, 'alice'))
        self.assertEqual((login[4], login[5], login[6], login[7]), (0, 'tty2', 'seat0', ''))
        self.assertEqual(self.logins(boot_id()), [login])
        self.assertEqual([tuple(l) for l in iface.GetLog()[0][5]['Logins']], [login])

        # Sessions that are no person's login: not recorded.
        self.service.changes.clear()
        self.logind.add_session('c2', 120, 'gdm', Class='greeter')
        self.logind.add_session('c3', 1001, 'bob', Class='background')
        self.logind.add_session('c4', 1, 'daemon')
        bob = self.logind.add_session('c5', 1001, 'bob', RemoteHost='pc.example')
        self.service.wait_change('logins')
        self.assertEqual([l[0] for l in self.logins()], ['c1', 'c5'])
        self.assertEqual(self.logins()[1][7], 'pc.example')
        self.assertEqual(iface.GetCurrentSession()[4], 'alice')  # the first stays the user

        # The end: closing or removal, whichever comes first, once.
        self.service.changes.clear()
        self.logind.set_state(alice, 'closing')
        self.service.wait_change('logins')
        ended = self.logins()[0]
        self.assertGreater(ended[4], ended[3])
        self.logind.remove_session('c1', alice)
        self.logind.remove_session('c5', bob)
        bf.wait_for(lambda: self.logins()[1][4] != 0, 'bob logged out')
        self.assertEqual(self.logins()[0], ended)
        self.assertTrue(self.service.running())

    def test_restart_takes_the_sessions_open_now(self):
        carol = self.logind.add_session('c6', 1002, 'carol')
        self.service.wait_change('logins')
        self.assertEqual(self.service.stop(), 0, self.service.errors())
        # While the service is away: carol leaves, alice comes, the greeter shows.
        self.logind.remove_session('c6', carol)
        self.logind.add_session('c7', 1000, 'alice', announce=False)
        self.logind.add_session('c8', 120, 'gdm', announce=False, Class='greeter')
        self.service = bf.Service(self.bus, PROGRAM, state_dir=self.service.state_dir,
                                  env=self.env)
        self.addCleanup(self.service.close)
        bf.wait_for(lambda: 'c7' in [l[0] for l in self.logins()], 'the open session recorded')
        logins = {l[0]: l for l in self.logins()}
        self.assertNotIn('c8', logins)
        self.assertEqual(logins['c7'][4], 0)
        if REG:  # the store kept carol's login: it ended while the service was away
            self.assertNotEqual(logins['c6'][4], 0)
            self.assertEqual(self.service.iface.GetCurrentSession()[4], 'carol')
            self.assertEqual(len(self.service.iface.GetLog()), 1)

    def test_shutdown_notice_with_a_delay_inhibitor(self):
        wanted = ('shutdown', 'Horavex', 'delay')
        bf.wait_for(lambda: wanted in self.logind.inhibitors(), 'the delay inhibitor')
        self.logind.add_session('c1', 1000, 'alice')
        self.service.wait_change('logins')
        self.logind.prepare_for_shutdown(True)
        self.service.wait_change('end')
        bf.wait_for(lambda: wanted not in self.logind.inhibitors(), 'the inhibitor released')
        _, _, end, crash, _, _ = self.service.iface.GetLog()[0]
        self.assertTrue(end != 0 and not crash, 'the logout is written')
        self.assertNotEqual(self.logins()[0][4], 0)
        # Cancelled: the end taken back, the delay held again.
        self.service.changes.clear()
        self.logind.prepare_for_shutdown(False)
        self.service.wait_change('end')
        bf.wait_for(lambda: wanted in self.logind.inhibitors(), 'the inhibitor taken again')
        _, _, end, crash, _, _ = self.service.iface.GetLog()[0]
        self.assertTrue(end == 0 or crash, 'the logout is taken back')

    def test_sigterm_writes_the_end_and_gives_the_name_back(self):
        for sig in (signal.SIGTERM, signal.SIGINT):
            with self.subTest(signal=sig):
                self.service.changes.clear()
                self.assertEqual(self.service.stop(sig), 0, self.service.errors())
                bf.wait_for(lambda: 'end' in self.service.changes, 'Changed("end")')
                self.assertFalse(self.bus.has_owner(bf.NAME))
                if REG:
                    values = subprocess.run(
                        [REG, '--db', self.service.state_dir + '/registry.db', 'export'],
                        check=True, capture_output=True, text=True).stdout
                    self.assertIn('"Log 0+"', values)
                self.service = self.start()


    def horavex(self, *args, expect=0):
        home = self.enterContext(tempfile.TemporaryDirectory())
        env = dict(os.environ, DBUS_SYSTEM_BUS_ADDRESS=self.bus.address, HOME=home)
        env.pop('XDG_DATA_HOME', None)
        done = subprocess.run([HORAVEX] + list(args), env=env, capture_output=True, text=True)
        self.assertEqual(done.returncode, expect, done.stderr)
        return done.stdout

    @unittest.skipUnless(len(sys.argv) > 3, 'needs the horavex program')
    def test_reports_read_the_machines_log_through_the_service(self):
        self.logind.add_session('c1', 1000, 'alice', TTY='tty2')
        self.logind.add_session('c2', 1001, 'bob', RemoteHost='pc.example', TTY='')
        bf.wait_for(lambda: len(self.logins()) == 2, 'two logins')
        self.logind.set_state(self.logind.add_session('c3', 1002, 'carol'), 'closing')
        bf.wait_for(lambda: len(self.logins()) == 3 and self.logins()[2][4] != 0, 'carol left')

        [row] = json.loads(self.horavex('--list', '--format', 'json'))
        self.assertEqual((row['slot'], row['end'], row['user']), (0, 'running', 'alice'))
        logins = row['logins']
        self.assertEqual([(l['session'], l['uid'], l['user'], l['tty'], l['remote_host'])
                          for l in logins],
                         [('c1', 1000, 'alice', 'tty2', ''), ('c2', 1001, 'bob', '', 'pc.example'),
                          ('c3', 1002, 'carol', '', '')])
        self.assertIsNone(logins[0]['to'])
        self.assertIsNotNone(logins[2]['to'])
        self.assertRegex(logins[0]['from'], r'^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d$')

        text = self.horavex('--list', '--logins')
        self.assertRegex(text, r'\n +\d\d:\d\d +login tty2 +alice\n')
        self.assertRegex(text, r'login from pc\.example +bob')
        self.assertNotIn('login', self.horavex('--list'))
        self.assertRegex(self.horavex('--stats', '--format', 'json'), r'"sessions": 1,?\n')

        # The store itself, named with --db, gives the same logins.
        if REG:
            [stored] = json.loads(self.horavex('--list', '--format', 'json', '--db',
                                               self.service.state_dir + '/registry.db'))
            self.assertEqual(stored['logins'], logins)

        # Without the service, the user's own store (none here).
        self.assertEqual(self.service.stop(), 0)
        self.horavex('--list', expect=1)


class StoreFailureTest(ServiceTest):
    """The fake log refuses every change as a full disk would."""
    env = {'HORAVEX_FAKE_LOG_FAIL': '1'}

    def test_store_refusal_is_failed_and_the_service_goes_on(self):
        self.polkit.mock.AllowUnknown(True)
        for call in (self.service.iface.ClearLog, self.service.iface.ImportHistory):
            e = self.assertDBusError(FAILED, call)
            self.assertIn('disk full', str(e))
        self.assertDBusError(FAILED, self.service.iface.SetSettings, sv({'SafeMode': False}))
        self.assertTrue(self.service.running())
        self.assertEqual(len(self.service.iface.GetLog()), 1)


def load_tests(loader, tests, pattern):
    # The real daemon goes through every case; the one with the log in memory through the
    # store's refusals, which a real store cannot be made to give on demand.
    suite = unittest.TestSuite()
    if REG:
        suite.addTests(loader.loadTestsFromTestCase(ServiceTest))
    else:
        suite.addTest(StoreFailureTest('test_store_refusal_is_failed_and_the_service_goes_on'))
    return suite


if __name__ == '__main__':
    PROGRAM = sys.argv[1]
    REG = sys.argv[2] if len(sys.argv) > 2 else None
    HORAVEX = sys.argv[3] if len(sys.argv) > 3 else None
    unittest.main(argv=sys.argv[:1], verbosity=2)
