#!/usr/bin/env python3
"""End-to-end tests of vivived.exe in a Windows pseudo console under wine, as
Windows Terminal hosts a console program, beside the Linux program in tmux at
the same size after the same earlier output.

Usage: wine_pseudo_console_test.py PATH_TO_VIVIVED_EXE --host PCON_HOST_EXE
           --linux PATH_TO_VIVIVED --wine WINE [unittest options]

The host (tests/support/pcon_host.cc) runs in a tmux pane of its own, so that
its standard handles are a console and the programs it starts take the
pseudo console's. In the pseudo console its --shell mode stands for the
shell: it notes the console's modes, prints 40 lines, runs vivived.exe, and
notes the modes again. What the console sends is replayed through pyte (a VT
emulator) and the screen and cursor compared with those of the Linux program
in a tmux pane of the same size after the same 40 lines. tmux is the
reference, not the Linux program's bytes replayed through pyte: the Linux
program asks its terminal where the cursor is and what it is, and a real
terminal answers as a user's does.

What wine cannot show here, and these tests therefore do not claim:
- Ctrl+C typed: wine's pseudo console ends its input at the byte 3 instead of
  making a key event of it; the break is the CTRL_C_EVENT that a console
  sends for it, raised from a process in the console;
- a resize by the terminal: wine's ResizePseudoConsole is not implemented
  (E_NOTIMPL); where it is not, the resize test makes the console's buffer
  and window the new size by the console's own calls from a process in the
  console, which is what the console does for ResizePseudoConsole, and says
  so in the name of each step.

WINE is the command that runs a Windows program (such as wine). The wine
prefix is WINEPREFIX when set; otherwise the tests make one in a temporary
directory, and stop its wineserver and remove it at the end.
"""

import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

try:
    import pyte
except ImportError:  # Debian's python3-pyte, when python3 is another one
    sys.path.append("/usr/lib/python3/dist-packages")
    try:
        import pyte
    except ImportError:
        pyte = None

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import runners  # noqa: E402
from conhost import Conhost, resize_kept_at_top  # noqa: E402
from oracle import BUILD_QUESTION, CONFIRMATION, DISTRIBUTION_QUESTION, KEY_PROMPT, LABELS, text  # noqa: E402
from runners import make_wine_prefix, remove_wine_prefix, vivived  # noqa: E402

HOST = None  # set from the command line
EXAMPLES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "examples")
EARLIER_LINES = 40
# Wine starts slowly, a pseudo console in a prefix just made most (conhost,
# then the programs in it); the CI machine may have two cores.
START_TIMEOUT = 180.0
TIMEOUT = 60.0
NO_PSEUDO_CONSOLE = 3  # the host's status where the system has none
E_NOTIMPL = "0x80004001"
# The modes the host's shell sets before it starts the program, each unlike
# wine's default (in=0x1f7 out=0x3 cursor=25,1 attributes=0x7), as
# tests/support/pcon_host.cc --modes notes them: the program must give back
# these, not the defaults.
SHELL_MODES = "in=0x187 out=0x13 cursor=60,1 attributes=0x1e "
SHELL_MODES_HIDDEN = "in=0x187 out=0x13 cursor=60,0 attributes=0x1e "
# What a terminal sends for the keys, by their tmux names.
KEY_BYTES = {"Left": "\x1b[D", "Right": "\x1b[C", "Home": "\x1b[H", "End": "\x1b[F",
             "BSpace": "\x7f", "IC": "\x1b[2~", "DC": "\x1b[3~"}
VT_RECORD = None  # the recording build, vivived_vt_record.exe; set from the command line

def setUpModule():
    make_wine_prefix()


def tearDownModule():
    remove_wine_prefix()


def example_answers():
    """The example run's lines: 20 answers, then the three replies."""
    with open(os.path.join(EXAMPLES, "answers.txt"), "rb") as f:
        return f.read().decode("latin-1").split("\r\n")[:23]


def wait_for(condition, what, timeout, describe=lambda: ""):
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError("timed out waiting for %s\n%s" % (what, describe()))
        time.sleep(0.05)


class TmuxWindow:
    """A shell command in a tmux window of its own server."""

    def __init__(self, workdir, command, cols, rows, env):
        self.socket = "vivived-pcon-%d-%d" % (os.getpid(), time.monotonic_ns())
        environment = ["env"] + ["%s=%s" % kv for kv in env.items()]
        self.tmux("-f", "/dev/null", "new-session", "-d", "-x", str(cols), "-y", str(rows),
                  "-c", workdir, "--", *environment, "sh", "-c", command)
        self.tmux("set-option", "-g", "status", "off")

    def tmux(self, *args):
        return subprocess.run(["tmux", "-L", self.socket] + list(args), check=True,
                              capture_output=True, text=True).stdout

    def close(self):
        subprocess.run(["tmux", "-L", self.socket, "kill-server"], capture_output=True)


class LinuxSide:
    """The Linux program in a tmux pane of the size, after the earlier lines."""

    name = "Linux in tmux"

    def __init__(self, workdir, cols, rows, file_name):
        self.dir = workdir
        command = ('i=1; while [ $i -le %d ]; do echo "line $i"; i=$((i+1)); done; %s %s; '
                   'echo $? > status; exec sleep 600'
                   % (EARLIER_LINES, shlex.quote(vivived.linux), shlex.quote(file_name)))
        self.window = TmuxWindow(workdir, command, cols, rows, {})

    def screen(self):
        t = self.window.tmux
        rows = int(t("display-message", "-p", "-t", "0", "#{pane_height}"))
        lines = [line.rstrip() for line in t("capture-pane", "-p", "-t", "0").split("\n")[:rows]]
        x, y = t("display-message", "-p", "-t", "0", "#{cursor_x} #{cursor_y}").split()
        return lines + [""] * (rows - len(lines)), (int(x), int(y))

    def type(self, literal):
        self.window.tmux("send-keys", "-t", "0", "-l", literal)

    def enter(self):
        self.window.tmux("send-keys", "-t", "0", "Enter")

    def keys(self, *names):
        self.window.tmux("send-keys", "-t", "0", *names)

    def ctrl_c(self):
        self.window.tmux("send-keys", "-t", "0", "C-c")

    def resize(self, cols, rows):
        self.window.tmux("resize-window", "-t", "0", "-x", str(cols), "-y", str(rows))

    def status(self):
        path = os.path.join(self.dir, "status")
        if not os.path.exists(path) or os.path.getsize(path) == 0:
            return None
        with open(path) as f:
            return int(f.read())

    def close(self):
        self.window.close()


