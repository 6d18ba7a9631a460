#!/usr/bin/env python3
"""Counts the bytes vivived writes to a pseudo-terminal for one keystroke,
checks what a dumb terminal receives, and how the terminal is left by the
signals that end a run, by a stop, and when it was found non-blocking or
stopped with Ctrl+S.

Usage: pty_test.py PATH_TO_VIVIVED [unittest options]

The runs on a pseudo-terminal are in runners.py.
"""

import fcntl
import os
import resource
import select
import signal
import struct
import subprocess
import sys
import termios
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import runners  # noqa: E402
from oracle import (  # noqa: E402
    CRLF,
    KEY_PROMPT,
    SHAPE_REQUEST,
    EMPTY,
    answers_input,
    expected_file,
    expected_transcript,
    report,
)
from runners import PtyCase, process_state, vivived  # noqa: E402

TITLE = b"Title                :"


class KeystrokeBytesTest(PtyCase):
    def test_typing_sends_only_what_changed(self):
        run = self.start()
        self.assertTrue(run.read_until(b"Title"))
        run.read_until_quiet()
        run.send(b"abcdefghij")
        run.read_until_quiet()

        run.send(b"k")
        at_end = run.read_until_quiet()
        self.assertIn(b"k", at_end)
        self.assertLessEqual(len(at_end), 16, at_end)

        run.send(b"\x1b[H")  # Home
        run.read_until_quiet()
        run.send(b"\x1b[2~")  # Ins
        run.read_until_quiet()
        run.send(b"X")
        in_middle = run.read_until_quiet()
        self.assertIn(b"Xabcdefghijk", in_middle)
        # The tail is rewritten once, with little more than cursor moves around it.
        self.assertLessEqual(len(in_middle), len(b"Xabcdefghijk") + 24, in_middle)

        run.send(b"\x1b[F")  # End
        run.read_until_quiet()
        run.send(b"\x1b[D")  # Left: only the cursor moves
        left = run.read_until_quiet()
        self.assertLessEqual(len(left), 16, left)
        self.assertNotIn(b"abc", left)


class NonBlockingTerminalTest(PtyCase):
    def test_a_terminal_left_non_blocking_neither_spins_nor_ignores_signals(self):
        run = self.start(nonblocking=True)
        self.assertTrue(run.read_until(b"Title"))
        run.read_until_quiet()
        # A resize wakes the wait for a key while no key is there to read.
        os.kill(run.proc.pid, signal.SIGWINCH)
        run.read_until_quiet()
        before = run.cpu_seconds()
        time.sleep(0.5)
        self.assertLess(run.cpu_seconds() - before, 0.2, "the program spins")
        run.send(b"abc")
        self.assertTrue(run.read_until(b"abc"), "the typing is not shown")
        os.kill(run.proc.pid, signal.SIGTERM)
        self.assertEqual(run.proc.wait(timeout=5), -signal.SIGTERM)
        self.assertEqual(termios.tcgetattr(run.slave), run.settings)
        self.assertFalse(os.get_blocking(run.slave), "the terminal's flags were changed")


class StoppedTerminalTest(PtyCase):
    # (signal, exit status as subprocess gives it)
    SIGNALS = [(signal.SIGTERM, -signal.SIGTERM), (signal.SIGHUP, -signal.SIGHUP), (signal.SIGINT, 0)]

    def test_signals_end_a_run_on_a_terminal_stopped_with_ctrl_s(self):
        path = os.path.join(self.dir, "answers")
        with open(path, "wb") as f:
            f.write(answers_input(EMPTY, [b"y"], [b"y"], b"y")[:-3])  # no confirmation
        for number, status in self.SIGNALS:
            with self.subTest(signal=signal.Signals(number).name):
                with open(path, "rb") as stdin:
                    run = self.start(stdin=stdin, stopped=True)
                time.sleep(0.3)
                self.assertIsNone(run.proc.poll(), "the program did not wait for the terminal")
                self.assertEqual(run.read_until_quiet(quiet=0.05), b"")
                run.proc.send_signal(number)
                self.assertEqual(run.proc.wait(timeout=5), status)

    def test_signals_end_a_run_whose_terminal_is_stopped_while_it_waits(self):
        # Ctrl+S comes while the program waits for an answer: the writes of
        # the ending find the terminal stopped, and the run still ends.
        for number, status in self.SIGNALS:
            with self.subTest(signal=signal.Signals(number).name):
                keys, typing = os.pipe()
                try:
                    run = self.start(stdin=keys)
                    self.assertTrue(run.read_until(b"Title"), "the first question never came")
                    run.read_until_quiet(quiet=0.1)
                    run.send(b"\x13")
                    time.sleep(0.1)
                    run.proc.send_signal(number)
                    self.assertEqual(run.proc.wait(timeout=5), status)
                finally:
                    os.close(keys)
                    os.close(typing)


def allow_core_dumps():
    resource.setrlimit(resource.RLIMIT_CORE, (resource.RLIM_INFINITY, resource.RLIM_INFINITY))


class EndingSignalTest(PtyCase):
    # (signal, whose default action dumps core)
    ROWS = [
        (signal.SIGTERM, False), (signal.SIGHUP, False), (signal.SIGQUIT, True),
        (signal.SIGUSR1, False), (signal.SIGUSR2, False), (signal.SIGALRM, False),
        (signal.SIGVTALRM, False), (signal.SIGPROF, False), (signal.SIGXCPU, True),
        (signal.SIGIO, False), (signal.SIGPWR, False), (signal.SIGSTKFLT, False),
        (signal.SIGRTMIN, False), (signal.SIGRTMAX, False),
    ]

    def test_every_ending_signal_gives_the_terminal_back_and_ends_by_that_signal(self):
        # A sanitizer build turns core dumps off unless told otherwise.
        asan = {"ASAN_OPTIONS": os.environ.get("ASAN_OPTIONS", "") + ":disable_coredump=0"}
        for number, core in self.ROWS:
            with self.subTest(signal=signal.Signals(number).name):
                run = self.start(preexec_fn=allow_core_dumps if core else None, extra_env=asan)
                self.assertTrue(run.read_until(b"Title"))
                run.send(b"abc")
                self.assertTrue(run.read_until(b"abc"))
                run.read_until_quiet(quiet=0.1)
                os.kill(run.proc.pid, number)
                _, status = os.waitpid(run.proc.pid, 0)
                run.proc.returncode = -number
                self.assertTrue(os.WIFSIGNALED(status), status)
                self.assertEqual(os.WTERMSIG(status), number)
                self.assertEqual(os.WCOREDUMP(status), core)
                self.assertEqual(termios.tcgetattr(run.slave), run.settings, "left raw")
                ending = run.read_until_quiet(quiet=0.1)
                for restore in (b"\x1b[r", b"\x1b[?7h", b"\x1b[?25h"):
                    self.assertIn(restore, ending)


