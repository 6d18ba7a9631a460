#!/usr/bin/env python3
"""End-to-end tests of the way the Windows programs of a cross build are run
through wine: the build's wine-run, which every Windows test runs through,
by the hundred and side by side.

Usage: wine_run_test.py PATH_TO_VIVIVED_EXE --wine WINE [unittest options]

WINE is the build's wine-run. The wine prefix is WINEPREFIX when set;
otherwise the tests make one in a temporary directory, and stop its
wineserver and remove it at the end (runners.py). The test of the server
makes a prefix of its own.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import runners  # noqa: E402
from runners import vivived  # noqa: E402

# Wine starts slower than a native program, the first run of a prefix most.
START_TIMEOUT = 60.0

# Where wine keeps the shared user data of every Windows process: the range
# must be free when a process starts.
SHARED_USER_DATA = 0x7FFE0000


def heap_of(pid):
    """The start and end of the [heap] mapping of a process, or None."""
    with open("/proc/%d/maps" % pid) as f:
        for line in f:
            fields = line.split()
            if fields[-1] == "[heap]":
                start, end = fields[0].split("-")
                return int(start, 16), int(end, 16)
    return None


def servers_of(wineprefix):
    """The process ids of the wineservers of that wine prefix: a server works
    in a directory that wine names after the prefix's device and inode."""
    st = os.stat(wineprefix)
    name = "server-%x-%x" % (st.st_dev, st.st_ino)
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            cwd = os.readlink("/proc/%s/cwd" % entry)
            with open("/proc/%s/comm" % entry) as f:
                comm = f.read().strip()
        except OSError:
            continue
        if os.path.basename(cwd) == name and comm.startswith("wineserver"):
            found.append(int(entry))
    return found


class WineRunTest(unittest.TestCase):
    def run_waiting(self):
        """Starts a Windows program through wine-run that says "ready" and
        then waits for a line; gives the process and where its heap is once
        it is ready, and ends it."""
        proc = subprocess.Popen(
            vivived.wine + ["cmd", "/c", "echo ready& set /p line="],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
        )
        try:
            # wine-run and the loader exec each other: the process that
            # reads the line is the one started here.
            line = proc.stdout.readline()
            self.assertEqual(line.strip(), b"ready", proc.stderr.read1() if line == b"" else line)
            heap = heap_of(proc.pid)
            proc.stdin.write(b"\r\n")
            proc.stdin.close()
            proc.stdout.read()
            self.assertEqual(proc.wait(timeout=START_TIMEOUT), 0)
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
            proc.stdout.close()
            proc.stderr.close()
        self.assertIsNotNone(heap, "the process has no heap")
        return heap

    def test_every_start_has_its_heap_in_the_same_place_below_the_shared_user_data(self):
        """The loader's heap must never cover the shared user data: wine then
        ends the process at once, with status 1 and nothing written, before
        the program is loaded. Placed at random in the gigabyte above the
        loader, it did so about once in seven thousand starts."""
        heaps = [self.run_waiting() for _ in range(3)]
        self.assertEqual(len(set(start for start, _ in heaps)), 1,
                         "the heap moves from start to start: %s" % heaps)
        for start, end in heaps:
            self.assertLessEqual(end, SHARED_USER_DATA, "the heap %x-%x" % (start, end))

    def test_the_wineserver_outlives_a_run(self):
        """A run ending leaves the prefix's wineserver running, so that the
        next run does not meet a server that is leaving, nor start the
        prefix's services again."""
        wineprefix = tempfile.mkdtemp(prefix="vivived-wine-run-")
        env = dict(os.environ, WINEPREFIX=wineprefix)
        try:
            proc = subprocess.run(vivived.wine + ["cmd", "/c", "exit 0"], env=env,
                                  stdin=subprocess.DEVNULL, capture_output=True,
                                  timeout=START_TIMEOUT)
            self.assertEqual(proc.returncode, 0, proc.stderr)
            before = servers_of(wineprefix)
            self.assertEqual(len(before), 1, "the wineservers of the prefix: %s" % before)
            # The server that wine starts itself leaves about two seconds
            # after the last program of the prefix ends, and the programs
            # that making the prefix started end within seconds of it.
            time.sleep(12)
            self.assertEqual(servers_of(wineprefix), before)
            proc = subprocess.run(vivived.wine + ["cmd", "/c", "exit 0"], env=env,
                                  stdin=subprocess.DEVNULL, capture_output=True,
                                  timeout=START_TIMEOUT)
            self.assertEqual(proc.returncode, 0, proc.stderr)
            self.assertEqual(servers_of(wineprefix), before)
        finally:
            # wineserver -k acts on the prefix that WINEPREFIX names.
            runners.stop_wineserver(("env", "WINEPREFIX=" + wineprefix), wineprefix)
            shutil.rmtree(wineprefix, ignore_errors=True)


def setUpModule():
    runners.make_wine_prefix()


def tearDownModule():
    runners.remove_wine_prefix()


if __name__ == "__main__":
    runners.main(runners.WINDOWS)