class PseudoConsoleSide:
    """vivived.exe in a pseudo console of the size, after the earlier lines,
    its output replayed through pyte."""

    name = "pseudo console"

    def __init__(self, workdir, cols, rows, file_name, program=None, shell=None, env=None):
        """`program` is the Windows program (vivived.exe by default); `shell`
        the host's shell mode and its arguments, ahead of the program's
        command line (--shell with the earlier lines by default)."""
        self.dir = workdir
        program = program or vivived.path
        for exe in (program, HOST):
            shutil.copy(exe, workdir)
        host = os.path.basename(HOST)
        shell = shell or "--shell %d modes.txt" % EARLIER_LINES
        shell = '%s %s "%s %s"' % (host, shell, os.path.basename(program), file_name)
        command = "%s %s %d %d out ctl log %s; echo $? > host-status; exec sleep 600" % (
            shlex.quote(vivived.wine[0]), host, cols, rows, shlex.quote(shell))
        self.pyte_screen = pyte.Screen(cols, rows)
        self.stream = pyte.ByteStream(self.pyte_screen)
        self.offset = 0
        self.resize_refused = None  # what ResizePseudoConsole said, where it failed
        environment = {"WINEPREFIX": os.environ["WINEPREFIX"],
                       "WINEDEBUG": os.environ["WINEDEBUG"]}
        environment.update(env or {})
        self.window = TmuxWindow(workdir, command, 200, 60, environment)

    def path(self, name):
        return os.path.join(self.dir, name)

    def log(self):
        try:
            with open(self.path("log")) as f:
                return f.read().splitlines()
        except FileNotFoundError:
            return []

    def screen(self):
        """What the console has sent so far, as the emulator shows it."""
        try:
            with open(self.path("out"), "rb") as f:
                f.seek(self.offset)
                data = f.read()
        except FileNotFoundError:
            data = b""
        self.offset += len(data)
        self.stream.feed(data)
        lines = [line.rstrip() for line in self.pyte_screen.display]
        return lines, (self.pyte_screen.cursor.x, self.pyte_screen.cursor.y)

    def control(self, line):
        with open(self.path("ctl"), "a") as f:
            f.write(line + "\n")

    def type(self, literal):
        self.control("keys " + literal.encode("latin-1").hex())

    def enter(self):
        self.control("keys 0d")

    def keys(self, *names):
        """Keys by their tmux names, as a terminal sends them."""
        self.control("keys " + "".join(KEY_BYTES[name] for name in names).encode("latin-1").hex())

    def ctrl_c(self):
        self.control("ctrl-c")
        wait_for(lambda: "done ctrl-c" in self.log(), "the host's ctrl-c", TIMEOUT, self.describe)

    def in_console(self, command):
        """A command that the host runs again in the console ("set-window
        COLS ROWS", "scroll-window ROWS", "dump FILE"), once it is done."""
        self.control(command)
        wait_for(lambda: "done " + command in self.log(), command, TIMEOUT, self.describe)
        if command + " failed" in " ".join(self.log()):
            raise AssertionError(command + " failed\n" + self.describe())

    def change_window(self, command):
        """The console's window changed alone, its buffer kept: "set-window
        COLS ROWS" or "scroll-window ROWS"."""
        self.in_console(command)

    def resize(self, cols, rows):
        """Resizes the pseudo console as a terminal does, by
        ResizePseudoConsole, where that is there; else makes the console's
        buffer and window that size by the console's own calls from a process
        in the console, as the console does for ResizePseudoConsole. Says
        which. The emulator takes the new size first, as a terminal does
        before it tells the pseudo console."""
        self.resize_emulator(cols, rows)
        if self.resize_refused is None:
            self.control("resize %d %d" % (cols, rows))
            done = wait_for(lambda: [x for x in self.log() if x.startswith("resize")],
                            "the resize", TIMEOUT, self.describe)
            if done[-1] != "resized %d %d" % (cols, rows):
                if E_NOTIMPL not in done[-1]:
                    raise AssertionError("ResizePseudoConsole: " + done[-1])
                self.resize_refused = done[-1]
        if self.resize_refused is None:
            how = "ResizePseudoConsole"
        else:
            self.in_console("set-size %d %d" % (cols, rows))
            how = ("the console's own calls (wine's ResizePseudoConsole: %s)"
                   % self.resize_refused)
        return how

    def resize_emulator(self, cols, rows):
        """The emulator's window resized as the console expects of a
        terminal: what it shows stays at the top left (pyte itself drops rows
        from the top when the window gets shorter)."""
        self.screen()
        self.resize_to(cols, rows)

    def resize_to(self, cols, rows):
        resize_kept_at_top(self.pyte_screen, cols, rows)

    def modes_now(self, name):
        self.control("modes " + name)
        wait_for(lambda: "done modes " + name in self.log(), "the modes", TIMEOUT, self.describe)
        with open(self.path(name)) as f:
            return f.read().splitlines()

    def modes(self):
        with open(self.path("modes.txt")) as f:
            return f.read().splitlines()

    def status(self):
        ended = [x for x in self.log() if x.startswith("exit ")]
        return int(ended[0].split()[1]) if ended else None

    def describe(self):
        lines, cursor = self.screen()
        try:
            with open(self.path("shell-errors")) as f:
                errors = "\nthe shell's failures: " + f.read()
        except FileNotFoundError:
            errors = ""
        return "host log: %s%s\nscreen (cursor %s):\n%s" % (self.log(), errors, cursor,
                                                          "\n".join(lines))

    def close(self):
        self.window.close()