class KeyboardWithoutScreenTest(PtyCase):
    def wait_raw(self, run, raw):
        deadline = time.monotonic() + 5
        while bool(termios.tcgetattr(run.slave)[3] & termios.ICANON) == raw:
            self.assertLess(time.monotonic(), deadline, "raw mode is %s" % ("off" if raw else "on"))
            time.sleep(0.01)

    def test_keyboard_is_raw_again_after_a_stop(self):
        # Standard output a file and no controlling terminal: a keyboard and
        # no screen.
        with open(os.path.join(self.dir, "transcript"), "wb") as out:
            run = self.start(stdout=out)
        self.wait_raw(run, True)
        # The continue only once the stop is taken: a SIGCONT sent at once
        # would discard the pending SIGTSTP.
        os.kill(run.proc.pid, signal.SIGTSTP)
        time.sleep(0.3)
        os.kill(run.proc.pid, signal.SIGCONT)
        time.sleep(0.3)
        self.wait_raw(run, True)
        run.send(b"".join(text + b"\r" for text in [b"typed"] + [b""] * 19 + [b"y", b"y", b"y"]))
        self.assertEqual(run.proc.wait(timeout=5), 0)
        self.assertEqual(termios.tcgetattr(run.slave), run.settings)
        answers = [b"typed"] + [b""] * 19
        with open(os.path.join(self.dir, "transcript"), "rb") as f:
            self.assertEqual(f.read(), expected_transcript(answers, [b"y"], [b"y"], b"y"))
        with open(os.path.join(self.dir, "LEVEL.TXT"), "rb") as f:
            self.assertEqual(f.read(), expected_file(answers, b"May", b"May"))


class CharacterBytesTest(PtyCase):
    def test_a_character_code_page_437_lacks_is_one_beep(self):
        run = self.start()
        self.assertTrue(run.read_until(b"Title"))
        run.read_until_quiet()
        run.send("a—b".encode())
        out = run.read_until_quiet()
        self.assertEqual(out.count(b"\a"), 1, out)
        self.assertIn(b"a", out)
        self.assertIn(b"b", out)
        run.send("é".encode())
        out = run.read_until_quiet()
        self.assertNotIn(b"\a", out)
        self.assertIn("é".encode(), out)  # one cell, shown as its character


class CursorShapeTest(PtyCase):
    def end_by_sigterm(self, run):
        run.proc.send_signal(signal.SIGTERM)
        run.proc.wait(timeout=5)
        run.read_until_quiet(quiet=0.1)
        return run.output[run.output.rindex(b"\x1b[?7h"):]

    def test_the_shape_the_terminal_reports_comes_back_at_the_end(self):
        run = self.start()
        self.assertTrue(run.read_until(SHAPE_REQUEST))
        # A key typed before the answer, the answers, a key after them.
        run.send(b"x\x1bP1$r6 q\x1b\\\x1b[?62;22cy")
        # The first question is drawn without waiting for the answers: the
        # keys come with it or after it, in an update of their own.
        self.assertTrue(run.read_until(b"xy"), run.output)
        self.assertRegex(run.output, rb":(\x1b\[\d q\x1b\[\?25h)?xy")
        run.read_until_quiet()
        end = self.end_by_sigterm(run)
        self.assertIn(b"\x1b[6 q", end)
        self.assertNotIn(b"\x1b[0 q", end)
        self.assertNotIn(b"\a", run.output)

    def test_the_shape_in_utf8_c1_form_split_before_its_st_comes_back_at_the_end(self):
        # The runs have a UTF-8 locale: the answer with U+0090 and U+009C,
        # its terminator 60 ms after the rest.
        run = self.start()
        self.assertTrue(run.read_until(SHAPE_REQUEST))
        play(run, [(0, b"\xc2\x90" b"1$r2 q"), (60, b"\xc2\x9c\x1b[?62;22c")])
        self.assertTrue(run.read_until(b"Title"), run.output)
        run.read_until_quiet()
        end = self.end_by_sigterm(run)
        self.assertIn(b"\x1b[2 q", end)
        self.assertNotIn(b"\x1b[0 q", end)

    def test_a_terminal_that_answers_neither_delays_the_start_briefly(self):
        run = self.start()
        run.send(b"ab")  # typed before the program asks
        self.assertTrue(run.read_until(SHAPE_REQUEST))
        asked = time.monotonic()
        self.assertTrue(run.read_until(b"Title"))
        self.assertLess(time.monotonic() - asked, 1.0)
        # The keys come with the first question or after it, in an update of
        # their own, depending on whether they were there when it was drawn.
        self.assertTrue(run.read_until(b"ab"), run.output)
        self.assertRegex(run.output, rb":(\x1b\[\d q\x1b\[\?25h)?ab")
        end = self.end_by_sigterm(run)
        self.assertIn(b"\x1b[0 q", end)

    def test_an_answer_after_the_wait_is_still_no_keys(self):
        run = self.start()
        self.assertTrue(run.read_until(b"Title"))
        run.read_until_quiet()
        run.send(b"a\x1bP1$r4 q\x1b\\\x1b[?1;2cb")
        self.assertTrue(run.read_until(b"ab"), run.output)
        run.read_until_quiet()
        self.assertNotIn(b"\a", run.output)
        end = self.end_by_sigterm(run)
        self.assertIn(b"\x1b[4 q", end)


