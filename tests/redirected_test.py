#!/usr/bin/env python3
"""End-to-end tests of vivived with standard input and output redirected.

The expected transcripts and files are built from the program's fixed
texts, independently of its sources (oracle.py), and compared byte for
byte.

Usage: redirected_test.py PATH_TO_VIVIVED [unittest options]
       redirected_test.py PATH_TO_VIVIVED.EXE --wine WINE --linux PATH_TO_VIVIVED [unittest options]

The second form runs the Windows program through WINE (a command that runs
a Windows program, such as the cross build's wine-run) and every run of it
also runs the Linux program on the same input in a copy of the directory:
the exit status, standard output and the files left behind must be the
same (runners.py). Cases that need what only Linux gives (FIFOs, flock, file
seals, resource limits, other users, signals other than SIGINT) are skipped
there.
"""

import fcntl
import os
import pwd
import re
import select
import shutil
import signal
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import runners  # noqa: E402
from oracle import (  # noqa: E402
    BUILD_QUESTION,
    CONFIRMATION,
    COPYRIGHT,
    CREDIT,
    CRLF,
    DISTRIBUTION_QUESTION,
    EMPTY,
    LABELS,
    SEPARATOR,
    answers_input,
    expected_file,
    expected_transcript,
    permission_word,
    report,
)
from runners import (  # noqa: E402
    VivivedCase,
    drop_to_nobody,
    same_on_windows,
    stop_wineserver,
    vivived,
)


class FullRunTest(VivivedCase):
    def test_full_runs_give_exact_transcript_and_file(self):
        varied = [b"answer %d" % i for i in range(1, 21)]
        varied[0] = b'  "Quoted", with, commas  '
        varied[1] = b" leading"
        varied[2] = b"trailing   "
        varied[4] = bytes(range(32, 127)) * 2 + b"x" * (255 - 190)
        varied[19] = b"\xe9\xfc\xff high bytes"
        long_answer = b"L" * 255
        rows = [
            ("all empty, y/y, confirmed with y", EMPTY, [b"y"], [b"y"], b"y"),
            ("varied answers, N/n, confirmed with empty line", varied, [b"N"], [b"n"], b""),
            ("255-byte answers everywhere", [long_answer] * 20, [b"Y"], [b"May Not"], b"no"),
            (
                "refused replies are asked again",
                EMPTY,
                [b"yes", b"", b"may", b" y", b"y ", b"MAY", b"Ma", b"May be, if asked"],
                [b"no", b"N"],
                b"Y",
            ),
        ]
        for name, answers, build, distribution, confirmation in rows:
            with self.subTest(name):
                target = self.path("MYLEVEL.TXT")
                if os.path.exists(target):
                    os.unlink(target)
                proc = self.run_vivived(
                    ["mylevel.txt"], answers_input(answers, build, distribution, confirmation)
                )
                self.assert_done(
                    proc, 0, expected_transcript(answers, build, distribution, confirmation)
                )
                self.assertEqual(self.files(), ["MYLEVEL.TXT"])
                with open(target, "rb") as f:
                    self.assertEqual(
                        f.read(),
                        expected_file(
                            answers, permission_word(build[-1]), permission_word(distribution[-1])
                        ),
                    )

    def test_long_input_line_is_capped_at_255_with_a_beep_per_refused_byte(self):
        answers = list(EMPTY)
        answers[0] = b"a" * 300
        proc = self.run_vivived(["X"], answers_input(answers, [b"y"], [b"y"], b"y"))
        kept = list(EMPTY)
        kept[0] = b"a" * 255
        expected = expected_transcript(kept, [b"y"], [b"y"], b"y")
        expected = expected.replace(LABELS[0], LABELS[0] + b"\a" * 45, 1)
        self.assert_done(proc, 0, expected)
        with open(self.path("X"), "rb") as f:
            self.assertEqual(f.read(), expected_file(kept, b"May", b"May"))

    def test_lines_ended_by_carriage_return_alone(self):
        stdin = b"\r".join([b"t"] + [b""] * 19 + [b"y", b"y", b"y"]) + b"\r"
        proc = self.run_vivived(["CR.TXT"], stdin)
        answers = [b"t"] + [b""] * 19
        self.assert_done(proc, 0, expected_transcript(answers, [b"y"], [b"y"], b"y"))

    def test_usage_banner_when_the_tail_is_empty(self):
        banner = CREDIT + CRLF + COPYRIGHT + CRLF + CRLF + b" Usage: VIVIVED [FILENAME]" + CRLF
        for args in ([], [""], ["   "], [" ", " "]):
            with self.subTest(args=args):
                if vivived.windows and not same_on_windows(args):
                    continue
                proc = self.run_vivived(args, b"ignored\r\n")
                self.assert_done(proc, 0, banner)
                self.assertEqual(self.files(), [])


class InfoOptionTest(VivivedCase):
    def banner(self, end):
        return CREDIT + end + COPYRIGHT + end + end + b" Usage: VIVIVED [FILENAME]" + end

    def info(self, args, stdin):
        """Runs --help or --version. Their lines end as the system's text
        does, LF on Linux and CR LF on Windows, so the Windows program's run
        is the Linux program's with each LF made CR LF; returns the run and
        its line end."""
        proc = self.run_vivived(args, stdin, compare=False)
        if not vivived.windows:
            return proc, b"\n"
        if vivived.linux:
            linux = subprocess.run([vivived.linux] + args, input=stdin, capture_output=True,
                                   cwd=self.dir, timeout=20)
            self.assertEqual((proc.returncode, proc.stdout),
                             (linux.returncode, linux.stdout.replace(b"\n", CRLF)))
        return proc, CRLF

    def assert_info_only(self, proc, existing):
        """Status 0, nothing on standard error, no file touched."""
        self.assertEqual(proc.returncode, 0, proc.stdout[-300:])
        self.assertEqual(proc.stderr, b"")
        self.assertEqual(self.files(), sorted(existing))
        for name in existing:
            with open(self.path(name), "rb") as f:
                self.assertEqual(f.read(), b"keep " + name.encode())

    def test_help_and_version_print_and_touch_no_file(self):
        existing = ["--HELP", "--help", "--VERSION"]
        for name in existing:
            with open(self.path(name), "wb") as f:
                f.write(b"keep " + name.encode())
        stdin = answers_input(EMPTY, [b"y"], [b"y"], b"y")

        proc, end = self.info(["--help"], stdin)
        self.assert_info_only(proc, existing)
        banner = self.banner(end)
        self.assertTrue(proc.stdout.startswith(banner + end), proc.stdout)
        lines = proc.stdout[len(banner):].split(end)
        self.assertEqual(lines[-1], b"")
        self.assertGreaterEqual(len(lines), 5)
        self.assertTrue(all(len(line) < 80 and b"\r" not in line and b"\n" not in line
                            for line in lines), lines)
        self.assertIn(b"standard input", proc.stdout)
        self.assertIn(b"./--help", proc.stdout)
        self.assertIn(b'"man vivived"', proc.stdout)

        proc, end = self.info(["--version"], stdin)
        self.assert_info_only(proc, existing)
        lines = proc.stdout.split(end)
        self.assertEqual(lines[:2], [CREDIT, COPYRIGHT])
        self.assertEqual(len(lines), 4, lines)
        self.assertIn(b"MIT license", lines[2])
        self.assertEqual(lines[3], b"")

    def test_every_other_command_line_names_the_file(self):
        rows = [
            (["./--help"], "--HELP"),
            (["./--version"], "--VERSION"),
            (["--help", "x"], "--HELP X"),
            (["--HELP"], "--HELP"),
            (["-h"], "-H"),
            ([" --help"], "--HELP"),
        ]
        stdin = answers_input(EMPTY, [b"y"], [b"y"], b"y")
        for args, written in rows:
            with self.subTest(args=args):
                if vivived.windows and not same_on_windows(args):
                    continue
                for entry in os.listdir(self.dir):
                    os.unlink(self.path(entry))
                proc = self.run_vivived(args, stdin)
                self.assert_done(proc, 0, expected_transcript(EMPTY, [b"y"], [b"y"], b"y"))
                self.assertEqual(self.files(), [written])
                with open(self.path(written), "rb") as f:
                    self.assertEqual(f.read(), expected_file(EMPTY, b"May", b"May"))


