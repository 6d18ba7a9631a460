"""The ways the end-to-end suites run vivived: with its standard input and
output redirected, natively or as the Windows program through wine beside
the Linux program (its twin); in a tmux pane on a private socket; on a
pseudo-terminal; as another user; in a wine prefix of the suite's own.

Every suite is run as

    SUITE.py PROGRAM [unittest options]
    SUITE.py PROGRAM.EXE --wine WINE --linux PROGRAM [unittest options]
    SUITE.py --list-classes

and ends with runners.main(), which reads the program (and the wine command
and Linux twin, where the suite takes them) into `vivived`; the cases run
`vivived.command`. The second form is the Windows twin of a suite that
takes it: WINE is a command that runs a Windows program, such as the cross
build's wine-run, and every redirected run of the Windows program also runs
the Linux program on the same input in a copy of the directory: the exit
status, standard output and the files left behind must be the same. The
third form prints the suite's test classes, one a line, for ctest to run
each on its own.
"""

import fcntl
import glob
import os
import pwd
import select
import shlex
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import time
import unittest

from oracle import BUILD_QUESTION, CONFIRMATION, DISTRIBUTION_QUESTION, LABELS, text


class Program:
    """The program under test and how it is run, as main() read them."""

    def __init__(self):
        self.path = None  # vivived, or vivived.exe
        self.wine = []  # how a Windows program is run, or nothing
        self.linux = None  # with a Windows program: the Linux program whose runs it must match

    @property
    def command(self):
        """How the program is run: its path, or wine and the .exe."""
        return self.wine + [self.path]

    @property
    def windows(self):
        """Whether the program is the Windows one, run through wine."""
        return bool(self.wine)


vivived = Program()

# What a suite takes on its command line besides the program.
NATIVE = "native"  # nothing
TWIN = "twin"  # --wine WINE --linux PROGRAM, both or neither
WINDOWS = "windows"  # --wine WINE, wine by default

# The line a run prints when it ran tests and skipped them all, for ctest to
# report the entry as skipped, not passed.
ALL_SKIPPED = "every test of this run was skipped"


def take_option(name):
    """The value of `name` on the command line, taken out of it, or None."""
    if name not in sys.argv:
        return None
    i = sys.argv.index(name)
    value = sys.argv[i + 1]
    del sys.argv[i : i + 2]
    return value


def test_classes(module):
    """The names of the module's test classes that hold tests, in the order
    they are defined: what unittest.main() would run."""
    loader = unittest.TestLoader()
    return [
        name for name, obj in vars(module).items()
        if isinstance(obj, type) and issubclass(obj, unittest.TestCase)
        and loader.getTestCaseNames(obj)
    ]


def main(kind=NATIVE):
    """Reads the command line (see the module's comment) and runs the tests
    of the suite that called it."""
    if sys.argv[1:] == ["--list-classes"]:
        classes = test_classes(sys.modules["__main__"])
        if not classes:
            sys.exit("no test classes in " + sys.argv[0])
        print("\n".join(classes))
        return
    vivived.path = os.path.abspath(sys.argv.pop(1))
    wine = take_option("--wine") if kind != NATIVE else None
    linux = take_option("--linux") if kind == TWIN else None
    if kind == TWIN:
        if bool(wine) != bool(linux):
            sys.exit("--wine and --linux go together")
        vivived.wine = [os.path.abspath(wine)] if wine else []
        vivived.linux = os.path.abspath(linux) if linux else None
    elif kind == WINDOWS:
        vivived.wine = [os.path.abspath(wine)] if wine else ["wine"]
    # A class stops at its first failure: a text that differs would
    # otherwise have every later wait of the class run out its deadline.
    result = unittest.main(exit=False, failfast=True).result
    if result.testsRun and len(result.skipped) == result.testsRun:
        print(ALL_SKIPPED)
    sys.exit(not result.wasSuccessful())


# Redirected runs.