def wait_taken(run, timeout=5.0):
    """Waits until the program has read every byte sent to it so far (the
    terminal holds none for it), reading what it writes meanwhile."""
    deadline = time.monotonic() + timeout
    run.read_once(0.005)
    while time.monotonic() < deadline:
        held = struct.unpack("i", fcntl.ioctl(run.slave, termios.FIONREAD, b"\0" * 4))[0]
        if held == 0:
            return
        run.read_once(0.002)
    raise AssertionError("the program does not read its keys")


def play(run, steps):
    """Sends each step's bytes the given milliseconds after the program has
    read the step before, so that they reach it that far apart at least."""
    for ms, data in steps:
        deadline = time.monotonic() + ms / 1000
        while time.monotonic() < deadline:
            run.read_once(max(0.0, min(0.005, deadline - time.monotonic())))
        run.send(data)
        wait_taken(run)


REST_OF_THE_ANSWERS = b"\r" * 19 + b"y\ry\ry\r"


class TimedKeysCase(PtyCase):
    def finish(self, run, what, status=0):
        self.assertEqual(self.wait_end(run, what, timeout=10), status, what)

    def assert_first_answer(self, what, answer):
        with open(os.path.join(self.dir, "LEVEL.TXT"), "rb") as f:
            self.assertEqual(f.read(), expected_file([answer] + [b""] * 19, b"May", b"May"), what)
        os.remove(os.path.join(self.dir, "LEVEL.TXT"))

    def play_rows(self, rows, at_request=False):
        """Each row: its name, the steps (milliseconds after the step before,
        bytes) that type the first answer and its Enter, the answer the file
        must hold. The steps begin once the program asks the terminal (with
        at_request), or at the first question."""
        for name, steps, answer in rows:
            with self.subTest(name):
                run = self.start()
                if at_request:
                    self.assertTrue(run.read_until(SHAPE_REQUEST), "%s: not asked" % name)
                else:
                    self.assertTrue(run.read_until(b"Title"), "%s: no first question" % name)
                play(run, steps)
                run.send(REST_OF_THE_ANSWERS)
                self.finish(run, name)
                self.assert_first_answer(name, answer)
                run.close()
                self.runs.remove(run)


class AltKeyTest(TimedKeysCase):
    # Alt+Shift+P, Alt+], Alt+_, Alt+^ and Alt+Shift+X send ESC and the byte
    # that begins a control string; the keys typed after them are keys.
    ALT_KEYS = [("Alt+Shift+P", b"\x1bP"), ("Alt+]", b"\x1b]"), ("Alt+_", b"\x1b_"),
                ("Alt+^", b"\x1b^"), ("Alt+Shift+X", b"\x1bX")]

    def test_what_is_typed_after_an_alt_key_is_typed(self):
        rows = []
        for name, alt in self.ALT_KEYS:
            rows += [
                ("%s, then typing" % name, [(0, b"ab"), (30, alt), (30, b"c"), (30, b"d"), (30, b"\r")],
                 b"abcd"),
                ("%s, then a key held down" % name, [(0, alt)] + [(30, b"x")] * 12 + [(30, b"\r")],
                 b"x" * 12),
                ("%s, then Enter 20 ms after" % name, [(0, b"ab"), (30, alt), (20, b"\r")], b"ab"),
            ]
        self.play_rows(rows)

    def test_alt_and_a_letter_in_one_read_keep_the_answer(self):
        # VTE, kitty and xterm with metaSendsEscape send Alt+B as Esc and b
        # in one write: Alt with a letter beeps and changes nothing. A lone
        # Esc, the letter past its wait, still erases the line.
        self.play_rows([
            ("Alt+B", [(0, b"Courtyard"), (30, b"\x1bb"), (30, b"\r")], b"Courtyard"),
            ("Alt+F", [(0, b"Courtyard"), (30, b"\x1bf"), (30, b"\r")], b"Courtyard"),
            ("Alt+B, then typing", [(0, b"Court"), (30, b"\x1bb"), (30, b"yard\r")], b"Courtyard"),
            ("Esc, then b past its wait", [(0, b"Courtyard"), (30, b"\x1b"), (80, b"b\r")], b"b"),
        ])

    def test_ctrl_c_right_after_an_alt_key_breaks(self):
        for name, alt in self.ALT_KEYS:
            with self.subTest(name):
                run = self.start()
                self.assertTrue(run.read_until(b"Title"), name)
                play(run, [(0, b"ab"), (30, alt), (20, b"\x03")])
                self.assertTrue(run.read_until(b"*Break*"), "%s: no break; %r" % (name, run.output[-200:]))
                self.assertTrue(run.read_until(KEY_PROMPT.encode()), name)
                time.sleep(0.4)
                run.send(b"x")
                self.finish(run, name)
                self.assertFalse(os.path.exists(os.path.join(self.dir, "LEVEL.TXT")), name)
                run.close()
                self.runs.remove(run)


class SplitAnswerTest(TimedKeysCase):
    def test_an_awaited_answer_split_over_a_slow_link_is_no_keys(self):
        # The parts come more than the 40 ms a lone Esc waits for apart,
        # within a second of the request.
        self.play_rows([
            ("device attributes", [(0, b"\x1b[?62;"), (300, b"22c"), (50, b"ab\r")], b"ab"),
            ("cursor shape before its ST", [(0, b"xy\x1bP1$r2 q"), (300, b"\x1b\\\x1b[?62;22c"),
                                            (50, b"cd\r")], b"xycd"),
            ("cursor shape inside its ST", [(0, b"xy\x1bP1$r2 q\x1b"), (300, b"\\\x1b[?62;22c"),
                                            (50, b"cd\r")], b"xycd"),
            ("after its ESC", [(0, b"\x1b"), (300, b"P1$r2 q\x1b\\\x1b[?6c"), (50, b"ab\r")], b"ab"),
            ("in three parts", [(0, b"ab\x1bP1"), (150, b"$r2 q\x1b\\\x1b[?6"), (150, b"4;1c"),
                                (50, b"cd\r")], b"abcd"),
        ], at_request=True)


    def test_a_c1_answer_split_over_a_slow_link_is_no_keys(self):
        # The runs have a UTF-8 locale: the answers with their controls as
        # characters U+0090, U+009C and U+009B, the parts 60 ms apart.
        self.play_rows([
            ("after its first byte", [(0, b"ab\xc2"), (60, b"\x90" b"1$r2 q\xc2\x9c\x1b[?62;22c"),
                                      (50, b"cd\r")], b"abcd"),
            ("after its DCS", [(0, b"ab\xc2\x90"), (60, b"1$r2 q\xc2\x9c\xc2\x9b?62;22c"),
                               (50, b"cd\r")], b"abcd"),
            ("inside the string", [(0, b"ab\xc2\x90" b"1$r"), (60, b"2 q\xc2\x9c\x1b[?6c"),
                                   (50, b"cd\r")], b"abcd"),
            ("before its ST", [(0, b"ab\xc2\x90" b"1$r2 q"), (60, b"\xc2\x9c\x1b[?6c"), (50, b"cd\r")],
             b"abcd"),
            ("inside its ST", [(0, b"ab\xc2\x90" b"1$r2 q\xc2"), (60, b"\x9c\x1b[?6c"), (50, b"cd\r")],
             b"abcd"),
            ("device attributes after their first byte", [(0, b"ab\xc2"), (60, b"\x9b?62;22c"),
                                                          (50, b"cd\r")], b"abcd"),
        ], at_request=True)


