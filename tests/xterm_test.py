#!/usr/bin/env python3
"""vivived in real terminal emulators: xterm (and urxvt, st and kitty where
they are installed) under an X server of its own (Xvfb), typed into with xdotool. A
full run must write the expected file byte for byte and leave the terminal
as it was: the same `stty -a`, and the same answers to the queries a probe
sends before and after the run.

Skipped, saying so, where Xvfb, xdotool or the emulator is missing; with
every test skipped the exit status is 77.

Usage: xterm_test.py PATH_TO_VIVIVED [unittest options]
"""

import os
import re
import select
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import termios
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import runners  # noqa: E402
from runners import vivived  # noqa: E402

EXAMPLES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "examples")

# Asks what the program asks at start (the cursor shape, device attributes)
# and saves the answers: until the device attributes' answer, which every
# one of these terminals gives, has come.
PROBE = r"""
import os, re, select, sys, termios, time, tty
fd = sys.stdin.fileno()
saved = termios.tcgetattr(fd)
tty.setraw(fd)
try:
    os.write(fd, b"\x1bP$q q\x1b\\\x1b[c")
    got = b""
    deadline = time.monotonic() + 10
    while not re.search(rb"\x1b\[\?[0-9;]*c", got) and time.monotonic() < deadline:
        if select.select([fd], [], [], 0.1)[0]:
            got += os.read(fd, 1024)
finally:
    termios.tcsetattr(fd, termios.TCSANOW, saved)
with open(sys.argv[1] + ".part", "wb") as f:
    f.write(got)
os.rename(sys.argv[1] + ".part", sys.argv[1])
"""

# Runs in the terminal: the terminal's settings and answers before, the
# program, the same after. "started" says the program is about to run.
WRAPPER = """\
cd "$1"
tty > tty.name
echo "$WINDOWID" > window.id
stty -a > before.stty
python3 probe.py before.probe
touch started
(cd work && exec {vivived} mylevel.txt)
echo $? > status
stty -a > after.stty
python3 probe.py after.probe
"""


def example_lines():
    with open(os.path.join(EXAMPLES, "answers.txt"), "rb") as f:
        return f.read().decode().split("\r\n")[:-1]


def example_file():
    with open(os.path.join(EXAMPLES, "MYLEVEL.TXT"), "rb") as f:
        return f.read()


DA1_XTERM = b"\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c"
TITLE = "Courtyard of Echoes"


class Emulator:
    """One terminal emulator: how it is started, what it answers, how the
    run is typed into it and the file that typing writes."""

    def __init__(self, name, program, package, args, attributes, enter="Return", title_keys=None,
                 title_bytes=TITLE.encode(), shape_reads_back=True):
        self.name = name
        self.program = program
        self.package = package  # the Debian package that has it
        self.args = args
        self.attributes = attributes  # its device attributes' answer
        self.enter = enter  # the key that ends each line
        # The first answer as typed, ("type", text) and ("key", name) steps,
        # and as the file holds it.
        self.title_keys = title_keys or [("type", TITLE)]
        self.title_bytes = title_bytes
        # Whether the terminal answers the shape given back as it answered
        # the shape it had at start.
        self.shape_reads_back = shape_reads_back

    def expected_file(self):
        return example_file().replace(b":" + TITLE.encode() + b"\r\n",
                                      b":" + self.title_bytes + b"\r\n", 1)