def same_on_windows(args):
    """Whether the Windows program sees these arguments as the Linux one does.
    Its command tail is the command line itself, which wine forms from the
    arguments, quoting an empty one or one with a blank; the tail then holds
    the quotation marks."""
    return all(arg and not any(c in arg for c in ' \t"') for arg in args)


def tree(top):
    """Every directory and file under top, with the files' contents."""
    found = {}
    for root, dirs, files in os.walk(top):
        for name in dirs:
            found[os.path.relpath(os.path.join(root, name), top)] = None
        for name in files:
            with open(os.path.join(root, name), "rb") as f:
                found[os.path.relpath(os.path.join(root, name), top)] = f.read()
    return found


class VivivedCase(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="vivived-e2e-")
        os.chmod(self.dir, 0o777)

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def path(self, name):
        return os.path.join(self.dir, name)

    def posix_only(self, why):
        """Skips the case when the Windows program runs: `why` says what it needs."""
        if vivived.windows:
            self.skipTest("Linux only: " + why)

    def ended_at_cleanup(self, proc):
        """Has the started program killed, if it still runs, and its pipes
        closed when the test ends, also when it failed midway; returns it."""

        def end():
            if proc.poll() is None:
                proc.kill()
                proc.wait(timeout=10)
            for pipe in (proc.stdin, proc.stdout, proc.stderr):
                if pipe:
                    pipe.close()

        self.addCleanup(end)
        return proc

    def read_until(self, proc, expected, seconds):
        """Reads the running program's standard output until it has written
        `expected`. Fails as soon as what it wrote departs from that, so
        that a text that differs fails at once rather than at the deadline;
        fails too when its output ends or `seconds` pass first."""
        out = b""
        deadline = time.monotonic() + seconds
        while len(out) < len(expected) and expected.startswith(out) and time.monotonic() < deadline:
            ready, _, _ = select.select([proc.stdout], [], [], 0.1)
            if ready:
                chunk = os.read(proc.stdout.fileno(), 65536)
                if not chunk:
                    break
                out += chunk
        self.assertEqual(out, expected)
        return out

    def run_vivived(self, args, stdin=b"", prefix=(), timeout=20, command=None, compare=True):
        """Runs the program (or `command` in its place); with a Windows
        program, the Linux one too, unless the run has a prefix or is not to
        be compared."""
        if vivived.linux and not prefix and compare:
            # The Linux program on the same input in a copy of the directory.
            twin = self.dir + ".linux"
            shutil.rmtree(twin, ignore_errors=True)
            shutil.copytree(self.dir, twin, symlinks=True)
            linux = subprocess.run(
                [vivived.linux] + list(args), input=stdin, capture_output=True, cwd=twin, timeout=timeout
            )
        else:
            twin = None
        proc = subprocess.run(
            list(prefix) + (command or vivived.command) + list(args),
            input=stdin,
            stdout=subprocess.PIPE,
            stderr=subprocess.PIPE,
            cwd=self.dir,
            timeout=timeout,
        )
        if twin:
            try:
                self.assertEqual(
                    (proc.returncode, proc.stdout), (linux.returncode, linux.stdout),
                    "the Windows program's run differs from the Linux program's; its standard error: %r"
                    % proc.stderr[-300:],
                )
                self.assertEqual(tree(self.dir), tree(twin), "the files differ from the Linux run's")
            finally:
                shutil.rmtree(twin, ignore_errors=True)
        return proc

    def assert_done(self, proc, status, stdout):
        self.assertEqual(proc.returncode, status, proc.stdout[-300:])
        self.assertEqual(proc.stdout, stdout)
        self.assertEqual(proc.stderr, b"")

    def files(self):
        return sorted(os.listdir(self.dir))



# Runs as another user, and in wine prefixes of their own.