class C1ControlTest(TimedKeysCase):
    def test_c1_controls_of_a_utf8_terminal_are_never_typed(self):
        # The runs have a UTF-8 locale: C1 controls come raw (0x80 to 0x9F)
        # or encoded (U+0080 to U+009F).
        self.play_rows([
            ("raw CSI, device attributes", [(0, b"ab\x9b?62;22ccd\r")], b"abcd"),
            ("encoded CSI, device attributes", [(0, b"ab\xc2\x9b?62;22ccd\r")], b"abcd"),
            ("raw DCS and ST", [(0, b"ab\x90" + b"1$r2 q\x9c" + b"cd\r")], b"abcd"),
            ("encoded DCS and ST", [(0, b"ab\xc2\x90" + b"1$r2 q\xc2\x9c" + b"cd\r")], b"abcd"),
            ("raw OSC", [(0, b"ab\x9d" + b"11;rgb:0000/0000/0000\x07cd\r")], b"abcd"),
            ("encoded APC", [(0, b"ab\xc2\x9f" + b"Gi=1;OK\xc2\x9c" + b"cd\r")], b"abcd"),
            ("encoded CSI, a key", [(0, b"abc\xc2\x9b" + b"Dd\r")], b"abd"),  # Left, d over c
        ])


class MouseReportTest(TimedKeysCase):
    def test_a_mouse_report_is_no_key(self):
        self.play_rows([
            ("X10", [(0, b"ab\x1b[M !!cd\r")], b"abcd"),
            ("X10, bytes past 127", [(0, b"ab\x1b[M\x20\x9b\xc2cd\r")], b"abcd"),
            ("X10, split", [(0, b"ab\x1b[M "), (10, b"!!"), (10, b"cd\r")], b"abcd"),
        ])


class KeyPromptTest(TimedKeysCase):
    def at_key_prompt(self, ending):
        """Starts a run and brings it to the key prompt of the ending: a fatal
        error (the directory of the file goes before the confirmation) or a
        break."""
        sub = os.path.join(self.dir, "sub")
        if ending == "fatal error":
            os.mkdir(sub)
        run = self.start(args=("sub/level.txt",) if ending == "fatal error" else ("level.txt",))
        self.assertTrue(run.read_until(b"Title"), "no first question")
        if ending == "fatal error":
            run.send(b"\r" * 19 + b"\ry\ry\r")
            self.assertTrue(run.read_until(b"Everything Correct?"), "no confirmation")
            os.rmdir(sub)
            run.send(b"y\r")
        else:
            run.send(b"typed\x03")
        self.assertTrue(run.read_until(KEY_PROMPT.encode()), "no key prompt: %r" % run.output[-300:])
        return run

    ENDINGS = [("fatal error", 255), ("break", 0)]

    def assert_waits(self, run, what, seconds=0.5):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            run.read_once()
        self.assertIsNone(run.proc.poll(), "%s: the prompt ended" % what)

    def test_a_key_pressed_during_the_pause_does_not_end_the_prompt(self):
        for name, status in self.ENDINGS:
            for key in [b"x", b"\r", b"\x1b[D"]:
                what = "%s, %r in the pause" % (name, key)
                with self.subTest(what):
                    run = self.at_key_prompt(name)
                    time.sleep(0.1)  # the prompt pauses 300 ms
                    run.send(key)
                    self.assert_waits(run, what)
                    run.send(b"y")
                    self.finish(run, what, status)
                    run.close()
                    self.runs.remove(run)

    def test_reports_do_not_end_the_prompt(self):
        reports = [
            ("focus in", [b"\x1b[I"]), ("focus out", [b"\x1b[O"]),
            ("focus in, split", [b"\x1b[", b"I"]),
            ("X10 mouse", [b"\x1b[M !!"]), ("X10 mouse, split", [b"\x1b[M", b" !!"]),
            ("SGR mouse press", [b"\x1b[<0;10;5M"]), ("SGR mouse release", [b"\x1b[<0;10;5m"]),
            ("urxvt mouse", [b"\x1b[32;10;5M"]),
            ("key release", [b"\x1b[97;1:3u"]), ("Enter released", [b"\x1b[13;1:3u"]),
            ("Left released", [b"\x1b[1;1:3D"]),
            # Answers to another program's requests, in their forms.
            ("secondary device attributes", [b"\x1b[>0;95;0c"]), ("cursor position", [b"\x1b[12;40R"]),
            ("private mode report", [b"\x1b[?2026;2$y"]), ("mode report", [b"\x1b[4;2$y"]),
            ("colour scheme report", [b"\x1b[?997;1n"]),
            ("colour scheme report, UTF-8 C1", [b"\xc2\x9b?997;1n"]),
            ("colour scheme report, UTF-8 C1, split", [b"\xc2", b"\x9b?997;", b"1n"]),
        ]
        for name, status in self.ENDINGS:
            for report, pieces in reports:
                what = "%s, %s" % (name, report)
                with self.subTest(what):
                    run = self.at_key_prompt(name)
                    time.sleep(0.4)  # after the pause
                    play(run, [(10, piece) for piece in pieces])
                    self.assert_waits(run, what, 0.3)
                    run.send(b"y")
                    self.finish(run, what, status)
                    run.close()
                    self.runs.remove(run)