@unittest.skipUnless(shutil.which("tmux"), "tmux is missing")
@unittest.skipIf(pyte is None, "pyte is missing: install python3-pyte")
class PseudoConsoleCase(unittest.TestCase):
    side_class = PseudoConsoleSide  # the Windows side

    def setUp(self):
        self.sides = []

    def tearDown(self):
        for side in self.sides:
            side.close()
        for side in self.sides:
            # Processes that wine failed to start and the host started again
            # are told, so that how often wine fails that way stays seen.
            if isinstance(side, PseudoConsoleSide):
                for line in side.log():
                    if line.startswith("start again"):
                        sys.stderr.write("%s: the host's %s\n" % (self.id(), line))
            shutil.rmtree(side.dir, ignore_errors=True)

    def start(self, cols, rows, windows_name, linux_name):
        """Both programs, each in a directory of its own with an empty
        directory "sub", at their first question."""
        dirs = [tempfile.mkdtemp(prefix="vivived-pcon-"),
                tempfile.mkdtemp(prefix="vivived-pcon-linux-")]
        for d in dirs:
            os.mkdir(os.path.join(d, "sub"))
        pcon = self.side_class(dirs[0], cols, rows, windows_name)
        linux = LinuxSide(dirs[1], cols, rows, linux_name)
        self.sides += [pcon, linux]

        def started():
            status = pcon.status()
            if status == NO_PSEUDO_CONSOLE:
                self.skipTest("wine has no CreatePseudoConsole: %s" % pcon.log())
            self.assertIsNone(status, "the pseudo console ended early\n" + pcon.describe())
            return self.at_prompt(pcon, text(LABELS[0]))

        wait_for(started, "the first question in the pseudo console", START_TIMEOUT,
                 pcon.describe)
        self.wait_prompt(linux, text(LABELS[0]))
        return pcon, linux

    def at_prompt(self, side, prompt, on_row_above=False):
        """Whether the cursor stands after `prompt` (or at the start of the
        row below it, for the permission questions' empty prompt), as far as
        the window shows it."""
        lines, (x, y) = side.screen()
        if not 0 <= y < len(lines):
            return False  # the cursor out of the window's view
        if on_row_above:
            return (x == 0 and y > 0 and lines[y - 1] != "" and prompt.startswith(lines[y - 1])
                    and lines[y] == "")
        return x == len(prompt) and lines[y] == prompt

    def cursor_line(self, side):
        lines, (_, y) = side.screen()
        return lines[y]

    def wait_prompt(self, side, prompt, on_row_above=False):
        wait_for(lambda: self.at_prompt(side, prompt, on_row_above),
                 "%r in the %s" % (prompt, side.name), TIMEOUT, lambda: self.describe(side))

    def describe(self, side):
        if isinstance(side, PseudoConsoleSide):
            return side.describe()
        lines, cursor = side.screen()
        return "screen (cursor %s):\n%s" % (cursor, "\n".join(lines))

    def answer(self, sides, lines, first=0):
        """Types answers into both sides, each once its prompt shows: the
        questions from index `first` on, then the three replies."""
        prompts = [(text(label), False) for label in LABELS[first:]]
        prompts += [(text(q), True) for q in (BUILD_QUESTION, DISTRIBUTION_QUESTION, CONFIRMATION)]
        for (prompt, above), line in zip(prompts, lines):
            for side in sides:
                self.wait_prompt(side, prompt, above)
            self.at_each_prompt(sides, prompt)
            for side in sides:
                if line:
                    side.type(line)
                side.enter()

    def at_each_prompt(self, sides, prompt):
        """What is checked at every prompt, once both sides show it."""

    def remove_sub_and_confirm(self, sides):
        """At the confirmation, the directory "sub" removed, then "y"."""
        for side in sides:
            self.wait_prompt(side, text(CONFIRMATION), True)
            os.rmdir(os.path.join(side.dir, "sub"))
            side.type("y")
            side.enter()

    def end_at_key_prompt(self, sides):
        """Presses a key at the key prompt until each side has ended: keys
        pressed during the prompt's brief pause are discarded by design."""
        for side in sides:
            wait_for(lambda: KEY_PROMPT in side.screen()[0], "the key prompt in the %s" % side.name,
                     TIMEOUT, lambda: self.describe(side))

        def ended(side):
            if side.status() is None:
                side.type("x")
                time.sleep(0.3)
            return side.status() is not None

        for side in sides:
            wait_for(lambda: ended(side), "the end in the %s" % side.name, TIMEOUT,
                     lambda: self.describe(side))

    def assert_same_screen(self, what, pcon, linux):
        """The final screen and cursor of the pseudo console, once it has
        sent all, are those of the Linux program."""
        expected = linux.screen()
        got = pcon.screen()
        self.assertEqual(
            got, expected,
            "%s: the pseudo console's screen (cursor %s):\n%s\nthe Linux program's (cursor %s):\n%s"
            % (what, got[1], "\n".join(got[0]), expected[1], "\n".join(expected[0])))

    def assert_modes_kept(self, what, pcon, expected=SHELL_MODES):
        """The modes after the run are those the shell set before it, which
        are not wine's defaults."""
        before, after = wait_for(lambda: len(pcon.modes()) == 2 and pcon.modes(),
                                 "the modes after the run", TIMEOUT, pcon.describe)
        self.assertTrue(before.startswith(expected),
                        "%s: the shell's modes before the run: %s" % (what, before))
        self.assertEqual(after, before, "%s: the console's modes after the run" % what)