def drop_to_nobody():
    """The prefix that runs a command as an unprivileged user, or None."""
    if os.geteuid() != 0:
        return ()
    if not shutil.which("setpriv"):
        return None
    try:
        nobody = pwd.getpwnam("nobody")
    except KeyError:
        return None
    return (
        "setpriv",
        "--reuid=%d" % nobody.pw_uid,
        "--regid=%d" % nobody.pw_gid,
        "--clear-groups",
        "--",
    )


def stop_wineserver(prefix, wineprefix):
    """Stops the wineserver of that wine prefix (run with the command prefix
    of its user) and removes its directory, which wine names after the
    prefix's device and inode."""
    if not os.path.isdir(wineprefix):
        return
    st = os.stat(wineprefix)
    server = "server-%x-%x" % (st.st_dev, st.st_ino)
    wineserver = shutil.which("wineserver") or "/usr/lib/wine/wineserver64"
    subprocess.run(list(prefix) + [wineserver, "-k"], capture_output=True, timeout=20)
    # A service that wine was still starting when its server was stopped
    # stays behind without one (winedevice.exe, idle): every process of the
    # prefix that is left is ended too.
    mark = b"WINEPREFIX=" + os.fsencode(wineprefix)
    for pid in os.listdir("/proc") if os.path.isdir("/proc") else []:
        try:
            with open("/proc/%s/environ" % pid, "rb") as f:
                if mark in f.read().split(b"\0"):
                    os.kill(int(pid), signal.SIGKILL)
        except (ValueError, OSError):
            pass
    for parent in glob.glob("/tmp/wine-*") + ["/tmp/.wine-%d" % st.st_uid]:
        path = os.path.join(parent, server)
        if os.path.isdir(path):
            shutil.rmtree(path, ignore_errors=True)
            try:
                os.rmdir(parent)
            except OSError:
                pass



# The wine prefix the suite made, to be removed at its end; None when
# WINEPREFIX named one.
OWN_PREFIX = None


def make_wine_prefix():
    """Runs wine quietly, in the prefix WINEPREFIX names, or else in one made
    in a temporary directory: a suite's setUpModule()."""
    global OWN_PREFIX
    os.environ.setdefault("WINEDEBUG", "-all")
    if "WINEPREFIX" not in os.environ:
        OWN_PREFIX = tempfile.mkdtemp(prefix="vivived-wine-")
        os.environ["WINEPREFIX"] = OWN_PREFIX


def remove_wine_prefix():
    """Stops the wineserver of the prefix make_wine_prefix() made and removes
    it: a suite's tearDownModule()."""
    if OWN_PREFIX is None:
        return
    stop_wineserver((), OWN_PREFIX)
    shutil.rmtree(OWN_PREFIX, ignore_errors=True)


# Runs in a tmux pane.

# A shell without job control leaves the program in an orphaned process group,
# where the kernel ignores SIGTSTP. This launcher runs it as a foreground job,
# as an interactive shell does, and waits for it through stops.
JOB_CONTROL_SCRIPT = """
import os, signal, sys
signal.signal(signal.SIGTTOU, signal.SIG_IGN)
pid = os.fork()
if pid == 0:
    os.setpgid(0, 0)
    os.tcsetpgrp(0, os.getpid())
    os.execv(sys.argv[1], sys.argv[1:])
# Both sides set the group, as a shell does: the child may have set it and
# run the program already, and then the parent's call is refused.
try:
    os.setpgid(pid, pid)
except OSError:
    pass
while True:
    _, status = os.waitpid(pid, os.WUNTRACED)
    if not os.WIFSTOPPED(status):
        break
os.tcsetpgrp(0, os.getpgrp())
sys.exit(os.waitstatus_to_exitcode(status) & 0xFF)
"""