class InfoOptionTest(PtyCase):
    def test_help_and_version_leave_the_terminal_alone(self):
        for option in ("--help", "--version"):
            with self.subTest(option):
                redirected = subprocess.run(vivived.command + [option], stdin=subprocess.DEVNULL,
                                            capture_output=True, cwd=self.dir)
                run = self.start(args=(option,))
                self.assertEqual(run.proc.wait(timeout=5), 0)
                run.read_until_quiet(quiet=0.1)
                # The same lines as to a pipe, each ended by a line feed alone,
                # which the terminal's output processing turns into CR LF.
                self.assertNotIn(b"\r", redirected.stdout)
                self.assertEqual(run.output, redirected.stdout.replace(b"\n", b"\r\n"))
                self.assertNotIn(b"\x1b", run.output)
                self.assertEqual(os.listdir(self.dir), [])


class EarlyNameErrorTest(PtyCase):
    def test_a_name_known_bad_ends_the_run_before_the_terminal_is_taken(self):
        os.mkdir(os.path.join(self.dir, "DIR.TXT"))
        rows = [
            ("a refused name", "a;b", b"Bad file name", b"1000:00E8"),
            ("a missing directory", "nodir/x.txt", b"Path not found", b"1000:0142"),
            ("a directory of that name", "dir.txt", b"Path/File access error", b"1000:0142"),
        ]
        for name, arg, message, location in rows:
            with self.subTest(name):
                run = self.start(args=(arg,))
                self.assertEqual(run.proc.wait(timeout=5), 255)
                run.read_until_quiet(quiet=0.1)
                # Only the report, as to a pipe: no escape sequence, no
                # question, no key prompt, the terminal as it was found.
                self.assertEqual(run.output.replace(b"\r\r\n", b"\r\n"), report(message, location))
                self.assertEqual(termios.tcgetattr(run.slave), run.settings)
                self.assertEqual(os.listdir(self.dir), ["DIR.TXT"])


class DumbTerminalTest(PtyCase):
    def test_redirected_input_on_a_dumb_terminal_shows_every_line(self):
        answers = [b"answer %d" % i for i in range(20)]
        path = os.path.join(self.dir, "answers")
        with open(path, "wb") as f:
            f.write(answers_input(answers, [b"maybe", b"y"], [b"N"], b"y"))
        with open(path, "rb") as stdin:
            run = self.start(term="dumb", stdin=stdin)
            self.assertEqual(run.proc.wait(timeout=5), 0)
        run.read_until_quiet(quiet=0.1)
        self.assertNotIn(b"\x1b", run.output)
        rows = expected_transcript(answers, [b"maybe", b"y"], [b"N"], b"y").split(CRLF)
        # Without a keyboard the terminal keeps its output processing, which
        # turns each line feed the program writes into CR LF.
        output = run.output.replace(b"\r\r\n", b"\r\n")
        self.assertEqual(output.split(b"\r\n"), rows)

    def test_dumb_terminal_gets_no_escape_sequences(self):
        run = self.start(term="dumb")
        self.assertTrue(run.read_until(TITLE))
        answers = [b"my title\x08\x08\x08\x08\x08TITLE"] + [b""] * 19 + [b"y", b"y", b"y"]
        for answer in answers:
            run.send(answer + b"\r")
        run.read_until(b"Everything Correct? (Y/N)")
        self.assertEqual(run.proc.wait(timeout=5), 0)
        run.read_until_quiet(quiet=0.1)
        self.assertNotIn(b"\x1b", run.output)
        self.assertIn(b"\r\n" + TITLE + b"my ", run.output)
        self.assertIn(b"\r\nAllow Distribution? (Y/N)\r\n", run.output)
        with open(os.path.join(self.dir, "LEVEL.TXT"), "rb") as f:
            self.assertIn(TITLE + b"my TITLE\r\n", f.read())


# The program started by a shell that first sleeps: what is typed meanwhile
# reaches the terminal while it is still in the mode the program found, the
# cooked mode of a pseudo-terminal just opened.
STARTED_LATE = ("sh", "-c", 'sleep 0.5; exec "$0" "$@"')
REPLIES = b"y\ry\ry\r"


def written(case, what, name="LEVEL.TXT"):
    path = os.path.join(case.dir, name)
    case.assertTrue(os.path.exists(path), "%s: no file: %s" % (what, sorted(os.listdir(case.dir))))
    with open(path, "rb") as f:
        return f.read()


class CookedTypeAheadTest(PtyCase):
    # (name, input flags set, input flags cleared, typed while the shell
    # starts the program, typed at the first question, the answers they give)
    ROWS = [
        ("Enter", 0, 0, b"ab\rcd\r", b"", [b"ab", b"cd"]),
        ("Backspace and Ctrl+U", 0, 0, b"abx\x7fcd\rjunk\x15ef\r", b"", [b"abcd", b"ef"]),
        ("Ctrl+D within and at the start of a line", 0, 0, b"ab\x04cd\r\x04ef\r", b"",
         [b"ab\x04cd", b"\x04ef"]),
        ("Ctrl+J and Enter, inlcr", termios.INLCR, 0, b"ab\ncd\r", b"", [b"abcd"]),
        ("Enter, -icrnl", 0, termios.ICRNL, b"ab\rcd\r", b"", [b"ab", b"cd"]),
        ("a line without Enter, finished later", 0, 0, b"ab", b"cd\r", [b"abcd"]),
    ]

    def test_keys_typed_in_cooked_mode_are_the_first_input_as_typed(self):
        for name, on, off, early, later, answers in self.ROWS:
            with self.subTest(name):
                run = self.start(prefix=STARTED_LATE)
                settings = termios.tcgetattr(run.slave)
                settings[0] = (settings[0] | on) & ~off
                termios.tcsetattr(run.slave, termios.TCSANOW, settings)
                run.send(early)
                self.assertTrue(run.read_until(b"Title", timeout=10), "%s: no first question" % name)
                run.send(later + b"\r" * (20 - len(answers)) + REPLIES)
                self.assertEqual(self.wait_end(run, name), 0, name)
                self.assertEqual(written(self, name),
                                 expected_file(answers + [b""] * (20 - len(answers)), b"May", b"May"),
                                 name)
                run.close()
                self.runs.remove(run)
                os.remove(os.path.join(self.dir, "LEVEL.TXT"))