class FileNameTest(VivivedCase):
    def written_as(self, args, existing=None):
        """Runs a confirmed all-empty run and returns the directory's files."""
        if existing:
            with open(self.path(existing), "wb") as f:
                f.write(b"old content " * 100)
        stdin = answers_input(EMPTY, [b"y"], [b"y"], b"y")
        proc = self.run_vivived(args, stdin)
        self.assertEqual(proc.returncode, 0, proc.stdout[-300:])
        return self.files()

    def test_names(self):
        rows = [
            ("small letters are raised", ["mylevel.txt"], None, ["MYLEVEL.TXT"]),
            ("arguments joined by blanks", ["my", "level"], None, ["MY LEVEL"]),
            ("trailing blanks dropped", ["name.txt   "], None, ["NAME.TXT"]),
            ("existing file found blind to case", ["MyLevel.Txt"], "mylevel.txt", ["mylevel.txt"]),
            ("exact spelling wins", ["a.txt"], "A.TXT", ["A.TXT"]),
            ("backslash separates directories", ["sub\\b.txt"], None, ["sub"]),
            ("no limit of 126 characters", ["n" * 146 + ".txt"], None, ["N" * 146 + ".TXT"]),
        ]
        for name, args, existing, expected in rows:
            with self.subTest(name):
                if vivived.windows and not same_on_windows(args):
                    continue
                for entry in os.listdir(self.dir):
                    full = self.path(entry)
                    shutil.rmtree(full) if os.path.isdir(full) else os.unlink(full)
                if name.startswith("backslash"):
                    os.mkdir(self.path("sub"))
                self.assertEqual(self.written_as(args, existing), expected)
                if name.startswith("backslash"):
                    self.assertEqual(os.listdir(self.path("sub")), ["B.TXT"])
                written = self.path(expected[0]) if expected[0] != "sub" else self.path("sub/B.TXT")
                with open(written, "rb") as f:
                    self.assertEqual(f.read(), expected_file(EMPTY, b"May", b"May"))

    def test_cancelled_run_leaves_an_existing_file_untouched(self):
        for reply in (b"n", b"N"):
            with self.subTest(reply=reply):
                target = self.path("KEEP.TXT")
                with open(target, "wb") as f:
                    f.write(b"precious\r\n")
                os.utime(target, (1000000000, 1000000000))
                stdin = answers_input(EMPTY, [b"y"], [b"y"], reply)
                proc = self.run_vivived(["keep.txt"], stdin)
                self.assert_done(proc, 0, expected_transcript(EMPTY, [b"y"], [b"y"], reply))
                with open(target, "rb") as f:
                    self.assertEqual(f.read(), b"precious\r\n")
                self.assertEqual(os.stat(target).st_mtime, 1000000000)


class ExampleTest(VivivedCase):
    EXAMPLES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "examples")

    def test_the_example_answers_give_the_example_file(self):
        with open(os.path.join(self.EXAMPLES, "answers.txt"), "rb") as f:
            answers = f.read()
        proc = self.run_vivived(["mylevel.txt"], answers)
        self.assertEqual(proc.returncode, 0, proc.stdout[-300:])
        with open(os.path.join(self.EXAMPLES, "MYLEVEL.TXT"), "rb") as f:
            example = f.read()
        with open(self.path("MYLEVEL.TXT"), "rb") as f:
            self.assertEqual(f.read(), example)
        lines = answers.split(CRLF)[:-1]
        self.assertEqual(len(lines), 23)
        self.assertEqual(example, expected_file(lines[:20], b"May", b"May"))

    def test_the_readme_shows_the_example_file(self):
        with open(os.path.join(self.EXAMPLES, "..", "README.md"), "rb") as f:
            readme = f.read()
        with open(os.path.join(self.EXAMPLES, "MYLEVEL.TXT"), "rb") as f:
            example = f.read()
        start = readme.index(b"<!-- file -->\n```\n") + len(b"<!-- file -->\n```\n")
        block = readme[start : readme.index(b"```", start)]
        # The block's lines, each ended by CR LF as in the file, and the
        # file's empty last line, which the block cannot show.
        self.assertEqual(block.replace(b"\n", CRLF) + CRLF, example)


def upto(transcript, marker):
    """The transcript up to the end of the first `marker` in it."""
    return transcript[: transcript.index(marker) + len(marker)]


class LockHolder:
    """A process of its own that holds a lock of one kind on a file until it
    is let go: flock's, exclusive or shared, or a lock of fcntl (the record
    lock that lockf takes too), for writing on the whole file or on its first
    byte, or for reading."""

    PROGRAM = r"""
import fcntl, os, sys
path, kind = sys.argv[1], sys.argv[2]
fd = os.open(path, os.O_RDWR)
if kind.startswith("flock"):
    fcntl.flock(fd, (fcntl.LOCK_SH if kind == "flock shared" else fcntl.LOCK_EX) | fcntl.LOCK_NB)
else:
    # F_SETLK from the start: to the end, or one byte.
    how = fcntl.LOCK_SH if kind == "fcntl for reading" else fcntl.LOCK_EX
    fcntl.lockf(fd, how | fcntl.LOCK_NB, 1 if kind == "fcntl on one byte" else 0)
print("held", flush=True)
sys.stdin.read()
"""

    def __init__(self, path, kind):
        self.path = path
        self.kind = kind

    def __enter__(self):
        self.proc = subprocess.Popen(
            [sys.executable, "-c", self.PROGRAM, self.path, self.kind],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE,
        )
        line = self.proc.stdout.readline()
        if line != b"held\n":
            self.proc.kill()
            self.proc.wait()
            raise AssertionError("the %s lock was not taken" % self.kind)
        return self

    def __exit__(self, *exc):
        self.proc.stdin.close()
        self.proc.wait(timeout=20)
        self.proc.stdout.close()