class Pane:
    """One program run (vivived, or `command` in its place) in a tmux window
    of its own server."""

    def __init__(self, workdir, args, cols=80, rows=25, env=None, redirect="", job_control=False,
                 then="", command=None):
        self.socket = "vivived-test-%d-%d" % (os.getpid(), time.monotonic_ns())
        self.workdir = workdir
        # The wrapper records the terminal settings before and after the run and
        # the run's status, runs `then` (as a shell would print its prompt),
        # then stays so that the last screen can be read.
        program = list(command or vivived.command) + list(args)
        if job_control:
            program = [sys.executable, "-c", JOB_CONTROL_SCRIPT] + program
        command = " ".join(shlex.quote(a) for a in program) + redirect
        wrapper = (
            "stty -g > before; %s; echo $? > status; %s stty -g > after; exec sleep 600"
            % (command, then + ";" if then else "")
        )
        environment = ["env"] + ["%s=%s" % kv for kv in (env or {}).items()]
        self.tmux(
            "-f", "/dev/null", "new-session", "-d", "-x", str(cols), "-y", str(rows),
            "-c", workdir, "--", *environment, "sh", "-c", wrapper,
        )
        self.tmux("set-option", "-g", "status", "off")

    def tmux(self, *args):
        return subprocess.run(
            ["tmux", "-L", self.socket] + list(args), check=True, capture_output=True, text=True
        ).stdout

    def close(self):
        subprocess.run(["tmux", "-L", self.socket, "kill-server"], capture_output=True)

    def keys(self, *names):
        self.tmux("send-keys", "-t", "0", *names)

    def type(self, literal):
        self.tmux("send-keys", "-t", "0", "-l", literal)

    def screen(self):
        lines = self.tmux("capture-pane", "-p", "-t", "0").split("\n")
        rows = int(self.tmux("display-message", "-p", "-t", "0", "#{pane_height}"))
        lines = [line.rstrip() for line in lines[:rows]]
        return lines + [""] * (rows - len(lines))

    def history(self):
        """The scroll-back followed by the screen, a line per row."""
        lines = self.tmux("capture-pane", "-p", "-S", "-", "-t", "0").split("\n")
        return [line.rstrip() for line in lines]

    def flag(self, name):
        """A pane flag of tmux's formats, e.g. keypad_flag, cursor_flag."""
        return self.tmux("display-message", "-p", "-t", "0", "#{%s}" % name).strip()

    def wait_flag(self, name, value, timeout=5.0):
        deadline = time.monotonic() + timeout
        while self.flag(name) != value:
            if time.monotonic() > deadline:
                raise AssertionError("%s is %s, not %s" % (name, self.flag(name), value))
            time.sleep(0.01)

    def cursor(self):
        x, y = self.tmux("display-message", "-p", "-t", "0", "#{cursor_x} #{cursor_y}").split()
        return int(x), int(y)

    def program_pid(self):
        """The program's process: the last in the chain of children of the pane."""
        pid = int(self.tmux("display-message", "-p", "-t", "0", "#{pane_pid}"))
        while True:
            with open("/proc/%d/task/%d/children" % (pid, pid)) as f:
                children = f.read().split()
            if not children:
                return pid
            pid = int(children[0])

    def wait(self, condition, what, timeout=5.0):
        deadline = time.monotonic() + timeout
        while True:
            screen = self.screen()
            if condition(screen):
                return screen
            if time.monotonic() > deadline:
                raise AssertionError("timed out waiting for %s; screen:\n%s" % (what, "\n".join(screen)))
            time.sleep(0.01)

    def wait_row(self, row, expected, timeout=5.0):
        """Waits until screen row `row` (0-based) reads `expected`."""
        return self.wait(lambda s: s[row] == expected.rstrip(), "row %d = %r" % (row, expected), timeout)

    def wait_cursor(self, expected, timeout=5.0):
        deadline = time.monotonic() + timeout
        while self.cursor() != expected:
            if time.monotonic() > deadline:
                raise AssertionError("cursor at %s, not %s" % (self.cursor(), expected))
            time.sleep(0.01)

    def status(self, timeout=5.0):
        """The run's exit status, as the shell saw it, once it has ended."""
        path = os.path.join(self.workdir, "after")
        deadline = time.monotonic() + timeout
        while not (os.path.exists(path) and os.path.getsize(path) > 0):
            if time.monotonic() > deadline:
                raise AssertionError("the program did not end; screen:\n" + "\n".join(self.screen()))
            time.sleep(0.01)
        with open(os.path.join(self.workdir, "status")) as f:
            return int(f.read())

    def press_until_ended(self, key, timeout=5.0):
        """Presses a key at the key prompt until the program takes it: keys
        pressed during the prompt's brief pause are discarded by design."""
        path = os.path.join(self.workdir, "status")
        deadline = time.monotonic() + timeout
        while not os.path.exists(path) and time.monotonic() < deadline:
            self.keys(key)
            time.sleep(0.1)

    def wait_raw(self, timeout=5.0):
        """Waits until the program has the terminal in raw mode: keys typed
        before then are read by the line discipline, not as keys."""
        tty = self.tmux("display-message", "-p", "-t", "0", "#{pane_tty}").strip()
        deadline = time.monotonic() + timeout
        while "-icanon" not in subprocess.run(["stty", "-a", "-F", tty], capture_output=True,
                                              text=True).stdout.split():
            if time.monotonic() > deadline:
                raise AssertionError("the program never took the terminal")
            time.sleep(0.01)

    def stty(self, which):
        with open(os.path.join(self.workdir, which)) as f:
            return f.read().strip()