class EndingTest(PseudoConsoleCase):
    # Each row: name, window size, the file name on Windows and on Linux,
    # what is done once the first question shows, the exit status, and the
    # file then written (None: none is).
    FULL_RUN = "full run"
    BREAK = "break"
    FATAL = "fatal error"
    ROWS = [
        ("full run at 120x30", 120, 30, "mylevel.txt", "mylevel.txt", FULL_RUN, 0, "MYLEVEL.TXT"),
        ("full run at 80x25", 80, 25, "mylevel.txt", "mylevel.txt", FULL_RUN, 0, "MYLEVEL.TXT"),
        ("full run at 60x20", 60, 20, "mylevel.txt", "mylevel.txt", FULL_RUN, 0, "MYLEVEL.TXT"),
        ("break at 100x40", 100, 40, "mylevel.txt", "mylevel.txt", BREAK, 0, None),
        # The directory "sub" goes while the questions are answered.
        ("fatal error at 80x25", 80, 25, "sub\\mylevel.txt", "sub/mylevel.txt", FATAL, 255,
         None),
    ]

    def test_endings_match_the_linux_program(self):
        for name, cols, rows, windows_name, linux_name, action, status, written in self.ROWS:
            with self.subTest(name):
                self.sides = []
                try:
                    self.run_row(name, cols, rows, windows_name, linux_name, action, status,
                                 written)
                finally:
                    self.tearDown()

    def run_row(self, name, cols, rows, windows_name, linux_name, action, status, written):
        pcon, linux = self.start(cols, rows, windows_name, linux_name)
        sides = (pcon, linux)
        if action == self.BREAK:
            for side in sides:
                side.type("Dana")
            for side in sides:
                wait_for(lambda: side.screen()[0][1].endswith("Dana"), "the typing", TIMEOUT,
                         lambda: self.describe(side))
                side.ctrl_c()
            self.end_at_key_prompt(sides)
        elif action == self.FATAL:
            self.answer(sides, [""] * 20 + ["y", "y"])
            self.remove_sub_and_confirm(sides)
            self.end_at_key_prompt(sides)
        else:
            lines = example_answers()
            self.answer(sides, lines[:10])
            # Midway, what the console's size is to the program inside.
            during = pcon.modes_now("during.txt")
            self.answer(sides, lines[10:], first=10)
        for side in sides:
            wait_for(lambda: side.status() is not None, "the end in the %s" % side.name, TIMEOUT,
                     lambda: self.describe(side))
        self.assertEqual(pcon.status(), status, "%s: the exit status" % name)
        self.assertEqual(linux.status(), status, "%s: the Linux program's exit status" % name)
        self.assert_same_screen(name, pcon, linux)
        if action == self.FULL_RUN:
            self.assertIn("buffer=%dx%d window=%dx%d" % (cols, rows, cols, rows), during[0],
                          "%s: the console's size during the run" % name)
        self.assert_modes_kept(name, pcon)
        files = sorted(f for f in os.listdir(pcon.dir) if f.endswith((".TXT", ".txt")))
        if written is None:
            self.assertEqual(files, ["modes.txt"], "%s: no file written" % name)
        else:
            self.assertEqual(files, [written, "during.txt", "modes.txt"],
                             "%s: the files in the directory" % name)
            with open(pcon.path(written), "rb") as f, \
                    open(os.path.join(EXAMPLES, "MYLEVEL.TXT"), "rb") as g:
                self.assertEqual(f.read(), g.read(), "%s: the file written" % name)


class ResizeTest(PseudoConsoleCase):
    def test_a_resize_midway_repaints_as_on_linux(self):
        pcon, linux = self.start(80, 25, "mylevel.txt", "mylevel.txt")
        sides = (pcon, linux)
        lines = example_answers()
        self.answer(sides, lines[:6])
        # Past column 60: the 60 by 20 window shows another part of the row.
        typed = "an answer that runs on past the sixtieth column"
        pcon.type(typed)
        linux.type(typed)
        for side in sides:
            wait_for(lambda: self.cursor_line(side).endswith(typed), "the typing", TIMEOUT,
                     lambda: self.describe(side))
        for cols, rows in ((100, 30), (60, 20), (80, 25)):
            how = pcon.resize(cols, rows)
            linux.resize(cols, rows)
            with self.subTest("%dx%d by %s" % (cols, rows, how)):
                wait_for(lambda: pcon.screen() == linux.screen(),
                         "the repaint at %dx%d" % (cols, rows), TIMEOUT,
                         lambda: self.describe(pcon) + "\nLinux: " + self.describe(linux))
        pcon.enter()
        linux.enter()
        self.answer(sides, lines[7:], first=7)
        for side in sides:
            wait_for(lambda: side.status() is not None, "the end in the %s" % side.name, TIMEOUT,
                     lambda: self.describe(side))
        self.assert_same_screen("after resizes", pcon, linux)
        self.assert_modes_kept("after resizes", pcon)


class ModesTest(PseudoConsoleCase):
    """Every ending gives back the modes the shell set, a hidden cursor among
    them. Wine's pseudo console sends no cursor position while the cursor is
    hidden, so the screens of these runs are not compared (the other
    classes compare them with a visible cursor of a size not the default)."""

    # Each row: name, the file name, what is done, the exit status.
    ROWS = [
        ("full run", "mylevel.txt", "full run", 0),
        ("cancelled", "mylevel.txt", "cancelled", 0),
        ("break", "mylevel.txt", "break", 0),
        ("fatal error", "sub\\mylevel.txt", "fatal error", 255),
    ]

    class Side(PseudoConsoleSide):
        def __init__(self, workdir, cols, rows, file_name):
            super().__init__(workdir, cols, rows, file_name,
                             shell="--shell-hidden-cursor %d modes.txt" % EARLIER_LINES)

    def test_each_ending_gives_back_the_modes_found(self):
        for name, file_name, action, status in self.ROWS:
            with self.subTest(name):
                self.sides = []
                try:
                    workdir = tempfile.mkdtemp(prefix="vivived-pcon-")
                    os.mkdir(os.path.join(workdir, "sub"))
                    pcon = self.Side(workdir, 80, 25, file_name)
                    self.sides.append(pcon)
                    wait_for(lambda: self.at_prompt(pcon, text(LABELS[0])), "the first question",
                             START_TIMEOUT, pcon.describe)
                    if action == "break":
                        pcon.ctrl_c()
                        self.end_at_key_prompt([pcon])
                    elif action == "fatal error":
                        self.answer([pcon], [""] * 20 + ["y", "y"])
                        self.remove_sub_and_confirm([pcon])
                        self.end_at_key_prompt([pcon])
                    elif action == "cancelled":
                        self.answer([pcon], [""] * 20 + ["y", "y", "n"])
                    else:
                        self.answer([pcon], example_answers())
                    wait_for(lambda: pcon.status() is not None, "the end", TIMEOUT, pcon.describe)
                    self.assertEqual(pcon.status(), status, "%s: the exit status" % name)
                    self.assert_modes_kept(name, pcon, SHELL_MODES_HIDDEN)
                finally:
                    self.tearDown()