class ErrorTest(VivivedCase):
    STDIN = answers_input(EMPTY, [b"y"], [b"y"], b"y")
    TRANSCRIPT = expected_transcript(EMPTY, [b"y"], [b"y"], b"y")

    def assert_fatal(self, proc, message, location):
        self.assert_done(proc, 255, self.TRANSCRIPT + report(message, location))

    def assert_early(self, proc, message, location):
        """The report before the first question: nothing asked before it."""
        self.assert_done(proc, 255, report(message, location))

    def test_a_refused_name_creates_nothing(self):
        # Which names are refused is the name check's unit table; this is the
        # message, the status and the directory left as it was.
        proc = self.run_vivived(["A+B"], self.STDIN)
        self.assert_early(proc, b"Bad file name", b"1000:00E8")
        self.assertEqual(self.files(), [])

    def test_open_failures(self):
        os.mkdir(self.path("DIR.TXT"))
        with open(self.path("LOCKED.TXT"), "wb") as f:
            f.write(b"locked content\r\n")
        if not vivived.windows:
            os.mkfifo(self.path("FIFO"))
        no_directory = b"Bad file name" if vivived.windows else b"Path/File access error"
        # (case, name, message, location, told before the first question)
        rows = [
            ("a drive that does not exist", "q:level.txt", b"Device unavailable", b"1000:00E8", True),
            ("missing directory", "nodir\\level.txt", b"Path not found", b"1000:0142", True),
            ("missing directories", "no/dir/level.txt", b"Path not found", b"1000:0142", True),
            ("a directory of that name", "dir.txt", b"Path/File access error", b"1000:0142", True),
            ("a plain file used as a directory", "locked.txt/x", b"Path not found", b"1000:0142",
             True),
            ("a FIFO that no process reads", "fifo", b"Device unavailable", b"1000:0142", False),
            # A name that ends in a separator names a directory, which the
            # open can neither write nor create: shells add the slash when
            # they complete a directory's name.
            ("a directory and a slash", "dir.txt/", b"Path/File access error", b"1000:0142", True),
            ("a directory and a backslash", "dir.txt\\", b"Path/File access error", b"1000:0142",
             True),
            # What is no directory the Windows program's open takes for no
            # file's name; Linux's open refuses it as a directory.
            ("a missing directory and a slash", "nodir/", no_directory, b"1000:0142", True),
            ("a missing directory and a backslash", "nodir\\", no_directory, b"1000:0142", True),
            ("a plain file and a slash", "locked.txt/", no_directory, b"1000:0142", True),
            ("the root", "/", b"Path/File access error", b"1000:0142", True),
            ("in a missing directory, a slash", "nodir/sub/", b"Path not found", b"1000:0142", True),
            ("in a missing directory, a backslash", "nodir\\sub\\", b"Path not found",
             b"1000:0142", True),
        ]
        if not vivived.windows:
            # No drive letters on Linux; the Windows program has a drive C:.
            rows.append(("drive letter", "c:level.txt", b"Device unavailable", b"1000:00E8", True))
            # A link that leads to nothing is followed by the open, which
            # creates what it leads to in that directory.
            os.symlink("nodir/x.txt", self.path("LINK"))
            os.symlink("LINK", self.path("CHAIN"))
            os.symlink(self.path("gone/x.txt"), self.path("FAR"))
            os.symlink("DIR.TXT", self.path("DIRLINK"))
            os.symlink("LOCKED.TXT/x", self.path("FILEDIR"))
            rows += [
                ("a link into a missing directory", "link", b"Path not found", b"1000:0142", True),
                ("a link to such a link", "chain", b"Path not found", b"1000:0142", True),
                ("an absolute link into a missing directory", "far", b"Path not found",
                 b"1000:0142", True),
                ("a link to a directory", "dirlink", b"Path/File access error", b"1000:0142", True),
                ("a link to a directory and a slash", "dirlink/", b"Path/File access error",
                 b"1000:0142", True),
                ("a link into a plain file", "filedir", b"Path not found", b"1000:0142", True),
                ("a link to nothing and a slash", "link/", b"Path/File access error", b"1000:0142",
                 True),
            ]
        else:
            # Nothing Windows can open stands for a FIFO that no process reads.
            rows = [row for row in rows if row[0] != "a FIFO that no process reads"]
        before = self.files()
        for name, arg, message, location, early in rows:
            with self.subTest(name):
                proc = self.run_vivived([arg], self.STDIN, compare=message != no_directory)
                if early:
                    self.assert_early(proc, message, location)
                else:
                    self.assert_fatal(proc, message, location)
                self.assertEqual(self.files(), before)

    def test_windows_device_names(self):
        """A reserved device name, with or without an extension, names the
        device: NUL takes the file and keeps nothing, a printer port with no
        printer behind it is an unavailable device. No Linux run to compare
        with: there these are ordinary file names."""
        if not vivived.linux:
            self.skipTest("Windows only: device names")
        rows = [
            ("the null device", "nul", 0, self.TRANSCRIPT),
            ("the null device with an extension", "nul.txt", 0, self.TRANSCRIPT),
            ("a printer port with no printer", "lpt1",
             255, self.TRANSCRIPT + report(b"Device unavailable", b"1000:0142")),
            ("the printer with no printer", "prn",
             255, self.TRANSCRIPT + report(b"Device unavailable", b"1000:0142")),
            ("a printer port with an extension", "lpt2.txt",
             255, self.TRANSCRIPT + report(b"Device unavailable", b"1000:0142")),
        ]
        for name, arg, status, stdout in rows:
            with self.subTest(name):
                proc = self.run_vivived([arg], self.STDIN, compare=False)
                self.assert_done(proc, status, stdout)
                self.assertEqual(self.files(), [])

    def test_locked_file_is_left_as_it_was(self):
        target = self.path("LOCKED.TXT")
        if vivived.windows:
            with open(target, "wb") as f:
                f.write(b"locked content\r\n")
            proc = self.run_while_held_by_windows("LOCKED.TXT", ["locked.txt"])
            self.assert_fatal(proc, b"Permission denied", b"1000:0164")
            with open(target, "rb") as f:
                self.assertEqual(f.read(), b"locked content\r\nHELD")
            return
        # Each kind of lock another process may hold on the whole file or on
        # a part of it: on Linux, flock's and fcntl's do not see each other.
        for kind in ("flock", "flock shared", "fcntl", "fcntl on one byte", "fcntl for reading"):
            with self.subTest(kind):
                with open(target, "wb") as f:
                    f.write(b"locked content\r\n")
                os.utime(target, (1000000000, 1000000000))
                with LockHolder(target, kind):
                    proc = self.run_vivived(["locked.txt"], self.STDIN)
                self.assert_fatal(proc, b"Permission denied", b"1000:0164")
                with open(target, "rb") as f:
                    self.assertEqual(f.read(), b"locked content\r\n")
                self.assertEqual(os.stat(target).st_mtime, 1000000000)
        # Once the holder has let go, the file is the program's.
        proc = self.run_vivived(["locked.txt"], self.STDIN)
        self.assert_done(proc, 0, self.TRANSCRIPT)
        with open(target, "rb") as f:
            self.assertEqual(f.read(), expected_file(EMPTY, b"May", b"May"))

    def run_while_held_by_windows(self, name, args):
        """Runs the Windows program while a second Windows process, wine's
        cmd, holds the file open for writing until its input ends; it appends
        HELD (its prompt) once it holds it. Wine does not see a Linux
        process's lock, and the Linux program does not see this one: no Linux
        run to compare with."""
        holder = subprocess.Popen(
            vivived.wine + ["cmd", "/c", "set /p x=HELD>> " + name],
            stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            cwd=self.dir,
        )
        try:
            deadline = time.monotonic() + 20
            while not self.holds(name):
                self.assertIsNone(holder.poll(), "wine's cmd ended before it held the file")
                self.assertLess(time.monotonic(), deadline, "wine's cmd never held the file")
                time.sleep(0.05)
            return subprocess.run(
                vivived.command + list(args), input=self.STDIN, capture_output=True, cwd=self.dir,
                timeout=20,
            )
        finally:
            holder.stdin.close()
            holder.wait(timeout=20)

    def holds(self, name):
        """Whether the holder has written its mark to the file."""
        with open(self.path(name), "rb") as f:
            return f.read().endswith(b"HELD")

    def test_read_only_file(self):
        prefix = drop_to_nobody()
        if prefix is None:
            self.skipTest("no way to run as an unprivileged user")
        target = self.path("RO.TXT")
        with open(target, "wb") as f:
            f.write(b"read only\r\n")
        os.chmod(target, 0o444)
        if vivived.windows and prefix:
            # Wine refuses another user's prefix: the user gets one of its
            # own beside the test's files, and its wineserver is stopped.
            home = self.path("home")
            os.mkdir(home)
            os.chown(home, pwd.getpwnam("nobody").pw_uid, pwd.getpwnam("nobody").pw_gid)
            prefix = prefix + ("env", "HOME=" + home, "WINEPREFIX=" + os.path.join(home, "wine"))
            # The build directory may be out of that user's reach: the
            # program and its wine wrapper go beside the prefix.
            command = []
            for program in vivived.command:
                command.append(shutil.copy(program, home))
            try:
                proc = self.run_vivived(["ro.txt"], self.STDIN, prefix=prefix, timeout=120,
                                        command=command)
            finally:
                stop_wineserver(prefix, os.path.join(home, "wine"))
        else:
            proc = self.run_vivived(["ro.txt"], self.STDIN, prefix=prefix)
        self.assert_early(proc, b"Path/File access error", b"1000:0142")
        with open(target, "rb") as f:
            self.assertEqual(f.read(), b"read only\r\n")

    def test_a_directory_that_cannot_be_written_into(self):
        # The Windows program cannot tell a directory's rights before the open.
        self.posix_only("a directory's rights are seen only by the open on Windows")
        prefix = drop_to_nobody()
        if prefix is None:
            self.skipTest("no way to run as an unprivileged user")
        os.mkdir(self.path("ro"))
        with open(self.path("ro/open.txt"), "wb") as f:
            f.write(b"old\r\n")
        os.chmod(self.path("ro/open.txt"), 0o666)
        os.mkdir(self.path("shut"))
        os.symlink("ro/new.txt", self.path("rolink"))
        # (case, name, the directory, its mode, told before the first question)
        rows = [
            ("a new file in a directory that cannot be written", "ro/new.txt", "ro", 0o555, True),
            ("a file in a directory that cannot be entered", "shut/new.txt", "shut", 0o000, True),
            ("an existing file that can be written, in a directory that cannot",
             "ro/open.txt", "ro", 0o555, False),
            ("a link to a new file in a directory that cannot be written", "rolink", "ro", 0o555,
             True),
            ("a directory that cannot be entered, and a slash", "shut/sub/", "shut", 0o000, True),
        ]
        try:
            for name, arg, directory, mode, early in rows:
                with self.subTest(name):
                    directory = self.path(directory)
                    os.chmod(directory, mode)
                    proc = self.run_vivived([arg], self.STDIN, prefix=prefix)
                    os.chmod(directory, 0o755)
                    if early:
                        self.assert_early(proc, b"Path/File access error", b"1000:0142")
                    else:
                        self.assert_done(proc, 0, self.TRANSCRIPT)
                    self.assertEqual(self.files(), ["ro", "rolink", "shut"])
                    self.assertEqual(os.listdir(self.path("ro")), ["open.txt"])
                    self.assertEqual(os.listdir(self.path("shut")), [])
        finally:
            os.chmod(self.path("ro"), 0o755)
            os.chmod(self.path("shut"), 0o755)
        with open(self.path("ro/open.txt"), "rb") as f:
            self.assertEqual(f.read(), expected_file(EMPTY, b"May", b"May"))

    def test_a_name_that_becomes_bad_during_the_run_is_told_at_the_open(self):
        """The name is judged again by the open: what changed while the
        questions were answered is reported there, after the confirmation."""

        def remove_dir():
            shutil.rmtree(self.path("sub"))

        def make_dir():
            os.mkdir(self.path("sub/LEVEL.TXT"))

        rows = [
            ("its directory removed", remove_dir, b"Path not found", []),
            ("a directory of that name made", make_dir, b"Path/File access error", ["sub"]),
        ]
        for name, change, message, files in rows:
            with self.subTest(name):
                shutil.rmtree(self.path("sub"), ignore_errors=True)
                os.mkdir(self.path("sub"))
                proc = self.ended_at_cleanup(subprocess.Popen(
                    vivived.command + ["sub\\level.txt"], stdin=subprocess.PIPE,
                    stdout=subprocess.PIPE, stderr=subprocess.PIPE, cwd=self.dir,
                ))
                # Every answer but the confirmation, which comes once the
                # name has gone bad.
                proc.stdin.write(self.STDIN[: -len(b"y" + CRLF)])
                proc.stdin.flush()
                out = self.read_until(proc, upto(self.TRANSCRIPT, CONFIRMATION + CRLF), 20)
                change()
                rest, err = proc.communicate(b"y" + CRLF, timeout=20)
                self.assertEqual(proc.returncode, 255)
                self.assertEqual(out + rest, self.TRANSCRIPT + report(message, b"1000:0142"))
                self.assertEqual(err, b"")
                self.assertEqual(self.files(), files)
                if files:
                    self.assertEqual(os.listdir(self.path("sub")), ["LEVEL.TXT"])

    def test_full_disk_keeps_what_the_disk_took(self):
        self.posix_only("prlimit's file size limit; its SIGXFSZ would end wine")
        if not shutil.which("prlimit"):
            self.skipTest("prlimit is missing")
        long_answers = [b"F" * 255] * 20
        stdin = answers_input(long_answers, [b"y"], [b"y"], b"y")
        proc = self.run_vivived(["full.txt"], stdin, prefix=("prlimit", "--fsize=1000", "--"))
        transcript = expected_transcript(long_answers, [b"y"], [b"y"], b"y")
        self.assert_done(proc, 255, transcript + report(b"Disk full", b"1000:01F0"))
        with open(self.path("FULL.TXT"), "rb") as f:
            self.assertEqual(f.read(), expected_file(long_answers, b"May", b"May")[:1000])

    def test_no_descriptor_left_for_the_file(self):
        self.posix_only("prlimit's limit of open descriptors")
        if not shutil.which("prlimit"):
            self.skipTest("prlimit is missing")
        with open(vivived.command[0], "rb") as f:
            if b"__asan_init" in f.read():
                self.skipTest("the sanitizers' own checks need descriptors of their own")
        # Standard input, output and error and the program's signal pipe take
        # the only five descriptors.
        proc = self.run_vivived(["many.txt"], self.STDIN, prefix=("prlimit", "--nofile=5", "--"))
        self.assert_fatal(proc, b"Too many files", b"1000:0142")
        self.assertEqual(self.files(), [])

    @unittest.skipUnless(hasattr(os, "memfd_create") and hasattr(fcntl, "F_SEAL_SHRINK"),
                         "needs memfd_create and file seals")
    def test_failed_cut_leaves_the_old_file_whole(self):
        self.posix_only("a memfd sealed against shrinking")
        # A memfd sealed against shrinking, reached by its /proc path, takes
        # writes but refuses the cut to length zero.
        old = b"old content, longer than the new file\r\n" * 400
        rows = [
            ("cut before the first full buffer", [b"F" * 255] * 20),
            ("cut at the closing", EMPTY),
        ]
        for name, answers in rows:
            with self.subTest(name):
                fd = os.memfd_create("old", os.MFD_ALLOW_SEALING)
                try:
                    os.write(fd, old)
                    fcntl.fcntl(fd, fcntl.F_ADD_SEALS, fcntl.F_SEAL_SHRINK)
                    proc = subprocess.run(
                        vivived.command + ["/proc/self/fd/%d" % fd],
                        input=answers_input(answers, [b"y"], [b"y"], b"y"),
                        capture_output=True, cwd=self.dir, pass_fds=(fd,), timeout=20,
                    )
                    transcript = expected_transcript(answers, [b"y"], [b"y"], b"y")
                    self.assert_done(proc, 255, transcript + report(b"Device I/O error", b"1000:01A6"))
                    self.assertEqual(os.pread(fd, len(old) + 1, 0), old)
                finally:
                    os.close(fd)

    def test_end_of_input_at_any_question(self):
        full = answers_input(EMPTY, [b"y"], [b"y"], b"y").split(CRLF)[:-1]
        for answered in (0, 1, 4, 8, 19, 20, 21, 22):
            with self.subTest(answered=answered):
                stdin = b"".join(text + CRLF for text in full[:answered]) + b"partial"
                proc = self.run_vivived(["EOF.TXT"], stdin)
                self.assertEqual(proc.returncode, 255)
                self.assertTrue(
                    proc.stdout.endswith(report(b"Input past end of file", b"1000:0312")),
                    proc.stdout[-200:],
                )
                self.assertNotIn(b"partial", proc.stdout)
                self.assertEqual(self.files(), [])

    def test_line_feed_only_input_does_not_split_into_lines(self):
        stdin = b"\n".join([b"a", b"b", b"y", b"y", b"y"]) + b"\n"
        proc = self.run_vivived(["LF.TXT"], stdin)
        expected = SEPARATOR + CRLF + LABELS[0] + report(b"Input past end of file", b"1000:0312")
        self.assert_done(proc, 255, expected)
        self.assertEqual(self.files(), [])