@unittest.skipUnless(shutil.which("tmux"), "tmux is missing")
class TerminalCase(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="vivived-tmux-")
        self.panes = []

    def tearDown(self):
        for pane in self.panes:
            pane.close()
        shutil.rmtree(self.dir, ignore_errors=True)

    def start(self, args=("level.txt",), **kwargs):
        pane = Pane(self.dir, args, **kwargs)
        self.panes.append(pane)
        return pane

    def answer_all(self, pane, answers, replies):
        """Answers the questions one by one, each once its prompt shows."""
        for i, answer in enumerate(answers):
            self.wait_prompt(pane, text(LABELS[i]))
            if answer:
                pane.type(text(answer))
            pane.keys("Enter")
        for question, reply in replies:
            self.wait_prompt(pane, question, on_row_above=True)
            if reply:
                pane.type(reply)
            pane.keys("Enter")

    def wait_prompt(self, pane, prompt, on_row_above=False):
        """Waits until the cursor stands after `prompt` (or at the start of the
        row below it, for the permission questions' empty prompt)."""
        deadline = time.monotonic() + 5
        while True:
            x, y = pane.cursor()
            screen = pane.screen()
            if on_row_above:
                if x == 0 and y > 0 and screen[y - 1] == prompt and screen[y] == "":
                    return
            elif x == len(prompt) and screen[y] == prompt:
                return
            if time.monotonic() > deadline:
                raise AssertionError("no prompt %r; screen:\n%s" % (prompt, "\n".join(screen)))
            time.sleep(0.01)

    def finish_run(self, pane, first):
        """Answers the questions from index `first` on with empty lines and
        every reply with y, and waits for the end."""
        for i in range(first, 20):
            self.wait_prompt(pane, text(LABELS[i]))
            pane.keys("Enter")
        for question in (BUILD_QUESTION, DISTRIBUTION_QUESTION, CONFIRMATION):
            self.wait_prompt(pane, text(question), on_row_above=True)
            pane.type("y")
            pane.keys("Enter")
        self.assertEqual(pane.status(), 0)

    def edit_row(self, pane, index, keys, line, col):
        """At question `index`, sends the keys (literal text, or tmux key names
        in a tuple) and waits until the line reads `line` with the cursor at
        column `col` of the answer."""
        self.wait_prompt(pane, text(LABELS[index]))
        for part in keys:
            if isinstance(part, tuple):
                pane.keys(*part)
            else:
                pane.type(part)
        _, row = pane.cursor()
        pane.wait_row(row, text(LABELS[index]) + line)
        pane.wait_cursor((22 + col, row))

    def assert_terminal_restored(self, pane):
        self.assertEqual(pane.stty("before"), pane.stty("after"))

    def read(self, name):
        with open(os.path.join(self.dir, name), "rb") as f:
            return f.read()