def paste_answers(lengths):
    """Answers of these lengths, each of its own printable characters."""
    return [bytes(b"%02d%s" % (i, b"abcdefghijklmnopqrstuvwxyz0123456789 " * 300))[:n]
            for i, n in enumerate(lengths)]


class PasteTest(PtyCase):
    # (name, the answers' lengths: the paste holds them, each ended by Enter,
    # and the three replies)
    SIZES = [
        ("5 KB", [255, 256, 0, 1, 254] + [280] * 15),
        ("100 KB", [255, 256, 0, 1, 254] + [6700] * 15),
    ]
    WHEN = ["while the shell starts the program", "as the program asks the terminal"]

    def paste(self, run, data, what):
        """Writes the paste as fast as the terminal takes it, reading what the
        program writes meanwhile."""
        os.set_blocking(run.master, False)
        deadline = time.monotonic() + 20
        sent = 0
        while sent < len(data):
            self.assertLess(time.monotonic(), deadline, "%s: the paste stalled after %d of %d bytes"
                            % (what, sent, len(data)))
            readable, writable, _ = select.select([run.master], [run.master], [], 0.05)
            if readable:
                try:
                    run.output += os.read(run.master, 65536)
                except BlockingIOError:
                    pass
            if writable:
                try:
                    sent += os.write(run.master, data[sent:sent + 4096])
                except BlockingIOError:
                    pass
        os.set_blocking(run.master, True)

    def test_a_paste_during_the_start_reaches_the_answers_in_order(self):
        for name, lengths in self.SIZES:
            answers = paste_answers(lengths)
            data = b"".join(a + b"\r" for a in answers) + REPLIES
            for when in self.WHEN:
                what = "%s (%d bytes) %s" % (name, len(data), when)
                with self.subTest(what):
                    if when == self.WHEN[0]:
                        run = self.start(prefix=STARTED_LATE)
                    else:
                        run = self.start()
                        self.assertTrue(run.read_until(SHAPE_REQUEST), "%s: not asked" % what)
                    self.paste(run, data, what)
                    self.assertEqual(self.wait_end(run, what), 0, what)
                    self.assertEqual(written(self, what),
                                     expected_file([a[:255] for a in answers], b"May", b"May"),
                                     what)
                    run.close()
                    self.runs.remove(run)
                    os.remove(os.path.join(self.dir, "LEVEL.TXT"))


class RequestsTerminalTest(PtyCase):
    """The requests of the start go to a terminal only when its answers are
    read: the screen and the keyboard one device."""

    # (name, standard input, standard output: "ctty", the controlling
    # terminal; "other", a terminal that is not; "file"; whether the
    # requests are sent)
    ROWS = [
        ("keyboard another terminal, output a file", "other", "file", False),
        ("keyboard the controlling terminal, output a file", "ctty", "file", True),
        ("keyboard the controlling terminal, screen another terminal", "ctty", "other", False),
        ("keyboard and screen the controlling terminal", "ctty", "ctty", True),
    ]

    def test_requests_go_only_to_the_keyboards_terminal(self):
        answers = [b"typed"] + [b""] * 19
        for name, stdin, stdout, asked in self.ROWS:
            with self.subTest(name):
                ctty_master, ctty = os.openpty()
                other_master, other = os.openpty()
                transcript = open(os.path.join(self.dir, "transcript"), "wb")
                ends = {"ctty": ctty, "other": other, "file": transcript.fileno()}
                masters = {ctty_master: b"", other_master: b""}
                proc = subprocess.Popen(
                    vivived.command + ["level.txt"], stdin=ends[stdin], stdout=ends[stdout],
                    stderr=subprocess.DEVNULL, cwd=self.dir, start_new_session=True,
                    env=dict(os.environ, TERM="xterm", LC_ALL="C.UTF-8"), pass_fds=(ctty,),
                    preexec_fn=lambda: fcntl.ioctl(ctty, termios.TIOCSCTTY, 0))
                transcript.close()
                keyboard = ctty_master if stdin == "ctty" else other_master
                screen = ctty_master if stdout != "other" else other_master

                def read(wait):
                    for fd in select.select(list(masters), [], [], wait)[0]:
                        try:
                            masters[fd] += os.read(fd, 65536)
                        except OSError:
                            pass
                try:
                    deadline = time.monotonic() + 10
                    while b"Title" not in masters[screen] + self.transcript():
                        self.assertLess(time.monotonic(), deadline, "%s: no first question" % name)
                        read(0.05)
                    os.write(keyboard, b"typed\r" + b"\r" * 19 + REPLIES)
                    deadline = time.monotonic() + 10
                    while proc.poll() is None:
                        self.assertLess(time.monotonic(), deadline, "%s: the run did not end" % name)
                        read(0.05)
                    read(0.2)
                    self.assertEqual(proc.returncode, 0, name)
                    shown = masters[ctty_master] + masters[other_master]
                    self.assertEqual(SHAPE_REQUEST in shown, asked, "%s: %r" % (name, shown[:200]))
                    if not asked:
                        self.assertNotIn(b"\x1b[c", shown, name)
                        self.assertNotIn(b"\x1bP", shown, name)
                    self.assertEqual(written(self, name),
                                     expected_file(answers, b"May", b"May"), name)
                    if stdout == "file":
                        self.assertEqual(self.transcript(),
                                         expected_transcript(answers, [b"y"], [b"y"], b"y"), name)
                finally:
                    if proc.poll() is None:
                        proc.kill()
                    proc.wait()
                    for fd in (ctty_master, ctty, other_master, other):
                        os.close(fd)
                    for entry in os.listdir(self.dir):
                        os.remove(os.path.join(self.dir, entry))

    def transcript(self):
        path = os.path.join(self.dir, "transcript")
        if not os.path.exists(path):
            return b""
        with open(path, "rb") as f:
            return f.read()