class ProbeCornerTest(PseudoConsoleCase):
    """The probe of escape sequences, with the cursor three columns from the
    right of the buffer's last row, moves nothing in the buffer: the rows
    above the window, which the program never draws on, are as they were
    after a run ended by a break."""

    # Each row: the window's size and the buffer's rows.
    ROWS = [(80, 25, 50), (80, 2, 4), (80, 1, 2)]

    class Side(PseudoConsoleSide):
        def __init__(self, workdir, cols, rows, file_name, buffer_rows):
            super().__init__(workdir, cols, rows, file_name,
                             shell="--corner-shell %d %d dump" % (buffer_rows, rows))

        def dumps(self):
            try:
                with open(self.path("dump")) as f:
                    return [d.split("\n") for d in f.read().split("end\n")[:-1]]
            except FileNotFoundError:
                return []

    def test_the_probe_at_the_corner_moves_nothing(self):
        for cols, rows, buffer_rows in self.ROWS:
            name = "window %dx%d in a buffer of %d rows" % (cols, rows, buffer_rows)
            with self.subTest(name):
                self.sides = []
                try:
                    pcon = self.Side(tempfile.mkdtemp(prefix="vivived-pcon-"), cols, rows,
                                     "mylevel.txt", buffer_rows)
                    self.sides.append(pcon)
                    wait_for(lambda: pcon.dumps(), "the buffer before the run", START_TIMEOUT,
                             pcon.describe)
                    wait_for(lambda: text(LABELS[0]) in pcon.screen()[0], "the first question",
                             START_TIMEOUT, pcon.describe)
                    pcon.ctrl_c()
                    self.end_at_key_prompt([pcon])
                    wait_for(lambda: pcon.status() is not None, "the end", TIMEOUT, pcon.describe)
                    self.assertEqual(pcon.status(), 0, "%s: the exit status" % name)
                    before, after = wait_for(lambda: len(pcon.dumps()) == 2 and pcon.dumps(),
                                             "the buffer after the run", TIMEOUT, pcon.describe)
                    above = buffer_rows - rows
                    self.assertEqual(len(before), buffer_rows + 1, name)
                    self.assertIn("line", before[above - 1], "%s: the buffer filled" % name)
                    self.assertEqual(after[:above], before[:above],
                                     "%s: the rows above the window after the run; the buffer "
                                     "before:\n%s\nafter:\n%s\n%s"
                                     % (name, "\n".join(before), "\n".join(after),
                                        pcon.describe()))
                finally:
                    self.tearDown()


class RecordedSide(PseudoConsoleSide):
    """The recording build (vivived_vt_record.exe) in the pseudo console: it
    draws through escape sequences whatever its probe finds, as on conhost
    and Windows Terminal, and writes down what it hands WriteConsoleW with
    the window each write was drawn for. The recording, not wine's output,
    is replayed through pyte after the earlier lines, each write at its
    window's size: wine stores the sequences as text and wraps that at its
    own width, so what it sends on is no terminal's screen."""

    name = "escape sequences recorded in the pseudo console"
    RECORD = "vt-record"

    def __init__(self, workdir, cols, rows, file_name, shell=None):
        super().__init__(workdir, cols, rows, file_name, program=VT_RECORD, shell=shell,
                         env={"VIVIVED_VT_RECORD": self.RECORD})
        self.stream = pyte.Stream(self.pyte_screen)
        # The same writes replayed in a model of the console host.
        self.conhost = Conhost(cols, rows)
        earlier = "".join("line %d\r\n" % i for i in range(1, EARLIER_LINES + 1))
        self.stream.feed(earlier)
        self.conhost.feed(earlier)
        self.unread = b""
        self.writes = 0

    def screen(self):
        """The recording so far, replayed: each write "write COLS ROWS N",
        a line feed, N UTF-16 code units and a line feed."""
        try:
            with open(self.path(self.RECORD), "rb") as f:
                f.seek(self.offset)
                data = f.read()
        except FileNotFoundError:
            data = b""
        self.offset += len(data)
        self.unread += data
        while True:
            head, found, rest = self.unread.partition(b"\n")
            if not found:
                break
            word, cols, rows, count = head.split()
            if word != b"write":
                raise AssertionError("not a recorded write: %r" % head)
            size = 2 * int(count)
            if len(rest) < size + 1:
                break
            self.unread = rest[size + 1:]
            cols, rows = int(cols), int(rows)
            if (cols, rows) != (self.pyte_screen.columns, self.pyte_screen.lines):
                self.resize_to(cols, rows)
            self.conhost.resize(cols, rows)
            text = rest[:size].decode("utf-16-le")
            self.stream.feed(text)
            self.conhost.feed(text)
            self.writes += 1
        lines = [line.rstrip() for line in self.pyte_screen.display]
        return lines, (self.pyte_screen.cursor.x, self.pyte_screen.cursor.y)

    def conhost_screen(self):
        """The recording so far, as the model of the console host shows it."""
        self.screen()
        return self.conhost.display()

    def resize_emulator(self, cols, rows):
        """The emulator takes each write's own size as it is replayed; the
        model of the console host takes the console's new size now, as the
        console does."""
        self.screen()
        self.conhost.resize(cols, rows)

    def change_window(self, command):
        """The window changed alone: the model of the console host takes its
        new size at once, and nothing tells the program (the console raises
        no event for it)."""
        self.screen()
        super().change_window(command)
        if command.startswith("set-window "):
            self.conhost.resize(*map(int, command.split()[1:]))

    def describe(self):
        return "%d writes replayed\n%s" % (self.writes, super().describe())