EMULATORS = [
    # xterm as it is installed: TERM=xterm, VT420 attributes in 35 bytes, and
    # a cursor shape answer. allowSendEvents lets xdotool's keys in.
    Emulator("xterm", "xterm", "xterm",
             ["-geometry", "80x25", "-fn", "fixed", "-tn", "xterm",
              "-xrm", "XTerm*allowSendEvents: true"], DA1_XTERM),
    # urxvt: attributes of another form, no shape answer, every line ended
    # by the keypad's Enter (ESC O M in the keypad's application mode), and
    # a character that is not ASCII typed in UTF-8 (code page 437's 0x82).
    Emulator("urxvt", "urxvt", "rxvt-unicode", ["-geometry", "80x25", "-fn", "fixed"], b"\x1b[?1;2c",
             enter="KP_Enter", title_keys=[("type", "Courtyard of échoes")],
             title_bytes=b"Courtyard of \x82choes"),
    # st: attributes of one parameter, and its own forms of Home and Ins
    # (ESC [ 1 ~, ESC [ 2 ~) to put the start of the first answer in front.
    Emulator("st", "st", "stterm", ["-g", "80x25"], b"\x1b[?6c",
             title_keys=[("type", "of Echoes"), ("key", "Home"), ("key", "Insert"),
                         ("type", "Courtyard ")]),
    # kitty (drawn with OpenGL, which Mesa gives Xvfb): a cursor shape
    # answer of its own, attributes with an empty last parameter, and a word
    # put in with Ctrl+Left and Ins. kitty 0.26 answers 1 for the shape it
    # starts with but 0 once ESC [ 1 q has set it, so its shape answer after
    # the run is not compared.
    Emulator("kitty", "kitty", "kitty",
             ["--config", "NONE", "-o", "initial_window_width=80c",
              "-o", "initial_window_height=25c"], b"\x1bP1$r1 q\x1b\\\x1b[?62;c",
             title_keys=[("type", "Courtyard Echoes"), ("key", "ctrl+Left"), ("key", "Insert"),
                         ("type", "of ")], shape_reads_back=False),
]