class FirstScreenTest(PtyCase):
    def test_the_first_question_comes_before_any_answer_and_a_late_answer_is_no_key(self):
        run = self.start()
        self.assertTrue(run.read_until(SHAPE_REQUEST))
        # The first time the program waits after asking, the first question
        # is already on the screen: it does not wait for the answers.
        deadline = time.monotonic() + 5
        while process_state(run.proc.pid) != "S":
            self.assertLess(time.monotonic(), deadline, "the program never waits")
        run.read_until_quiet(quiet=0.05)
        self.assertIn(b"Title", run.output[run.output.index(SHAPE_REQUEST):])
        run.send(b"\x1bP1$r2 q\x1b\\\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c")
        run.send(b"late\r" + b"\r" * 19 + REPLIES)
        self.assertEqual(self.wait_end(run, "a late answer"), 0)
        self.assertEqual(written(self, "a late answer"),
                         expected_file([b"late"] + [b""] * 19, b"May", b"May"))
        self.assertNotIn(b"\a", run.output)
        self.assertIn(b"\x1b[2 q", run.output[run.output.rindex(b"\x1b[?7h"):])


class RepaintTest(PtyCase):
    ERASE_DISPLAY = b"\x1b[2J"

    def test_only_the_first_screen_erases_the_display(self):
        # A terminal that keeps an erased display in its scroll-back would
        # get a copy of the screen at every resize and continue.
        run = self.start()
        self.assertTrue(run.read_until(b"Title"))
        run.read_until_quiet(quiet=0.1)
        self.assertEqual(run.output.count(self.ERASE_DISPLAY), 1, run.output)
        run.send(b"typed")
        self.assertTrue(run.read_until(b"typed"))
        for rows, cols in ((20, 60), (40, 100), (25, 80), (None, None)):
            start = len(run.output)
            if rows:
                fcntl.ioctl(run.master, termios.TIOCSWINSZ, struct.pack("HHHH", rows, cols, 0, 0))
                os.kill(run.proc.pid, signal.SIGWINCH)
            else:
                # (The program's group, a session of its own, is orphaned:
                # the kernel drops its stop, but the terminal is given back
                # and taken again all the same.)
                os.kill(run.proc.pid, signal.SIGTSTP)
                time.sleep(0.3)
                os.kill(run.proc.pid, signal.SIGCONT)
            what = "%dx%d" % (cols, rows) if rows else "continued"
            deadline = time.monotonic() + 5
            while b":typed" not in run.output[start:]:
                self.assertLess(time.monotonic(), deadline, "%s: no repaint" % what)
                run.read_once()
            run.read_until_quiet(quiet=0.1)
            repaint = run.output[start:]
            self.assertIn(b"typed", repaint, what)
            self.assertNotIn(self.ERASE_DISPLAY, repaint, what)
            self.assertNotIn(b"\x1b[H\x1b[J", repaint, what)
        run.send(b"\r" * 20 + REPLIES)
        self.assertEqual(self.wait_end(run, "repainted"), 0)
        self.assertEqual(run.output.count(self.ERASE_DISPLAY), 1, run.output)


class FailedScreenTest(PtyCase):
    """A write to the screen that fails (a terminal that hangs up, one
    opened for reading only) ends the run like a failed standard output:
    the fatal report on standard error, status 255, and the file, not yet
    opened, left as it was. Standard input is redirected, and the terminal
    is not the program's controlling terminal, so that its hangup sends no
    signal."""

    OLD = b"the old file\r\n"
    STDIN = answers_input(EMPTY, [b"y"], [b"y"], b"y")

    def setUp(self):
        super().setUp()
        with open(os.path.join(self.dir, "LEVEL.TXT"), "wb") as f:
            f.write(self.OLD)

    def terminal(self):
        master, slave = os.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        return master, slave

    def start_on(self, stdout, stdin):
        return subprocess.Popen(
            vivived.command + ["level.txt"], stdin=stdin, stdout=stdout, stderr=subprocess.PIPE,
            cwd=self.dir, env=dict(os.environ, TERM="xterm", LC_ALL="C.UTF-8"),
            start_new_session=True,
        )

    def assert_failed(self, proc, stderr):
        self.assertEqual(proc.returncode, 255, stderr)
        self.assertEqual(stderr, report(b"Device I/O error", b"1000:02C4"))
        with open(os.path.join(self.dir, "LEVEL.TXT"), "rb") as f:
            self.assertEqual(f.read(), self.OLD)

    def test_a_terminal_that_hangs_up_while_the_program_waits(self):
        master, slave = self.terminal()
        proc = self.start_on(slave, subprocess.PIPE)
        os.close(slave)
        shown = b""
        try:
            while b"Title" not in shown:
                ready, _, _ = select.select([master], [], [], 10)
                chunk = os.read(master, 65536) if ready else b""
                if not chunk:
                    break
                shown += chunk
        finally:
            # The terminal hangs up: every write to it fails with EIO.
            os.close(master)
        self.assertIn(b"Title", shown)
        _, stderr = proc.communicate(self.STDIN, timeout=20)
        self.assert_failed(proc, stderr)

    def test_a_terminal_opened_for_reading_only(self):
        master, slave = self.terminal()
        read_only = os.open(os.ttyname(slave), os.O_RDONLY | os.O_NOCTTY)
        path = os.path.join(self.dir, "answers")
        with open(path, "wb") as f:
            f.write(self.STDIN)
        try:
            with open(path, "rb") as stdin:
                proc = self.start_on(read_only, stdin)
                _, stderr = proc.communicate(timeout=20)
        finally:
            for fd in (read_only, slave, master):
                os.close(fd)
        self.assert_failed(proc, stderr)


def waits_with_select():
    """Whether the program's build makes its waits with select()."""
    features = os.path.join(os.path.dirname(os.path.abspath(vivived.path)), "generated", "io",
                            "posix", "system_features.h")
    with open(features) as f:
        return "#define VIVIVED_WAIT_SELECT 1" in f.read()