class ClosedStreamTest(VivivedCase):
    """Standard descriptors closed by the caller: the program's own pipe and
    files must not take their place."""

    def test_closed_standard_descriptors_behave_like_dev_null(self):
        stdin = answers_input(EMPTY, [b"y"], [b"y"], b"y")
        past_end = SEPARATOR + CRLF + LABELS[0] + report(b"Input past end of file", b"1000:0312")
        # (name, shell redirections, exit status, standard output or None, file written)
        rows = [
            ("input closed", "<&-", 255, past_end, False),
            ("input and output closed", "<&- >&-", 255, None, False),
            ("all three closed", "<&- >&- 2>&-", 255, None, False),
            ("output closed", ">&-", 0, None, True),
            ("output and error closed", ">&- 2>&-", 0, None, True),
        ]
        for name, closing, status, stdout, written in rows:
            with self.subTest(name):
                if vivived.windows and "<&- >&-" in closing:
                    continue  # wine itself cannot start without both
                for entry in os.listdir(self.dir):
                    os.unlink(self.path(entry))
                proc = self.run_vivived(
                    ["closed.txt"], stdin, prefix=("sh", "-c", 'exec "$0" "$@" ' + closing),
                    timeout=10,
                )
                self.assertEqual(proc.returncode, status, proc.stdout[-300:])
                if stdout is not None:
                    self.assertEqual(proc.stdout, stdout)
                self.assertEqual(proc.stderr, b"")
                if written:
                    with open(self.path("CLOSED.TXT"), "rb") as f:
                        self.assertEqual(f.read(), expected_file(EMPTY, b"May", b"May"))
                else:
                    self.assertEqual(self.files(), [])