class EmulatorCase(unittest.TestCase):
    def setUp(self):
        for tool, package in (("Xvfb", "xvfb"), ("xdotool", "xdotool")):
            if not shutil.which(tool):
                self.skipTest("%s is not installed (Debian package %s)" % (tool, package))
        self.dir = tempfile.mkdtemp(prefix="vivived-x-")
        os.mkdir(os.path.join(self.dir, "work"))
        self.procs = []
        self.display = self.start_x_server()

    def tearDown(self):
        for proc in reversed(self.procs):
            if proc.poll() is None:
                proc.send_signal(signal.SIGTERM)
                try:
                    proc.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    proc.kill()
                    proc.wait()
        shutil.rmtree(self.dir, ignore_errors=True)

    def start_x_server(self):
        """Starts Xvfb on a display number it chooses; returns ":N"."""
        r, w = os.pipe()
        try:
            proc = subprocess.Popen(
                ["Xvfb", "-displayfd", str(w), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                pass_fds=(w,), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                stderr=subprocess.DEVNULL, start_new_session=True)
            self.procs.append(proc)
            os.close(w)
            w = -1
            got = b""
            deadline = time.monotonic() + 30
            while not got.endswith(b"\n") and time.monotonic() < deadline:
                if select.select([r], [], [], 0.1)[0]:
                    chunk = os.read(r, 16)
                    if not chunk:
                        break
                    got += chunk
            self.assertTrue(got.strip().isdigit(), "Xvfb gave no display number: %r" % got)
            return ":" + got.decode().strip()
        finally:
            os.close(r)
            if w >= 0:
                os.close(w)

    def path(self, name):
        return os.path.join(self.dir, name)

    def wait_for(self, condition, what, timeout=30):
        deadline = time.monotonic() + timeout
        while not condition():
            if time.monotonic() > deadline:
                self.fail(what)
            for proc in self.procs:
                self.assertIsNone(proc.poll(), "%s: %s ended early" % (what, proc.args[0]))
            time.sleep(0.05)

    def read(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()

    def xdotool(self, *args):
        # Without a window manager xdotool warns about the input focus: its
        # error output is kept for a failure only.
        done = subprocess.run(["xdotool"] + list(args), timeout=60, capture_output=True,
                              env=dict(os.environ, DISPLAY=self.display))
        self.assertEqual(done.returncode, 0, done.stderr)

    def keyboard_raw(self, tty):
        """True once the program has the terminal in raw mode."""
        fd = os.open(tty, os.O_RDONLY | os.O_NOCTTY | os.O_NONBLOCK)
        try:
            return not termios.tcgetattr(fd)[3] & termios.ICANON
        finally:
            os.close(fd)

    def run_in(self, emulator):
        """Types a full run in the emulator; returns once the wrapper is done."""
        with open(self.path("probe.py"), "w") as f:
            f.write(PROBE)
        with open(self.path("wrapper.sh"), "w") as f:
            f.write(WRAPPER.format(vivived=shlex.quote(vivived.path)))
        env = dict(os.environ, DISPLAY=self.display, LC_ALL="C.UTF-8")
        env.pop("TERM", None)
        with open(self.path("emulator.log"), "wb") as log:
            proc = subprocess.Popen(
                [emulator.program] + emulator.args + ["-e", "sh", self.path("wrapper.sh"), self.dir],
                env=env, stdin=subprocess.DEVNULL, stdout=log, stderr=log, start_new_session=True)
        self.procs.append(proc)
        what = "%s: " % emulator.name
        deadline = time.monotonic() + 30
        while not os.path.exists(self.path("started")):
            # An emulator that cannot run here at all (kitty without OpenGL)
            # ends before it runs anything.
            if proc.poll() is not None and not os.path.exists(self.path("tty.name")):
                self.skipTest("%s does not run here: %r" % (emulator.program, self.read("emulator.log")[-300:]))
            self.assertLess(time.monotonic(), deadline, what + "the program never started")
            time.sleep(0.05)
        tty = self.read("tty.name").decode().strip()
        window = self.read("window.id").decode().strip()
        self.assertTrue(window.isdigit(), what + "no WINDOWID: %r" % window)
        self.wait_for(lambda: os.path.exists(self.path("status")) or self.keyboard_raw(tty),
                      what + "the program never took the terminal")
        for step, arg in emulator.title_keys:
            self.xdotool(step, "--window", window, *(["--delay", "5"] if step == "type" else []), arg)
        self.xdotool("key", "--window", window, emulator.enter)
        for line in example_lines()[1:]:
            if line:
                self.xdotool("type", "--window", window, "--delay", "5", line)
            self.xdotool("key", "--window", window, emulator.enter)
        self.wait_for(lambda: os.path.exists(self.path("after.probe")),
                      what + "the run did not end", timeout=60)

    def check_run(self, emulator):
        what = "%s: " % emulator.name
        self.run_in(emulator)
        self.assertEqual(self.read("status"), b"0\n", what + "exit status")
        with open(os.path.join(self.dir, "work", "MYLEVEL.TXT"), "rb") as f:
            self.assertEqual(f.read(), emulator.expected_file(), what + "the file")
        self.assertEqual(self.read("after.stty"), self.read("before.stty"), what + "stty -a")
        before = self.read("before.probe")
        self.assertIn(emulator.attributes, before, what + "the terminal's answers")
        after = self.read("after.probe")
        if not emulator.shape_reads_back:
            before, after = (re.sub(rb"\x1bP1\$r[0-9]* q\x1b\\", b"", b) for b in (before, after))
        self.assertEqual(after, before, what + "the answers after the run")


class EmulatorTest(EmulatorCase):
    def check(self, name):
        emulator = next(e for e in EMULATORS if e.name == name)
        if not shutil.which(emulator.program):
            self.skipTest("%s is not installed (Debian package %s)" % (emulator.program, emulator.package))
        self.check_run(emulator)

    def test_xterm(self):
        self.check("xterm")

    def test_urxvt_with_the_keypad_enter_and_a_character_typed_in_utf8(self):
        self.check("urxvt")

    def test_st_with_its_home_and_ins_keys(self):
        self.check("st")

    def test_kitty_with_ctrl_left_and_its_own_answers(self):
        self.check("kitty")


if __name__ == "__main__":
    runners.main()