class ManyDescriptorsTest(PtyCase):
    def test_a_descriptor_the_wait_cannot_watch_ends_the_run_with_a_report(self):
        # Started with every descriptor up to 1100 open, the program's own
        # (the wake-up pipe) lie beyond FD_SETSIZE: select() cannot watch
        # them, and the run ends with the report; poll() waits as always.
        limit = resource.getrlimit(resource.RLIMIT_NOFILE)
        if limit[1] != resource.RLIM_INFINITY and limit[1] < 1200:
            self.skipTest("the limit of open descriptors is below 1200")

        def open_many():
            # Every descriptor from 3 to 1100 made /dev/null, kept open
            # through the exec; the runner's own among them.
            resource.setrlimit(resource.RLIMIT_NOFILE, (max(1200, limit[0]), limit[1]))
            null = os.open("/dev/null", os.O_RDONLY)
            os.set_inheritable(null, True)
            for fd in range(3, 1101):
                if fd != null:
                    os.dup2(null, fd)

        run = self.start(preexec_fn=open_many, close_fds=False)
        self.assertTrue(run.read_until(b"Title"), run.output)
        if waits_with_select():
            self.assertEqual(self.wait_end(run, "select"), 255)
            self.assertIn(b"Too many files in line No line number in module VIVIVED  at address 1000:0312",
                          run.output)
        else:
            run.send(b"typed\r" + b"\r" * 19 + REPLIES)
            self.assertEqual(self.wait_end(run, "poll"), 0, run.output[-400:])
            self.assertEqual(written(self, "poll"), expected_file([b"typed"] + [b""] * 19, b"May", b"May"))


class KeysForTheShellTest(PtyCase):
    def test_keys_typed_right_after_the_last_answer_stay_for_the_shell(self):
        # A terminal that never answers the requests; the run lasts longer
        # than the answers could take, and "ls" and Enter are typed 30 ms
        # after the confirmation is read: they stay in the terminal.
        for name, before in [("the answers 1.2 s after the start", 1.2),
                             ("the answers 0.4 s after the start", 0.4)]:
            with self.subTest(name):
                run = self.start()
                self.assertTrue(run.read_until(b"Title"), name)
                time.sleep(before)
                run.send(b"\r" * 20 + b"y\ry\r")
                wait_taken(run)
                run.send(b"y\r")
                wait_taken(run)
                time.sleep(0.03)
                run.send(b"ls\r")
                self.assertEqual(self.wait_end(run, name), 0, name)
                held = struct.unpack("i", fcntl.ioctl(run.slave, termios.FIONREAD, b"\0" * 4))[0]
                self.assertEqual(held, 3, name)
                self.assertEqual(written(self, name), expected_file([b""] * 20, b"May", b"May"), name)
                run.close()
                self.runs.remove(run)
                os.remove(os.path.join(self.dir, "LEVEL.TXT"))


def take_controlling_terminal():
    """In the child, after its new session: standard input becomes the
    session's controlling terminal, so that job control works on it."""
    fcntl.ioctl(0, termios.TIOCSCTTY, 0)


def program_of(launcher_pid, timeout=5.0):
    """The program a job-control launcher started: its one child."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        with open("/proc/%d/task/%d/children" % (launcher_pid, launcher_pid)) as f:
            children = f.read().split()
        if children:
            return int(children[0])
        time.sleep(0.01)
    raise AssertionError("the launcher started no program")


class StopContinueTest(PtyCase):
    """On a terminal that never answers the program's requests, run as a
    foreground job, so that a stop stops it."""

    # (name, milliseconds from SIGTSTP to SIGCONT, or None: the continue only
    # once the process is seen stopped; whether the stop comes as soon as
    # the requests are seen, while their answers may still come and the
    # stop waits for them, or once the first question is drawn)
    ROWS = [
        ("the continue at once", 0, False),
        ("the continue 50 ms after the stop", 50, False),
        ("the continue 50 ms after a stop while the answers may come", 50, True),
        ("the continue 150 ms after the stop", 150, False),
        ("the continue once stopped", None, False),
    ]

    def start_job(self):
        run = self.start(prefix=(sys.executable, "-c", runners.JOB_CONTROL_SCRIPT),
                         preexec_fn=take_controlling_terminal)
        return run, program_of(run.proc.pid)

    def wait_state(self, run, pid, wanted, seconds):
        """Whether the process is in a state of `wanted` within `seconds`,
        reading what it writes meanwhile."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if process_state(pid) in wanted:
                return True
            run.read_once(0.01)
        return process_state(pid) in wanted

    def test_a_continue_that_comes_before_the_stop_is_not_lost(self):
        for name, ms, early in self.ROWS:
            with self.subTest(name):
                run, pid = self.start_job()
                if early:
                    self.assertTrue(run.read_until(SHAPE_REQUEST), "%s: no requests" % name)
                else:
                    self.assertTrue(run.read_until(b"Title"), "%s: no first question" % name)
                    run.read_until_quiet(quiet=0.1)
                os.kill(pid, signal.SIGTSTP)
                if ms is None:
                    self.assertTrue(self.wait_state(run, pid, "T", 5), "%s: never stopped" % name)
                else:
                    time.sleep(ms / 1000)
                os.kill(pid, signal.SIGCONT)
                # Stopped for good it would stay in T; the continue gives the
                # terminal back to the program in raw mode.
                time.sleep(0.6)
                run.read_until_quiet(quiet=0.1)
                self.assertNotEqual(process_state(pid), "T", "%s: left stopped" % name)
                deadline = time.monotonic() + 5
                while termios.tcgetattr(run.slave)[3] & termios.ICANON:
                    self.assertLess(time.monotonic(), deadline, "%s: not raw again" % name)
                    run.read_once(0.01)
                run.send(b"typed\r" + b"\r" * 19 + REPLIES)
                self.assertEqual(self.wait_end(run, name), 0, name)
                self.assertEqual(termios.tcgetattr(run.slave), run.settings, name)
                self.assertEqual(written(self, name),
                                 expected_file([b"typed"] + [b""] * 19, b"May", b"May"), name)
                run.close()
                self.runs.remove(run)
                os.remove(os.path.join(self.dir, "LEVEL.TXT"))


if __name__ == "__main__":
    runners.main()