class RecordedCase(PseudoConsoleCase):
    """The escape-sequence drawing, recorded, beside the Linux program: the
    screen and the cursor the same at every prompt and at the end."""

    side_class = RecordedSide
    SAME_SOON = 15.0  # how long the two screens may take to settle

    def setUp(self):
        super().setUp()
        if not VT_RECORD:
            self.skipTest("no --vt-record program given")

    def assert_same_soon(self, what, rec, linux):
        try:
            wait_for(lambda: rec.screen() == linux.screen() == rec.conhost_screen(), what,
                     self.SAME_SOON)
        except AssertionError:
            pass
        self.assert_same_screen(what, rec, linux)

    def assert_same_screen(self, what, rec, linux):
        """Replayed in pyte and in the model of the console host alike, the
        screen and cursor are the Linux program's."""
        super().assert_same_screen(what, rec, linux)
        expected = linux.screen()
        got = rec.conhost_screen()
        self.assertEqual(
            got, expected,
            "%s: the console host's screen (cursor %s):\n%s\nthe Linux program's (cursor %s):\n%s"
            % (what, got[1], "\n".join(got[0]), expected[1], "\n".join(expected[0])))

    def assert_no_stale_screen(self, what, rec):
        """The console host's history holds the earlier screen once, moved
        there by the first erase of the whole display, and no screen of the
        program's own: every later repaint writes over what the window
        shows."""
        pages = rec.conhost.screen.erased_pages
        self.assertTrue(pages, "%s: the earlier screen never went to the history" % what)
        earlier = [row for row in pages[0] if row and not re.fullmatch(r"line \d+", row)]
        self.assertEqual(earlier, [], "%s: the first page erased is the earlier lines" % what)
        self.assertEqual(pages[1:], [], "%s: screens erased into the history after the first"
                         % what)

    def at_each_prompt(self, sides, prompt):
        rec, linux = sides
        self.assert_same_soon("%s, at the prompt %r" % (self.row, prompt), rec, linux)

    def run_rows(self, rows):
        for row in rows:
            with self.subTest(row[0]):
                self.row = row[0]
                self.sides = []
                try:
                    self.run_row(*row)
                finally:
                    self.tearDown()

    def finish(self, rec, linux, status, written):
        for side in (rec, linux):
            wait_for(lambda: side.status() is not None, "the end in the %s" % side.name, TIMEOUT,
                     lambda: self.describe(side))
        self.assertEqual(rec.status(), status, "%s: the exit status" % self.row)
        self.assertEqual(linux.status(), status, "%s: the Linux program's exit status" % self.row)
        self.assert_same_screen("%s, at the end" % self.row, rec, linux)
        self.assert_no_stale_screen(self.row, rec)
        self.assertEqual(rec.conhost.key_modes, [], "%s: key modes sent to the console" % self.row)
        self.assert_modes_kept(self.row, rec)
        if written:
            with open(rec.path(written), "rb") as f, \
                    open(os.path.join(EXAMPLES, "MYLEVEL.TXT"), "rb") as g:
                self.assertEqual(f.read(), g.read(), "%s: the file written" % self.row)


class RecordedFullRunTest(RecordedCase):
    # Each row: name, window size.
    ROWS = [("full run at 120x30", 120, 30), ("full run at 80x25", 80, 25),
            ("full run at 60x20", 60, 20)]

    def test_full_runs_match_the_linux_program(self):
        self.run_rows(self.ROWS)

    def run_row(self, name, cols, rows):
        rec, linux = self.start(cols, rows, "mylevel.txt", "mylevel.txt")
        self.row = name
        self.at_each_prompt((rec, linux), text(LABELS[0]))
        self.answer((rec, linux), example_answers())
        self.finish(rec, linux, 0, "MYLEVEL.TXT")


class RecordedEndingsTest(RecordedCase):
    # Each row: name, window size, the file name on Windows and on Linux,
    # what is done, the exit status.
    EDITING = "editing, then cancelled"
    BREAK = "break"
    FATAL = "fatal error"
    ROWS = [
        ("editing at 80x25, then cancelled", 80, 25, "mylevel.txt", "mylevel.txt", EDITING, 0),
        ("break at 100x40", 100, 40, "mylevel.txt", "mylevel.txt", BREAK, 0),
        # The directory "sub" goes while the questions are answered.
        ("fatal error at 80x25", 80, 25, "sub\\mylevel.txt", "sub/mylevel.txt", FATAL, 255),
    ]
    # The editing: each step what is sent (literal text, or key names in a
    # tuple), checked on both screens after it, and the cursor's shape the
    # console host then shows: an underline in overwrite mode, a block in
    # insert mode.
    OVERWRITE = "underline"
    INSERT = "block"
    EDITS = [(["abcdef"], OVERWRITE), ([("Home",), "X"], OVERWRITE), ([("IC",), "Y"], INSERT),
             ([("DC",)], INSERT), ([("BSpace",)], INSERT), ([("End",)], OVERWRITE),
             ([("Left", "Left")], OVERWRITE), (["zz"], OVERWRITE)]

    def test_endings_match_the_linux_program(self):
        self.run_rows(self.ROWS)

    def run_row(self, name, cols, rows, windows_name, linux_name, action, status):
        rec, linux = self.start(cols, rows, windows_name, linux_name)
        sides = (rec, linux)
        self.row = name
        self.at_each_prompt(sides, text(LABELS[0]))
        if action == self.EDITING:
            for step, shape in self.EDITS:
                for side in sides:
                    for part in step:
                        if isinstance(part, tuple):
                            side.keys(*part)
                        else:
                            side.type(part)
                self.assert_same_soon("%s, after %r" % (name, step), rec, linux)
                self.assertEqual(rec.conhost.shape, shape, "%s, after %r: the cursor's shape"
                                 % (name, step))
            for side in sides:
                side.enter()
            self.answer(sides, [""] * 19 + ["y", "y", "n"], first=1)
        elif action == self.BREAK:
            for side in sides:
                side.type("Dana")
            self.assert_same_soon(name + ", typed", rec, linux)
            for side in sides:
                side.ctrl_c()
            self.end_at_key_prompt(sides)
        else:
            self.answer(sides, [""] * 20 + ["y", "y"])
            self.at_each_prompt(sides, text(CONFIRMATION))
            self.remove_sub_and_confirm(sides)
            self.end_at_key_prompt(sides)
        self.finish(rec, linux, status, None)


