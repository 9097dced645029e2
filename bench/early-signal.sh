#!/usr/bin/env bash
# How often a logout that comes in the first milliseconds is still recorded: SIGTERM sent 1, 5,
# 10, 20 and 50 ms after the program starts (counted from its exec), ROUNDS times each (10
# unless told), each time on a fresh store under Xvfb; a round counts when the store then holds
# the session with its logout. The goal is every round. Run it on an otherwise idle machine: on
# a loaded one the scheduler may not run the new process at all within the first milliseconds,
# and no program can catch a signal before its first instruction.
# Usage: bench/early-signal.sh [BIN_DIR] [ROUNDS]
set -euo pipefail
BIN=$(cd "${1:-build/bin}" && pwd)
ROUNDS=${2:-10}
source "$(dirname "$0")/../tests/e2e/lib.sh"
e2e_setup "$BIN"
start_display

printf '%-10s %s\n' 'delay' 'recorded'
for delay in 1 5 10 20 50; do
    recorded=0
    for round in $(seq "$ROUNDS"); do
        rm -rf "$XDG_DATA_HOME/horavex"
        (cd "$WORK/cwd" && perl -MTime::HiRes=usleep -e '
            my ($delay, @command) = @ARGV;
            my $pid = fork // die;
            if (!$pid) { exec @command or exit 127 }
            usleep 20 until (readlink("/proc/$pid/exe") // "") eq $command[0];
            usleep $delay * 1000;
            kill "TERM", $pid;
            waitpid $pid, 0' "$delay" "$HORAVEX") >/dev/null 2>&1 || true
        if reg export 'HKLM\Software\Horavex\Logz' 2>/dev/null | grep -q '^"Log [0-9]*+"='; then
            recorded=$((recorded + 1))
        fi
    done
    printf '%-10s %d of %d\n' "${delay} ms" "$recorded" "$ROUNDS"
done