def namespaces_work():
    """Whether this machine lets a test mount a tmpfs in a private mount namespace."""
    if os.geteuid() != 0 or not shutil.which("unshare"):
        return False
    probe = subprocess.run(
        ["unshare", "--mount", "--propagation", "private", "--",
         "mount", "-t", "tmpfs", "-o", "size=4k", "tmpfs", "/mnt"],
        capture_output=True,
    )
    return probe.returncode == 0


@unittest.skipUnless(namespaces_work(), "needs root and a private mount namespace for a tmpfs")
class FileSystemFaultTest(VivivedCase):
    """Real faults of a real file system: a tmpfs of one page that fills up,
    and one remounted read-only, each in a mount namespace of the test's own."""

    STDIN = answers_input([b"F" * 255] * 20, [b"y"], [b"y"], b"y")
    TRANSCRIPT = expected_transcript([b"F" * 255] * 20, [b"y"], [b"y"], b"y")
    FILE = expected_file([b"F" * 255] * 20, b"May", b"May")

    def run_on_disk(self, args, prepare, options):
        """Runs vivived in the directory `disk`, a fresh tmpfs mounted with
        `options` after `prepare` (shell commands) ran on it; the disk's
        files are copied out to `copy/` before the namespace goes away."""
        disk = self.path("disk")
        os.mkdir(disk)
        os.mkdir(self.path("copy"))
        # Under wine the files are opened by the wineserver: one of its own
        # starts in the namespace, its directory in tmp/ beside the disk
        # (wine takes it from TMPDIR), and is stopped before it goes away.
        wine = ""
        stop = ""
        if vivived.windows:
            os.mkdir(self.path("tmp"))
            wine = "TMPDIR=$PWD/../tmp; export TMPDIR; "
            stop = '"%s" -k; ' % (shutil.which("wineserver") or "/usr/lib/wine/wineserver64")
        script = (
            'mount -t tmpfs -o size=4k tmpfs disk && cd disk && %s && '
            'mount -o remount,%s tmpfs . && cd ../disk && %s'
            '"$0" "$@"; status=$?; %scp -p * ../copy/ 2>/dev/null; exit $status'
        ) % (prepare, options, wine, stop)
        return self.run_vivived(
            list(args), self.STDIN,
            prefix=("unshare", "--mount", "--propagation", "private", "--", "sh", "-c", script),
        )

    def copied(self):
        return sorted(os.listdir(self.path("copy")))

    def test_disk_full_partway_keeps_what_reached_the_disk(self):
        proc = self.run_on_disk(["full.txt"], "true", "rw")
        self.assert_done(proc, 255, self.TRANSCRIPT + report(b"Disk full", b"1000:01F0"))
        with open(self.path("copy/FULL.TXT"), "rb") as f:
            self.assertEqual(f.read(), self.FILE[:4096])

    def test_write_protected_disk(self):
        # Wine turns a read-only file system (EROFS) into access denied, not
        # into the write-protected disk (19) that Windows reports.
        self.posix_only("wine reports a read-only file system as access denied")
        rows = [
            ("an existing file", "old.txt", ["OLD.TXT"]),
            ("a new file", "new.txt", ["OLD.TXT"]),
        ]
        for name, arg, files in rows:
            with self.subTest(name):
                for d in ("disk", "copy", "tmp"):
                    shutil.rmtree(self.path(d), ignore_errors=True)
                proc = self.run_on_disk([arg], "printf 'old\\r\\n' > OLD.TXT", "ro")
                self.assert_done(proc, 255, self.TRANSCRIPT + report(b"Permission denied", b"1000:0142"))
                self.assertEqual(self.copied(), files)
                with open(self.path("copy/OLD.TXT"), "rb") as f:
                    self.assertEqual(f.read(), b"old\r\n")


