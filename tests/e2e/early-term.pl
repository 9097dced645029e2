#!/usr/bin/perl
# Starts the program and sends it SIGTERM DELAY ms after it has a handler for the signal (its
# SigCgt mask in /proc), then waits for its end. Before the handler the kernel's default action
# applies to any program, however early it sets the handler up, and on a busy machine the
# scheduler alone decides when that is: the delay counts from there.
#
# The store is looked for before the mask at each look, so a store seen while there was no
# handler yet means the store came first (the other order proves nothing: a busy machine may let
# the program run on between the two looks).
#
# Usage: early-term.pl PROGRAM STORE DELAY_MS WORKING_FOLDER LOG
# Prints "ROUTED STORE_BEFORE STATUS": ROUTED 1 when the handler came within 60 s, STORE_BEFORE 1
# when the store was there before the handler, STATUS the program's wait status.
use strict;
use warnings;
use Time::HiRes qw(usleep time);

my ($program, $store, $delay, $cwd, $log) = @ARGV;
die "usage: early-term.pl PROGRAM STORE DELAY_MS WORKING_FOLDER LOG\n" unless defined $log;
my $pid = fork() // die "fork: $!";
if ($pid == 0) {
    chdir $cwd or die "chdir $cwd: $!";
    open STDOUT, ">>", $log or die "$log: $!";
    open STDERR, ">&", \*STDOUT or die;
    exec $program or exit 127;
}
my ($routed, $store_before, $start) = (0, 0, time);
while (time - $start < 60) {
    my $seen_store = -e $store;
    if (open my $f, "<", "/proc/$pid/status") {
        local $/;
        my ($mask) = <$f> =~ /^SigCgt:\s*([0-9a-f]+)/m;
        if (defined $mask && (hex(substr($mask, -4)) & (1 << 14))) {
            $routed = 1;
            last;
        }
        $store_before = 1 if $seen_store;
    }
    usleep(50);
}
usleep($delay * 1000);
kill "TERM", $pid;
waitpid($pid, 0);
print "$routed $store_before $?\n";