# Runs on a pseudo-terminal.


class PtyRun:
    """vivived with a pseudo-terminal as standard input and output."""

    def __init__(self, workdir, term="xterm", rows=25, cols=80, stdin=None, args=("level.txt",),
                 stdout=None, nonblocking=False, stopped=False, preexec_fn=None, extra_env=None,
                 prefix=(), close_fds=True):
        """prefix: a command that the program is started through, such as a
        shell that waits before it runs it; close_fds False: the program
        keeps the descriptors that preexec_fn leaves open."""
        self.master, slave = os.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", rows, cols, 0, 0))
        if nonblocking:
            os.set_blocking(slave, False)
        if stopped:
            os.write(self.master, b"\x13")  # Ctrl+S: the terminal takes no more output
            time.sleep(0.1)
        # The terminal as the program finds it, and a descriptor to look at it
        # with after the run.
        self.slave = os.dup(slave)
        self.settings = termios.tcgetattr(slave)
        env = dict(os.environ, TERM=term, LC_ALL="C.UTF-8", **(extra_env or {}))
        self.proc = subprocess.Popen(
            list(prefix) + vivived.command + list(args), stdin=stdin or slave, stdout=stdout or slave, stderr=slave,
            cwd=workdir, env=env, start_new_session=True, preexec_fn=preexec_fn, close_fds=close_fds,
        )
        os.close(slave)
        self.output = b""

    def read_until_quiet(self, quiet=0.3, timeout=5.0):
        """Everything written until nothing more comes for `quiet` seconds."""
        got = b""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            ready, _, _ = select.select([self.master], [], [], quiet)
            if not ready:
                break
            try:
                chunk = os.read(self.master, 65536)
            except OSError:
                break
            if not chunk:
                break
            got += chunk
        self.output += got
        return got

    def read_once(self, wait=0.05):
        """Adds what the program writes within `wait` seconds to its output;
        False once the terminal is gone."""
        ready, _, _ = select.select([self.master], [], [], wait)
        if ready:
            try:
                self.output += os.read(self.master, 65536)
            except OSError:
                return False
        return True

    def read_until(self, marker, timeout=5.0):
        deadline = time.monotonic() + timeout
        while marker not in self.output and time.monotonic() < deadline:
            if not self.read_once():
                break
        return marker in self.output

    def send(self, data):
        os.write(self.master, data)

    def cpu_seconds(self):
        """User and system time the program has used so far."""
        with open("/proc/%d/stat" % self.proc.pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
        self.proc.wait()
        os.close(self.master)
        os.close(self.slave)


def process_state(pid):
    """The state letter of a process (R, S, T...), from /proc."""
    with open("/proc/%d/stat" % pid) as f:
        return f.read().rsplit(")", 1)[1].split()[0]


class PtyCase(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="vivived-pty-")
        self.runs = []

    def tearDown(self):
        for run in self.runs:
            run.close()
        shutil.rmtree(self.dir, ignore_errors=True)

    def wait_end(self, run, what, timeout=15):
        """Waits for the run's end, reading what it writes; returns its status."""
        deadline = time.monotonic() + timeout
        while run.proc.poll() is None and time.monotonic() < deadline:
            run.read_once()
        self.assertIsNotNone(run.proc.poll(), "%s: the run did not end; it shows %r"
                             % (what, run.output[-300:]))
        run.read_until_quiet(quiet=0.1)
        return run.proc.returncode

    def start(self, **kwargs):
        run = PtyRun(self.dir, **kwargs)
        self.runs.append(run)
        return run