class BreakTest(VivivedCase):
    def break_after(self, lines, wait_for):
        """Feeds the lines, waits until standard output is the transcript of
        those answers up to wait_for, then sends SIGINT; returns (status,
        stdout)."""
        proc = self.ended_at_cleanup(subprocess.Popen(
            vivived.command + ["brk.txt"],
            stdin=subprocess.PIPE,
            stdout=subprocess.PIPE,
            cwd=self.dir,
        ))
        proc.stdin.write(b"".join(text + CRLF for text in lines))
        proc.stdin.flush()
        # The transcript of a whole run with these answers first.
        answers = (lines + [b""] * 20)[:20]
        build, distribution, confirmation = (lines[20:] + [b"y"] * 3)[:3]
        full = expected_transcript(answers, [build], [distribution], confirmation)
        out = self.read_until(proc, upto(full, wait_for), 10)
        proc.send_signal(signal.SIGINT)
        # The signal alone ends the run: its input stays open until it has.
        proc.wait(timeout=10)
        rest = proc.stdout.read()
        proc.stdin.close()
        proc.stdout.close()
        return proc.returncode, out + rest

    def test_sigint_breaks_at_every_kind_of_question(self):
        rows = [
            ("at a question", [b"t", b"a"], LABELS[2]),
            ("at the build question", [b""] * 20, BUILD_QUESTION + CRLF),
            ("at the distribution question", [b""] * 20 + [b"y"], DISTRIBUTION_QUESTION + CRLF),
            ("at the confirmation", [b""] * 20 + [b"y", b"y"], CONFIRMATION + CRLF),
        ]
        for name, lines, wait_for in rows:
            with self.subTest(name):
                status, out = self.break_after(lines, wait_for)
                self.assertEqual(status, 0)
                self.assertEqual(out, out[: -len(b"*Break*")] + b"*Break*")
                self.assertTrue(out[: -len(b"*Break*")].endswith(wait_for))
                self.assertEqual(self.files(), [])

    def test_every_one_of_many_breaks_ends_the_run_by_the_break(self):
        """The break's handler runs on a thread of its own, which is still
        ending when the run ends the process: each break must end its run
        with the break's status all the same, never with a process killed."""
        for attempt in range(20):
            with self.subTest(attempt=attempt):
                status, out = self.break_after([b"t", b"a"], LABELS[2])
                self.assertEqual(status, 0)
                self.assertTrue(out.endswith(LABELS[2] + b"*Break*"), out[-80:])

    def test_ctrl_c_byte_breaks_after_the_typed_text(self):
        proc = self.run_vivived(["brk.txt"], b"typed\x03more\r\n")
        # The typed text is lost with the line; the output ends right after the prompt.
        self.assert_done(proc, 0, SEPARATOR + CRLF + LABELS[0] + b"*Break*")
        self.assertEqual(self.files(), [])


def read_available(fd):
    """What the pipe behind the non-blocking fd holds now."""
    data = b""
    while True:
        try:
            chunk = os.read(fd, 65536)
        except BlockingIOError:
            return data
        if not chunk:
            return data
        data += chunk


class StalledOutputTest(VivivedCase):
    """Output whose reader stops reading, in a pipe of one page: a break,
    SIGTERM and SIGHUP must still end the run."""

    LONG = [b"S" * 255] * 20
    PAGE = 4096
    # (signal, exit status as subprocess gives it)
    SIGNALS = [
        (signal.SIGTERM, -signal.SIGTERM),
        (signal.SIGHUP, -signal.SIGHUP),
        (signal.SIGINT, 0),
    ]

    def start(self, args, stdin, stdout):
        with open(self.path("answers"), "wb") as f:
            f.write(stdin)
        with open(self.path("answers"), "rb") as answers:
            return subprocess.Popen(vivived.command + args, stdin=answers, stdout=stdout, cwd=self.dir)

    def wait_stalled(self, proc):
        """Waits until the program sleeps in a write to a full pipe."""
        deadline = time.monotonic() + 10
        while True:
            self.assertIsNone(proc.poll(), "the program ended before its output stalled")
            with open("/proc/%d/wchan" % proc.pid) as f:
                if f.read().endswith("pipe_write"):
                    return
            self.assertLess(time.monotonic(), deadline, "the output never stalled")
            time.sleep(0.01)

    def test_signals_end_a_run_whose_standard_output_stalls(self):
        self.posix_only("SIGTERM and SIGHUP, and the kernel's wait channel of the writer")
        refused = [b"x" * 255] * 10 + [b"y"]
        transcript = expected_transcript(self.LONG, refused, [b"y"], b"n")
        for number, status in self.SIGNALS:
            with self.subTest(signal=signal.Signals(number).name):
                reader, writer = os.pipe()
                fcntl.fcntl(reader, fcntl.F_SETPIPE_SZ, self.PAGE)
                os.set_blocking(reader, False)
                try:
                    proc = self.start(
                        ["stall.txt"], answers_input(self.LONG, refused, [b"y"], b"n"), writer
                    )
                    os.close(writer)
                    writer = None
                    self.wait_stalled(proc)
                    proc.send_signal(number)
                    self.assertEqual(proc.wait(timeout=10), status)
                    out = read_available(reader)
                    self.assertTrue(out)
                    self.assertEqual(out, transcript[: len(out)])
                    self.assertEqual(self.files(), ["answers"])
                finally:
                    os.close(reader)
                    if writer is not None:
                        os.close(writer)
                    if proc.poll() is None:
                        proc.kill()
                        proc.wait()

    def test_signals_end_a_run_whose_output_file_stalls(self):
        self.posix_only("a FIFO as the output file")
        fifo = self.path("FIFO.TXT")
        os.mkfifo(fifo)
        stdin = answers_input(self.LONG, [b"y"], [b"y"], b"y")
        transcript = expected_transcript(self.LONG, [b"y"], [b"y"], b"y")
        content = expected_file(self.LONG, b"May", b"May")
        for number, status in self.SIGNALS:
            with self.subTest(signal=signal.Signals(number).name):
                reader = os.open(fifo, os.O_RDONLY | os.O_NONBLOCK)
                fcntl.fcntl(reader, fcntl.F_SETPIPE_SZ, self.PAGE)
                try:
                    proc = self.start(["fifo.txt"], stdin, subprocess.PIPE)
                    self.wait_stalled(proc)
                    proc.send_signal(number)
                    out, _ = proc.communicate(timeout=10)
                    self.assertEqual(proc.returncode, status)
                    self.assertEqual(out, transcript + (b"*Break*" if number == signal.SIGINT else b""))
                    self.assertEqual(read_available(reader), content[: self.PAGE])
                finally:
                    os.close(reader)
                    if proc.poll() is None:
                        proc.kill()
                        proc.wait()

    def test_a_break_ends_the_run_when_standard_output_fills_while_it_waits(self):
        self.posix_only("the kernel's wait channel of the reader")
        # The break comes while the program waits for an answer, and only then
        # does its own output find the pipe full: the break's message has no
        # room, and the run still ends.
        reader, writer = os.pipe()
        keys, typing = os.pipe()
        fcntl.fcntl(reader, fcntl.F_SETPIPE_SZ, self.PAGE)
        os.set_blocking(reader, False)
        proc = subprocess.Popen(vivived.command + ["full.txt"], stdin=keys, stdout=writer, cwd=self.dir)
        try:
            os.write(typing, b"Title" + CRLF)
            deadline = time.monotonic() + 10
            seen = b""
            while LABELS[1] not in seen:
                self.assertLess(time.monotonic(), deadline, "the second question never came")
                time.sleep(0.01)
                seen += read_available(reader)
            os.set_blocking(writer, False)
            try:
                while True:
                    os.write(writer, b"x")
            except BlockingIOError:
                pass
            proc.send_signal(signal.SIGINT)
            self.assertEqual(proc.wait(timeout=10), 0)
            self.assertEqual(self.files(), [])
        finally:
            for fd in (reader, writer, keys, typing):
                os.close(fd)
            if proc.poll() is None:
                proc.kill()
                proc.wait()

    def test_an_end_by_signal_while_a_fatal_report_stalls_ends_by_that_signal(self):
        self.posix_only("SIGTERM, and the kernel's wait channel of the writer")
        # The first question fits in the pipe and the report of the end of
        # input that follows it does not; SIGTERM comes while the report
        # waits, and the caller must see SIGTERM, not the report's 255.
        out = subprocess.run(vivived.command + ["end.txt"], stdin=subprocess.DEVNULL,
                             capture_output=True, cwd=self.dir).stdout
        question = out.index(CRLF + b"Input past end of file")
        reader, writer = os.pipe()
        fcntl.fcntl(reader, fcntl.F_SETPIPE_SZ, self.PAGE)
        os.write(writer, b"x" * (self.PAGE - question))
        proc = self.start(["end.txt"], b"", writer)
        try:
            self.wait_stalled(proc)
            proc.send_signal(signal.SIGTERM)
            self.assertEqual(proc.wait(timeout=10), -signal.SIGTERM)
            self.assertEqual(self.files(), ["answers"])
        finally:
            os.close(reader)
            os.close(writer)
            if proc.poll() is None:
                proc.kill()
                proc.wait()