class RecordedResizeTest(RecordedCase):
    def test_a_resize_midway_repaints_as_on_linux(self):
        self.row = "resized midway"
        rec, linux = self.start(80, 25, "mylevel.txt", "mylevel.txt")
        sides = (rec, linux)
        lines = example_answers()
        self.answer(sides, lines[:6])
        # Past column 60: the 60 by 20 window shows another part of the row.
        typed = "an answer that runs on past the sixtieth column"
        for side in sides:
            side.type(typed)
        self.assert_same_soon("typed", rec, linux)
        for cols, rows in ((100, 30), (60, 20), (80, 25)):
            how = rec.resize(cols, rows)
            linux.resize(cols, rows)
            self.assert_same_soon("the repaint at %dx%d by %s" % (cols, rows, how), rec, linux)
        for side in sides:
            side.enter()
        self.answer(sides, lines[7:], first=7)
        self.finish(rec, linux, 0, None)


@unittest.skipIf(pyte is None, "pyte is missing: install python3-pyte")
class ConhostModelTest(unittest.TestCase):
    """The model of the console host that the recordings are replayed in
    holds each of its rules, so that a replay that passes says something."""

    # Each row: name, what is sent to a window of 10 by 4 (a string, or a
    # size to resize the window to), and what the model then gives: the rows
    # and the cursor, the pages erased into the history, the cursor's shape,
    # the key modes noted.
    ROWS = [
        ("an erase moves the rows up to the last with text", ["a\r\nb\r\n\r\n\x1b[H\x1b[2J"],
         ([""] * 4, (0, 0)), [["a", "b"]], None, []),
        ("an erase of a blank page moves nothing", ["\x1b[2J"], ([""] * 4, (0, 0)), [], None, []),
        ("the cursor keeps its place in the window", ["ab\x1b[2J"], ([""] * 4, (2, 0)),
         [["ab"]], None, []),
        ("autowrap's reset is ignored", ["\x1b[?7l" + "a" * 10 + "b"],
         (["a" * 10, "b", "", ""], (1, 1)), [], None, []),
        ("a deferred wrap shows in the last column", ["\x1b[?7l" + "a" * 10],
         (["a" * 10, "", "", ""], (9, 0)), [], None, []),
        ("DECSCUSR 0 is a blinking block", ["\x1b[4 qx\x1b[0 q"], (["x", "", "", ""], (1, 0)),
         [], "blinking block", []),
        ("the shapes of editing", ["\x1b[4 q", "\x1b[2 q"], ([""] * 4, (0, 0)), [], "block", []),
        ("the key modes are noted", ["\x1b[?1h\x1b=a\x1b[?1l\x1b>"], (["a", "", "", ""], (1, 0)),
         [], None, ["\x1b[?1h", "\x1b=", "\x1b[?1l", "\x1b>"]),
        ("a shorter window keeps its top rows", ["a\r\nb\r\nc\r\nd", (10, 2)],
         (["a", "b"], (1, 1)), [], None, []),
    ]

    def test_each_rule(self):
        for name, sent, display, pages, shape, key_modes in self.ROWS:
            with self.subTest(name):
                model = Conhost(10, 4)
                for part in sent:
                    if isinstance(part, tuple):
                        model.resize(*part)
                    else:
                        model.feed(part)
                self.assertEqual(model.display(), display, name)
                self.assertEqual(model.screen.erased_pages, pages, name)
                self.assertEqual(model.shape, shape, name)
                self.assertEqual(model.key_modes, key_modes, name)


TALL_SHELL = "--tall-shell 300 %d modes.txt" % EARLIER_LINES  # a buffer of 300 rows


class WindowSide(PseudoConsoleSide):
    """vivived.exe in a pseudo console whose buffer is taller than its
    window, as a console window has it by default. Its screen is the
    window's part of the buffer, read from within the console: wine sends a
    tall buffer's rows to the terminal at their rows in the buffer, not in
    the window, so what it sends is no screen here."""

    name = "console window in a tall buffer"

    def __init__(self, workdir, cols, rows, file_name):
        super().__init__(workdir, cols, rows, file_name, shell=TALL_SHELL)
        self.dumps = 0
        self.last = ([], (0, 0))
        self.window_line = None  # the buffer's window and cursor at the last read

    def screen(self):
        if self.status() is not None:
            return self.last  # the console is gone with its shell
        self.dumps += 1
        name = "dump-%d" % self.dumps
        self.control("dump " + name)
        wait_for(lambda: "done dump " + name in self.log() or self.status() is not None,
                 "the buffer", TIMEOUT, lambda: "host log: %s" % self.log())
        if not os.path.exists(self.path(name)):
            return self.last
        with open(self.path(name), encoding="utf-8") as f:
            rows = f.read().split("\n")
        os.remove(self.path(name))
        self.window_line = rows[-3]
        self.buffer = rows[:-3]
        left, top, right, bottom, _, x, y = rows[-3].split()[1:]
        left, top, right, bottom, x, y = map(int, (left, top, right, bottom, x, y))
        lines = window_rows(self.buffer, (left, top, right, bottom))
        self.last = (lines, (x - left, y - top))
        return self.last

    def watch(self, name):
        """Starts the host's watcher of the window in the console, once it
        has taken its first look."""
        self.in_console("watch " + name)
        wait_for(lambda: self.looks(name), "the first look of " + name, TIMEOUT, self.describe)

    def looks(self, name):
        """The watcher's looks so far, each the window (LEFT, TOP, RIGHT,
        BOTTOM) and the rows it showed, without their trailing blanks."""
        try:
            with open(self.path(name), encoding="utf-8") as f:
                lines = f.read().split("\n")
        except FileNotFoundError:
            return []
        looks = []
        i = 0
        while i < len(lines) and lines[i].startswith("window "):
            window = tuple(map(int, lines[i].split()[1:]))
            count = window[3] - window[1] + 1
            if i + count + 1 >= len(lines) or lines[i + count + 1] != "end":
                break  # a look not yet written whole
            looks.append((window, [row.rstrip() for row in lines[i + 1:i + count + 1]]))
            i += count + 2
        return looks

    def unwatch(self, name):
        """Stops the watcher; its looks."""
        open(self.path(name + ".stop"), "w").close()
        wait_for(lambda: self.stopped(name), "the end of " + name, TIMEOUT, self.describe)
        return self.looks(name)

    def stopped(self, name):
        try:
            with open(self.path(name), encoding="utf-8") as f:
                return f.read().endswith("stopped\n")
        except FileNotFoundError:
            return False


