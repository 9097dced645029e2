#!/usr/bin/python3
"""Resident memory of a group of processes, each physical page counted once.

PSS splits a shared page among every process that maps it, so a process's PSS moves with
whatever else runs on the machine (other Qt programs share the same libraries). Counting the
distinct physical frames the given processes map gives a figure that depends on them alone:
what they keep in memory together. Reading frame numbers from /proc/PID/pagemap needs root
(CAP_SYS_ADMIN); without it the kernel reports every frame as 0, which this script refuses.

Usage: resident_pages.py PID...   prints the kB of the distinct resident frames.
"""
import array
import os
import sys

PAGE = os.sysconf("SC_PAGE_SIZE")
PRESENT = 1 << 63
PFN_MASK = (1 << 55) - 1


def frames(pid):
    found = set()
    with open(f"/proc/{pid}/maps") as maps, open(f"/proc/{pid}/pagemap", "rb") as pagemap:
        for line in maps:
            fields = line.split()
            if len(fields) > 5 and fields[5] == "[vsyscall]":
                continue  # outside the range pagemap answers for
            start, end = (int(part, 16) for part in fields[0].split("-"))
            pages = (end - start) // PAGE
            pagemap.seek(start // PAGE * 8)
            data = pagemap.read(pages * 8)
            entries = array.array("Q")
            entries.frombytes(data)
            found.update(entry & PFN_MASK for entry in entries if entry & PRESENT)
    return found


def main():
    pids = sys.argv[1:]
    if not pids:
        sys.exit(__doc__)
    total = set()
    for pid in pids:
        total |= frames(pid)
    if total and total <= {0}:
        sys.exit("resident_pages.py: the frame numbers are hidden: run as root")
    print(len(total) * PAGE // 1024)


main()
