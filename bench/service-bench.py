#!/usr/bin/python3
"""The machine's session log service against its goals, on a system bus of its own (the world
of tests/service/system_bus.py: dbus-daemon with the service's policy, logind and polkitd
mocks, horavexd as _horavex), its store seeded with 999 older sessions:

  start       exec of horavexd to the boot recorded (its name on the bus and GetCurrentSession
              giving a slot), ROUNDS times on a fresh store: goal <= 1 s
  stop        SIGTERM to the process gone (the logout written), ROUNDS times: goal <= 100 ms
  memory      the service's PSS (/proc/PID/smaps_rollup) while 20 callers read the log in a
              loop and logins come and go: goal <= 4 MB; every read whole
  idle        the service's CPU time (schedstat) over one idle minute: goal <= 0.01 s
  stamp       how late the minute's stamp reached the store, from the store's modification
              time against the whole minute of up-time it was due at: goal <= 1 s

Run as root on an otherwise idle machine (the figures are the service's own, but a loaded
machine delays its start and its stop).
Usage: bench/service-bench.py [BIN_DIR] [ROUNDS]
"""

import os
import signal
import statistics
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '../tests/service'))
import system_bus as harness  # noqa: E402

SESSIONS = 999
READERS = 20


def cpu_seconds(pid):
    """Time on the CPU, in nanoseconds as the scheduler counts it (/proc/PID/schedstat), not in
    the 10 ms ticks of utime and stime."""
    with open(f'/proc/{pid}/schedstat') as stat:
        return int(stat.read().split()[0]) / 1e9


def pss_kb(pid):
    with open(f'/proc/{pid}/smaps_rollup') as rollup:
        for line in rollup:
            if line.startswith('Pss:'):
                return int(line.split()[1])
    raise RuntimeError('no Pss line')


def uptime():
    with open('/proc/uptime') as up:
        return float(up.read().split()[0])


def figures(values, unit, scale=1.0):
    values = [v * scale for v in values]
    return (f'median {statistics.median(values):.1f} {unit}, min {min(values):.1f}, '
            f'max {max(values):.1f} ({len(values)} rounds)')


def bench_start_stop(rounds):
    starts, stops = [], []
    for _ in range(rounds):
        world = harness.World(seeded=SESSIONS)
        try:
            began = time.monotonic()
            world.start()
            harness.wait_for(lambda: world.current()['slot'] >= 0, 'the boot recorded')
            starts.append(time.monotonic() - began)
            began = time.monotonic()
            world.service.send_signal(signal.SIGTERM)
            world.service.wait(harness.LIMIT)
            stops.append(time.monotonic() - began)
            slot = world.boot_slot()
            if slot is None or f'Log {slot}+' not in world.stored():
                print('  a stop without its logout in the store')
        finally:
            world.close()
    print(f'start to boot recorded: {figures(starts, "ms", 1000)}   goal <= 1000 ms')
    print(f'SIGTERM to gone:        {figures(stops, "ms", 1000)}   goal <= 100 ms')


def bench_running():
    world = harness.World(seeded=SESSIONS)
    try:
        world.start()
        pid = world.pid
        reader = harness.ACCOUNTS.make()
        person = harness.ACCOUNTS.make()
        rounds = 30
        readers = [world.spawn(['runuser', '-u', reader, '--', '/usr/bin/python3', '-c',
                                harness.READER, world.address, str(rounds), harness.BOOT_ID],
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
                   for _ in range(READERS)]
        peak, changes, cpu_before = 0, 0, cpu_seconds(pid)
        began = time.monotonic()
        while any(r.poll() is None for r in readers):
            world.add_login(f'b{changes}', person)
            changes += 1
            harness.wait_for(lambda: len(world.logins()) == changes, 'the login recorded')
            peak = max(peak, pss_kb(pid))
            world.end_login(f'b{changes - 1}', 'removed')
        busy = time.monotonic() - began
        whole = 0
        for r in readers:
            out, _ = r.communicate()
            whole += '"bad": []' in out and f'"reads": {rounds}' in out
        print(f'PSS while {READERS} callers read ({READERS * rounds} reads of the whole log, '
              f'{len(world.log())} sessions; {changes} logins came and went; {busy:.1f} s): '
              f'peak {peak / 1024:.2f} MB, after {pss_kb(pid) / 1024:.2f} MB   goal <= 4 MB')
        print(f'  readers with every read whole: {whole} of {READERS}; service CPU while busy '
              f'{cpu_seconds(pid) - cpu_before:.2f} s')

        # One idle minute, from just after a stamp, watching the store for the next one.
        files = [world.store, world.store + '-wal']

        def modified():
            return max((os.stat(f).st_mtime for f in files if os.path.exists(f)), default=0)

        booted = time.time() - uptime()
        time.sleep(0.5)
        cpu_before, began, last = cpu_seconds(pid), time.monotonic(), modified()
        late = []
        while time.monotonic() - began < 60:
            time.sleep(0.02)
            now = modified()
            if now != last:
                since_boot = now - booted
                late.append(since_boot - round(since_boot / 60) * 60)
                last = now
        idle = cpu_seconds(pid) - cpu_before
        print(f'CPU over one idle minute: {idle * 1000:.2f} ms   goal <= 10 ms')
        stamps = ', '.join(f'{x * 1000:+.0f} ms' for x in late) or 'none seen'
        print(f'stamps written in that minute, against the whole minute of up-time: {stamps}   '
              f'goal <= 1000 ms late')
    finally:
        world.close()
        harness.ACCOUNTS.remove_all()


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    harness.BIN_DIR = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else 'build/bin')
    harness.SOURCE_DIR = os.path.abspath(os.path.join(here, '..'))
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 10
    if os.geteuid() != 0:
        print('run as root: the service runs as _horavex, the callers as accounts of their own')
        return 1
    harness.ensure_service_user()
    bench_start_stop(rounds)
    bench_running()
    return 0


if __name__ == '__main__':
    sys.exit(main())