def window_rows(buffer, window):
    """The rows of the buffer that the window (LEFT, TOP, RIGHT, BOTTOM)
    shows, each without its trailing blanks."""
    left, top, right, bottom = window
    return [row[left:right + 1].rstrip() for row in buffer[top:bottom + 1]]


class WindowOnlyTest(PseudoConsoleCase):
    """The console's window changed alone within its tall buffer: made
    shorter and taller (conhost raises no size event for that, and nor does
    wine), and scrolled through the buffer. Each time, while a key is
    awaited, the window comes to show what the Linux program shows in a
    terminal of the window's size, and a watcher in the console that looks
    at the window over and over never sees it half drawn. Wine's console
    takes the cells' drawing."""

    side_class = WindowSide
    SAME_SOON = 10.0
    # Each row: the lines answered by then (16: the cursor low on the screen
    # at a question; 22: at the confirmation, after every question and both
    # permissions), what is done to the console's window, and the Linux
    # side's size after it (None: as it was, since a terminal shows its
    # program's screen wherever its own view of the history is scrolled).
    ROWS = [(16, "set-window 80 20", (80, 20)), (16, "set-window 80 30", (80, 30)),
            (16, "scroll-window -6", None), (16, "scroll-window 3", None),
            (16, "set-window 80 25", (80, 25)), (22, "scroll-window -4", None)]

    def test_the_window_changed_alone_repaints(self):
        pcon, linux = self.start(80, 25, "mylevel.txt", "mylevel.txt")
        sides = (pcon, linux)
        lines = example_answers()
        answered = 0
        for upto, command, size in self.ROWS:
            if upto > answered:
                self.answer(sides, lines[answered:upto], first=answered)
                answered = upto
                for side in sides:
                    if upto < len(LABELS):
                        self.wait_prompt(side, text(LABELS[upto]))
                    else:
                        self.wait_prompt(side, text(CONFIRMATION), True)
            watch = "watch-%d" % len(pcon.log())
            pcon.watch(watch)
            pcon.screen()
            before = pcon.buffer
            pcon.change_window(command)
            if size:
                linux.resize(*size)
            with self.subTest(command):
                try:
                    try:
                        wait_for(lambda: pcon.screen() == linux.screen(), command,
                                 self.SAME_SOON)
                    except AssertionError:
                        pass
                    self.assert_same_screen("after %s (the read before: %s; host log %s)"
                                            % (command, pcon.window_line, pcon.log()), pcon,
                                            linux)
                finally:
                    looks = pcon.unwatch(watch)
                self.assert_never_half_drawn(command, looks, before, linux.screen()[0])
        for side in sides:
            side.type(lines[answered])
            side.enter()
        for side in sides:
            wait_for(lambda: side.status() is not None, "the end in the %s" % side.name, TIMEOUT,
                     lambda: self.describe(side))
        self.assertEqual(pcon.status(), 0, "the exit status")
        self.assert_modes_kept("after the window's changes", pcon)
        with open(pcon.path("MYLEVEL.TXT"), "rb") as f, \
                open(os.path.join(EXAMPLES, "MYLEVEL.TXT"), "rb") as g:
            self.assertEqual(f.read(), g.read(), "the file written")

    def assert_never_half_drawn(self, command, looks, before, after):
        """Every look the watcher took at the window, from before the change
        until the screens agreed, shows either what the buffer held before
        the change (in the window as it then stood) or the finished screen:
        a repaint is one write, and the window never shows a screen half
        drawn."""
        self.assertTrue(looks, "after %s: the watcher took no look" % command)
        for window, rows in looks:
            found = window_rows(before, window)
            self.assertTrue(rows in (found, after),
                            "after %s: a look at the window %s shows neither what the buffer "
                            "held (the window before: %s) nor the finished screen:\n%s"
                            % (command, window, looks[0][0], "\n".join(rows)))


class RecordedWindowOnlyTest(RecordedCase):
    """The escape-sequence drawing, recorded, with the window's height
    changed alone within its tall buffer: no size event comes, and while a
    key is awaited the program finds the change and repaints, as on Linux."""

    class Side(RecordedSide):
        def __init__(self, workdir, cols, rows, file_name):
            super().__init__(workdir, cols, rows, file_name, shell=TALL_SHELL)

    side_class = Side
    # Each row: the window's new size, its buffer kept.
    ROWS = [(80, 20), (80, 30), (80, 25)]
    ASKED = 16

    def test_a_height_changed_alone_repaints(self):
        self.row = "the window's height changed alone"
        rec, linux = self.start(80, 25, "mylevel.txt", "mylevel.txt")
        sides = (rec, linux)
        lines = example_answers()
        self.answer(sides, lines[:self.ASKED])
        for side in sides:
            self.wait_prompt(side, text(LABELS[self.ASKED]))
        for cols, rows in self.ROWS:
            rec.change_window("set-window %d %d" % (cols, rows))
            linux.resize(cols, rows)
            with self.subTest("%dx%d" % (cols, rows)):
                self.assert_same_soon("the window made %dx%d" % (cols, rows), rec, linux)
        self.answer(sides, lines[self.ASKED:], first=self.ASKED)
        self.finish(rec, linux, 0, "MYLEVEL.TXT")


if __name__ == "__main__":
    # The host first: the runners take the program, --wine and --linux.
    HOST = runners.take_option("--host")
    VT_RECORD = runners.take_option("--vt-record")
    if VT_RECORD:
        VT_RECORD = os.path.abspath(VT_RECORD)
    if HOST:
        HOST = os.path.abspath(HOST)
    elif sys.argv[1:] != ["--list-classes"]:
        sys.exit(__doc__)
    runners.main(runners.TWIN)