class IgnoredSignalTest(VivivedCase):
    def test_signals_ignored_at_start_stay_ignored(self):
        self.posix_only("signals other than SIGINT")
        # As under nohup, or after trap '' INT in the calling script.
        lines = answers_input(EMPTY, [b"y"], [b"y"], b"y").split(CRLF)[:-1]
        for number in (signal.SIGHUP, signal.SIGINT, signal.SIGTERM, signal.SIGQUIT,
                       signal.SIGUSR1):
            with self.subTest(signal=signal.Signals(number).name):
                target = self.path("IGN.TXT")
                if os.path.exists(target):
                    os.unlink(target)
                proc = subprocess.Popen(
                    vivived.command + ["ign.txt"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                    cwd=self.dir, preexec_fn=lambda: signal.signal(number, signal.SIG_IGN),
                )
                proc.stdin.write(b"".join(text + CRLF for text in lines[:2]))
                proc.stdin.flush()
                out = b""
                deadline = time.monotonic() + 10
                while not out.endswith(LABELS[2]) and time.monotonic() < deadline:
                    if select.select([proc.stdout], [], [], 0.1)[0]:
                        out += os.read(proc.stdout.fileno(), 65536)
                proc.send_signal(number)
                time.sleep(0.2)
                self.assertIsNone(proc.poll(), "the ignored signal ended the run")
                rest, _ = proc.communicate(b"".join(text + CRLF for text in lines[2:]), timeout=10)
                self.assertEqual(proc.returncode, 0)
                self.assertEqual(out + rest, expected_transcript(EMPTY, [b"y"], [b"y"], b"y"))
                with open(target, "rb") as f:
                    self.assertEqual(f.read(), expected_file(EMPTY, b"May", b"May"))


class ControlByteTest(VivivedCase):
    def test_control_bytes_in_redirected_input_are_keys(self):
        # The editing rules are the line editor's unit tests; this is the way
        # redirected bytes reach the editor: runs of characters taken whole,
        # control bytes as their keys (11 Home, 18 Ins, 14 End), a beep for 7
        # written before the finished line, and Ctrl+T (20) showing nothing.
        typed = b"bc\x0b\x12a\x0e\x07d\x14\x80\xff"
        answers = [b"abcd\x80\xff"] + [b""] * 19
        stdin = typed + CRLF + answers_input([b""] * 19, [b"y"], [b"y"], b"y")
        proc = self.run_vivived(["ctl.txt"], stdin)
        expected = expected_transcript(answers, [b"y"], [b"y"], b"y")
        expected = expected.replace(LABELS[0], LABELS[0] + b"\a", 1)
        self.assert_done(proc, 0, expected)
        with open(self.path("CTL.TXT"), "rb") as f:
            self.assertEqual(f.read(), expected_file(answers, b"May", b"May"))


def strace_works():
    if not shutil.which("strace"):
        return False
    probe = subprocess.run(["strace", "-o", "/dev/null", "true"], capture_output=True)
    return probe.returncode == 0


@unittest.skipUnless(strace_works(), "strace is missing or cannot trace here")
class WriteCountTest(VivivedCase):
    def file_writes(self, answers):
        """The sizes of the write calls that reach the output file."""
        log = self.path("strace.log")
        stdin = answers_input(answers, [b"y"], [b"y"], b"y")
        if vivived.windows:
            return self.file_writes_on_wine(stdin, log, answers)
        proc = self.run_vivived(
            ["out.txt"], stdin, prefix=("strace", "-qq", "-e", "trace=openat,write", "-o", log, "--")
        )
        self.assertEqual(proc.returncode, 0)
        fd = None
        sizes = []
        with open(log) as f:
            for line in f:
                if line.startswith("openat(") and '"OUT.TXT"' in line:
                    fd = line.rsplit("=", 1)[1].strip()
                elif fd is not None and line.startswith("write(%s," % fd):
                    sizes.append(int(line.rsplit("=", 1)[1]))
        os.unlink(log)
        with open(self.path("OUT.TXT"), "rb") as f:
            self.assertEqual(f.read(), expected_file(answers, b"May", b"May"))
        return sizes

    def file_writes_on_wine(self, stdin, log, answers):
        """The same under wine: each WriteFile to the file is one write of
        the process (or of a thread of it) on a descriptor of the file,
        which strace names with -y. (Wine sets the end of a new, empty file
        with a pwrite64 of one byte of its own, which is no WriteFile and
        is not counted.)

        Where no wineserver runs, the run starts one, with the services of
        the prefix, all under strace: the filter of --seccomp-bpf spares them
        most of its stops, and the run is given the time they take."""
        proc = self.run_vivived(
            ["out.txt"], stdin, timeout=120,
            prefix=("strace", "-f", "--seccomp-bpf", "-qq", "-y", "-e", "trace=write,writev",
                    "-o", log, "--"),
        )
        self.assertEqual(proc.returncode, 0)
        # A call that another thread's call interrupts in the log ends in
        # "<unfinished ...>"; its result follows in "<... write resumed>".
        sizes = []
        call = re.compile(r"^(\d+)\s+(?:write|writev)\(\d+<[^>]*/OUT\.TXT>,.*?(?:= (\d+)|<unfinished \.\.\.>)$")
        resumed = re.compile(r"^(\d+)\s+<\.\.\. (?:write|writev) resumed>.*= (\d+)$")
        unfinished = set()
        with open(log) as f:
            for line in f:
                line = line.rstrip("\n")
                match = call.match(line)
                if match and match.group(2) is not None:
                    sizes.append(int(match.group(2)))
                elif match:
                    unfinished.add(match.group(1))
                elif (match := resumed.match(line)) and match.group(1) in unfinished:
                    unfinished.discard(match.group(1))
                    sizes.append(int(match.group(2)))
        os.unlink(log)
        with open(self.path("OUT.TXT"), "rb") as f:
            self.assertEqual(f.read(), expected_file(answers, b"May", b"May"))
        return sizes

    def test_one_write_per_512_bytes_plus_the_rest(self):
        base = len(expected_file(EMPTY, b"May", b"May"))
        exactly_512 = [b"t" * (512 - base)] + [b""] * 19
        rows = [
            ("all empty", EMPTY),
            ("exactly 512 bytes", exactly_512),
            ("long answers", [b"w" * 255] * 20),
        ]
        for name, answers in rows:
            with self.subTest(name):
                size = len(expected_file(answers, b"May", b"May"))
                expected = [512] * (size // 512)
                if size % 512:
                    expected.append(size % 512)
                self.assertEqual(self.file_writes(answers), expected)


class FailedStandardOutputTest(VivivedCase):
    """A write to standard output that fails ends the run through the fatal
    report, which then goes to standard error: status 255, no key prompt,
    the output file as it was left."""

    STDIN = answers_input(EMPTY, [b"y"], [b"y"], b"y")

    def run_with_output(self, stdout, stdin, prefix=(), args=("out.txt",)):
        proc = subprocess.run(
            list(prefix) + vivived.command + list(args),
            input=stdin,
            stdout=stdout,
            stderr=subprocess.PIPE,
            cwd=self.dir,
            timeout=20,
        )
        return proc

    def test_full_device(self):
        with open("/dev/full", "wb") as full:
            proc = self.run_with_output(full, self.STDIN)
        self.assertEqual(proc.returncode, 255)
        self.assertEqual(proc.stderr, report(b"Disk full", b"1000:02C4"))
        # It failed at the first question, long before the confirmation.
        self.assertEqual(self.files(), [])

    def test_pipe_whose_reader_is_gone(self):
        reader, writer = os.pipe()
        os.close(reader)
        try:
            proc = self.run_with_output(writer, self.STDIN)
        finally:
            os.close(writer)
        self.assertEqual(proc.returncode, 255)
        self.assertEqual(proc.stderr, report(b"Device I/O error", b"1000:02C4"))
        self.assertEqual(self.files(), [])

    OLD = b"the old file\r\n"

    def old_file(self):
        with open(self.path("OUT.TXT"), "wb") as f:
            f.write(self.OLD)

    def assert_old_file(self, why):
        with open(self.path("OUT.TXT"), "rb") as f:
            self.assertEqual(f.read(), self.OLD, why)

    def test_output_that_fails_at_the_last_line_leaves_the_old_file(self):
        self.posix_only("prlimit's file size limit")
        if not shutil.which("prlimit"):
            self.skipTest("prlimit is missing")
        # Build questions asked again make the transcript longer than the
        # file, so that only standard output reaches the limit. Everything
        # printed goes out before the file is opened: standard output fails
        # there, and the old file is neither opened nor cut. The limits: just
        # after the first question's wait, halfway, at the last line.
        replies = [b"x"] * 10 + [b"y"]
        stdin = answers_input(EMPTY, replies, [b"y"], b"y")
        transcript = expected_transcript(EMPTY, replies, [b"y"], b"y")
        first_wait = len(SEPARATOR + CRLF + LABELS[0])
        self.assertLess(len(expected_file(EMPTY, b"May", b"May")), len(transcript) - 1)
        os.mkdir(self.path("log"))
        for limit in (first_wait + 1, len(transcript) // 2, len(transcript) - 1):
            with self.subTest(limit=limit):
                self.old_file()
                with open(self.path("log/stdout"), "wb") as out:
                    proc = self.run_with_output(
                        out, stdin, prefix=("prlimit", "--fsize=%d" % limit, "--")
                    )
                self.assertEqual(proc.returncode, 255)
                self.assertEqual(proc.stderr, report(b"Disk full", b"1000:02C4"))
                with open(self.path("log/stdout"), "rb") as f:
                    self.assertEqual(f.read(), transcript[:limit])
                self.assert_old_file("standard output failed before the file was opened")

    def test_pipe_whose_reader_leaves_after_the_first_question(self):
        self.posix_only("a reader that leaves while the program waits")
        # The reader takes what comes before the first wait for input, then
        # leaves; only then does the input come, all at once, so that the
        # program waits no more until the file.
        self.old_file()
        first = SEPARATOR + CRLF + LABELS[0]
        reader, writer = os.pipe()
        proc = subprocess.Popen(
            vivived.command + ["out.txt"], stdin=subprocess.PIPE, stdout=writer,
            stderr=subprocess.PIPE, cwd=self.dir,
        )
        os.close(writer)
        got = b""
        try:
            while len(got) < len(first):
                ready, _, _ = select.select([reader], [], [], 10)
                chunk = os.read(reader, len(first) - len(got)) if ready else b""
                if not chunk:
                    break
                got += chunk
        finally:
            os.close(reader)
        self.assertEqual(got, first)
        _, stderr = proc.communicate(self.STDIN, timeout=20)
        self.assertEqual(proc.returncode, 255)
        self.assertEqual(stderr, report(b"Device I/O error", b"1000:02C4"))
        self.assert_old_file("standard output failed before the file was opened")

    def test_file_named_as_standard_output_follows_the_transcript(self):
        self.posix_only("/dev/stdout")
        # The file is opened only once the transcript up to the confirmation
        # is out, and the transcript is not written again after it: through
        # a pipe the file follows the transcript; in a regular file, the
        # same file, the file's cut to zero takes the transcript away.
        replies = [b"maybe", b"y"]
        stdin = answers_input(EMPTY, replies, [b"n"], b"y")
        transcript = expected_transcript(EMPTY, replies, [b"n"], b"y")
        written = expected_file(EMPTY, b"May", b"May Not")
        rows = [
            ("| cat", None, transcript + written),
            ("> out.txt", "wb", written),
            (">> out.txt", "ab", written),
        ]
        for shell, mode, expected in rows:
            with self.subTest(shell=shell):
                if mode is None:
                    proc = subprocess.run(
                        vivived.command + ["/dev/stdout"], input=stdin, capture_output=True,
                        cwd=self.dir, timeout=20,
                    )
                    got = proc.stdout
                else:
                    self.old_file()
                    with open(self.path("OUT.TXT"), mode) as out:
                        proc = self.run_with_output(out, stdin, args=["/dev/stdout"])
                    with open(self.path("OUT.TXT"), "rb") as f:
                        got = f.read()
                self.assertEqual((proc.returncode, proc.stderr), (0, b""))
                self.assertEqual(got, expected)


if __name__ == "__main__":
    runners.main(runners.TWIN)
