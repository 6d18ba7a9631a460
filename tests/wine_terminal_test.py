#!/usr/bin/env python3
"""End-to-end tests of vivived.exe on the Windows console of wine, in tmux
panes on a private socket (80 by 25, and larger and smaller windows): wine's
console turns the keys tmux sends into key events and shows the console's
cells on the pane. Wine's console takes the escape sequence mode but writes
the sequences into its cells, so the program draws through the cells here.

Usage: wine_terminal_test.py PATH_TO_VIVIVED_EXE [--wine WINE] [unittest options]

WINE is the command that runs a Windows program (default: wine). The wine
prefix is WINEPREFIX when set; otherwise the tests make one in a temporary
directory, and stop its wineserver and remove it at the end (runners.py).

What wine cannot show here, and these tests therefore do not claim:
- Ctrl+Break: nothing makes wine send CTRL_BREAK_EVENT (it turns SIGINT into
  CTRL_C_EVENT, which is a break too, and that is tested);
- Ctrl+C as a key: wine leaves the terminal's intr character on, so the
  pane's Ctrl+C is SIGINT for the program and the shell around it alike, and
  with intr off wine's console drops the byte 3 instead of making a key
  event of it; the break is tested by SIGINT sent to the program alone, the
  key by the key table's unit tests;
- the cursor's size: wine's console keeps it, but it does not reach the
  terminal, so the two PC shapes cannot be seen;
- the bell: wine's console swallows it;
- resizing: wine's console sends no window size events for a pane resized.
Home and End are sent as the raw sequences ESC [ H and ESC [ F, since wine
does not decode the ESC [ 1 ~ and ESC [ 4 ~ that tmux sends for them.
"""

import os
import shutil
import signal
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import runners  # noqa: E402
from oracle import (  # noqa: E402
    BUILD_QUESTION,
    CONFIRMATION,
    DISTRIBUTION_QUESTION,
    EMPTY,
    FUNCTION_KEY_LINE,
    KEY_PROMPT,
    LABELS,
    expected_file,
    expected_transcript,
    screen_rows,
    text,
)
from runners import TerminalCase, vivived  # noqa: E402

HOME = "\033[H"
END = "\033[F"
SEPARATOR = "=" * 68

# Wine starts slower than a native program, the first run of a prefix most.
START_TIMEOUT = 60.0

# The key pressed at the key prompt. The prompt discards the keys of its
# brief pause, so the key is pressed until the run has ended, and a press
# may come after wine's console has given the terminal back: the terminal's
# line discipline would echo a letter before the shell's line. Ctrl+Q is a
# key for the program and, to the line discipline (with ixon on, as tmux
# makes the pane's terminal), the start character, which it neither echoes
# nor passes on.
PROMPT_KEY = "C-q"

# What the pane's shell does after the run, before it goes on: wine's
# console gives the terminal back (its settings as it found them) only once
# the program's process has ended, and may do so after the shell has gone
# on. The shell waits for the terminal to leave raw mode, for a second
# or so at most (less than a wait for the run's end): the settings it then
# records are the terminal as given back, or still raw, which fails the
# comparison with those before the run.
GIVEN_BACK = ('i=0; while [ $i -lt 100 ] && stty -a | grep -q -- -icanon; '
              'do sleep 0.01; i=$((i+1)); done')


def setUpModule():
    runners.make_wine_prefix()


def tearDownModule():
    runners.remove_wine_prefix()


@unittest.skipUnless(shutil.which("tmux"), "tmux is missing")
class WineTerminalCase(TerminalCase):
    def start(self, args=("level.txt",), then="", **kwargs):
        """Starts the run in a pane, whose shell goes on (with `then`, and
        the settings after the run) once wine's console has given the
        terminal back."""
        then = GIVEN_BACK + ("; " + then if then else "")
        return super().start(args=args, then=then, **kwargs)

    def wait_started(self, pane, started):
        """Waits until `started()` tells that the first question is there,
        as long as wine may take to start. A run that ends before fails at
        once, with its status as the shell saw it."""
        deadline = time.monotonic() + START_TIMEOUT
        while not started():
            if os.path.exists(os.path.join(self.dir, "status")):
                self.fail("the run ended with status %d before the first question; screen:\n%s"
                          % (pane.status(), "\n".join(pane.screen())))
            if time.monotonic() > deadline:
                self.fail("timed out waiting for the first question; screen:\n" + "\n".join(pane.screen()))
            time.sleep(0.01)

    def wait_console_taken(self, pane):
        """Waits until wine's console has the pane's terminal in raw mode.
        Wine's console takes the terminal only when the program first reads
        its input, a few milliseconds after the first question shows (more
        under load); until then the terminal's own line discipline echoes a
        key (Ctrl+T as "^T") where wine's console never draws over it, and
        holds it for the console, which gets it all the same once it has
        the terminal. Nothing is typed before."""
        pane.wait_raw(START_TIMEOUT)

    def probe(self, pane, row=24, cols=80):
        """Waits until wine's console has the terminal and passes keys on,
        which may be seconds after the program has taken it (in a prefix
        just made, about ten): Ctrl+T shows the function-key line (on `row`,
        as far as `cols` go), and Ctrl+T again hides it. Keys are kept
        meanwhile, not lost. Every run types its first key here."""
        self.wait_console_taken(pane)
        pane.keys("C-t")
        pane.wait_row(row, FUNCTION_KEY_LINE[:cols], START_TIMEOUT)
        pane.keys("C-t")
        pane.wait_row(row, "")

    def read_if_there(self, name):
        try:
            return self.read(name)
        except FileNotFoundError:
            return b""

    def start_exe(self, args=("level.txt",), then=""):
        env = {"WINEPREFIX": os.environ["WINEPREFIX"], "WINEDEBUG": os.environ["WINEDEBUG"]}
        pane = self.start(args=args, env=env, then=then)
        self.wait_started(pane, lambda: pane.screen()[1].startswith(text(LABELS[0])))
        self.wait_prompt(pane, text(LABELS[0]))
        self.probe(pane)
        self.wait_prompt(pane, text(LABELS[0]))
        return pane

    def assert_first_screen(self, pane):
        self.wait_prompt(pane, text(LABELS[0]))
        self.assertEqual(pane.screen(), [SEPARATOR, text(LABELS[0])] + [""] * 23)
        self.assertEqual(pane.flag("cursor_flag"), "1")

    def assert_break(self, pane, typed):
        """The break's message after the typed text, the key prompt with the
        cursor hidden, then the end by a key with status 0 and no file."""
        pane.wait_row(1, text(LABELS[0]) + typed + "*Break*")
        pane.wait_row(2, KEY_PROMPT)
        pane.wait_flag("cursor_flag", "0")
        pane.press_until_ended(PROMPT_KEY)
        self.assertEqual(pane.status(), 0)
        # Nothing but what the pane's shell wrote.
        self.assertEqual(sorted(os.listdir(self.dir)), ["after", "before", "status"])
        self.assert_given_back(pane, 3)

    def assert_given_back(self, pane, shell_row):
        """The terminal as the shell had it, the cursor shown, the function-key
        line gone, and what the shell prints next on the row below the run."""
        self.assert_terminal_restored(pane)
        pane.wait_row(shell_row, "shell")
        self.assertEqual(pane.flag("cursor_flag"), "1")
        self.assertNotIn(FUNCTION_KEY_LINE, pane.screen())


class FirstScreenTest(WineTerminalCase):
    def test_first_screen_and_an_answer(self):
        pane = self.start_exe(then="echo shell")
        self.assert_first_screen(pane)
        pane.type("Courtyard")
        pane.wait_row(1, text(LABELS[0]) + "Courtyard")
        pane.wait_cursor((22 + 9, 1))
        pane.keys("Enter")
        self.wait_prompt(pane, text(LABELS[1]))
        self.assertEqual(pane.cursor(), (22, 2))


class EditingKeysTest(WineTerminalCase):
    # Each row: what is sent (literal text, or tmux key names in a tuple), the
    # line then and the cursor's column in it. The rows follow one another on
    # the first answer.
    ROWS = [
        ("type", ["abcdef"], "abcdef", 6),
        ("Home, then overwrite", [HOME, "X"], "Xbcdef", 1),
        ("Ins, then insert", [("IC",), "Y"], "XYbcdef", 2),
        ("Del", [("DC",)], "XYcdef", 2),
        ("Backspace", [("BSpace",)], "Xcdef", 1),
        ("End", [END], "Xcdef", 5),
        ("Left", [("Left", "Left")], "Xcdef", 3),
        ("Ctrl+End", [("C-End",)], "Xcd", 3),
        ("Ctrl+Left", [" gh", ("C-Left",)], "Xcd gh", 4),
        ("Ctrl+Right", [("C-Right",)], "Xcd gh", 6),
        ("Right at the end adds a blank", [("Right",)], "Xcd gh ", 7),
        ("Tab", [("Tab",), "q"], "Xcd gh  q", 9),
        ("Up beeps, F1 does nothing", [("Up", "F1")], "Xcd gh  q", 9),
        ("Backspace at the start", [HOME, ("BSpace",)], "cd gh  q", 0),
        ("Esc", [("Escape",)], "", 0),
        ("the answer", ["Ruins"], "Ruins", 5),
    ]

    def test_editing_keys_that_wine_delivers(self):
        pane = self.start_exe()
        self.wait_prompt(pane, text(LABELS[0]))
        for what, keys, line, col in self.ROWS:
            with self.subTest(what):
                for part in keys:
                    if isinstance(part, tuple):
                        pane.keys(*part)
                    else:
                        pane.type(part)
                pane.wait_row(1, text(LABELS[0]) + line)
                pane.wait_cursor((22 + col, 1))
        pane.keys("Enter")
        self.finish_run(pane, 1)
        answers = [b"Ruins"] + EMPTY[1:]
        self.assertEqual(self.read("LEVEL.TXT"), expected_file(answers, b"May", b"May"))


class FunctionLineTest(WineTerminalCase):
    def test_ctrl_t_shows_and_hides_the_function_key_line(self):
        pane = self.start_exe(then="echo shell")
        self.wait_prompt(pane, text(LABELS[0]))
        for shown in (True, False, True):
            pane.keys("C-t")
            pane.wait_row(24, FUNCTION_KEY_LINE if shown else "")
            self.assertEqual(pane.cursor(), (22, 1))
        pane.type("y")
        pane.keys("Enter")
        self.finish_run(pane, 1)
        # The line goes with the program.
        screen = pane.wait(lambda s: "shell" in s, "the shell's line")
        self.assertNotIn(FUNCTION_KEY_LINE, screen)
        self.assert_terminal_restored(pane)


class BreakTest(WineTerminalCase):
    def test_sigint_breaks(self):
        # Wine turns SIGINT into the console's CTRL_C_EVENT.
        pane = self.start_exe(then="echo shell")
        self.wait_prompt(pane, text(LABELS[0]))
        pane.type("Dana")
        pane.wait_row(1, text(LABELS[0]) + "Dana")
        os.kill(pane.program_pid(), signal.SIGINT)
        self.assert_break(pane, "Dana")


class FatalErrorTest(WineTerminalCase):
    def test_missing_directory_reports_and_waits_for_a_key(self):
        # The directory goes while the questions are answered: the open
        # finds it missing.
        os.mkdir(os.path.join(self.dir, "sub"))
        pane = self.start_exe(args=("sub\\level.txt",), then="echo shell")
        self.answer_all(pane, EMPTY, [])
        for question in (BUILD_QUESTION, DISTRIBUTION_QUESTION, CONFIRMATION):
            self.wait_prompt(pane, text(question), on_row_above=True)
            if question == CONFIRMATION:
                os.rmdir(os.path.join(self.dir, "sub"))
            pane.type("y")
            pane.keys("Enter")
        report = "Path not found in line No line number in module VIVIVED  at address "
        screen = pane.wait(lambda s: KEY_PROMPT in s, "the key prompt")
        row = screen.index(KEY_PROMPT)
        self.assertTrue(screen[row - 2].startswith(report), screen[row - 2])
        pane.wait_flag("cursor_flag", "0")
        pane.press_until_ended(PROMPT_KEY)
        self.assertEqual(pane.status(), 255)
        self.assertEqual(sorted(os.listdir(self.dir)), ["after", "before", "status"])
        # The key prompt's line is ended; the shell follows on the next row.
        screen = pane.wait(lambda s: "shell" in s, "the shell's line")
        row = screen.index("shell")
        self.assertEqual(screen[row - 1], KEY_PROMPT)
        self.assert_given_back(pane, row)


class OutputRedirectedTest(WineTerminalCase):
    def test_only_output_redirected_shows_the_typing_on_the_console(self):
        env = {"WINEPREFIX": os.environ["WINEPREFIX"], "WINEDEBUG": os.environ["WINEDEBUG"]}
        # The first question is in the output before the probe's wait for
        # wine's console to have the terminal. The console's window is not
        # resized, so wine's console does not redraw the pane for the
        # program's clear of cells that it holds blank already: the clear
        # cannot be seen here.
        pane = self.start(args=("level.txt",), env=env, redirect=" > transcript")
        first = LABELS[0].encode() if isinstance(LABELS[0], str) else LABELS[0]
        self.wait_started(pane, lambda: first in self.read_if_there("transcript"))
        self.probe(pane)
        # The prompts go to the output only: the console shows just the typing.
        for i in range(20):
            pane.type("a%d" % i)
            pane.wait(lambda s, i=i: ("a%d" % i) in s, "echo of answer %d" % i)
            pane.keys("Enter")
        for n in range(3):
            pane.type("y")
            pane.wait(lambda s, n=n: s.count("y") == n + 1, "echo of reply %d" % n)
            pane.keys("Enter")
        self.assertEqual(pane.status(), 0)
        answers = [b"a%d" % i for i in range(20)]
        self.assertEqual(self.read("transcript"), expected_transcript(answers, [b"y"], [b"y"], b"y"))
        self.assertEqual(self.read("LEVEL.TXT"), expected_file(answers, b"May", b"May"))
        self.assert_terminal_restored(pane)


class WrittenFileTest(WineTerminalCase):
    def test_typed_run_writes_the_file_and_gives_the_terminal_back(self):
        answers = [b"answer %d" % i for i in range(1, 21)]
        answers[4] = b"d" * 58  # ends exactly in column 80
        pane = self.start_exe(then="echo shell")
        self.answer_all(
            pane,
            answers,
            [(text(BUILD_QUESTION), "n"), (text(DISTRIBUTION_QUESTION), "May, with care"),
             (text(CONFIRMATION), "y")],
        )
        self.assertEqual(pane.status(), 0)
        self.assertEqual(self.read("LEVEL.TXT"),
                         expected_file(answers, b"May Not", b"May, with care"))
        # The run's last row is the confirmation's reply; the shell follows.
        screen = pane.wait(lambda s: "shell" in s, "the shell's line")
        row = screen.index("shell")
        self.assertEqual(screen[row - 1], "y")
        self.assertEqual(screen[row - 2], text(CONFIRMATION))
        self.assert_given_back(pane, row)


class WindowSizeTest(WineTerminalCase):
    def test_the_window_as_found_after_earlier_output(self):
        """In a window larger or smaller than 80 by 25, after 40 lines of the
        shell: the window keeps its size, the screen stands at its top left
        with the rest blank (no earlier line left), a smaller window shows the
        part around the cursor, and the shell goes on on the row after the
        last screen."""
        answers = [b"a%d" % i for i in range(1, 21)]
        # The screen's 24 text rows at the end; the last is the cursor's.
        rows = screen_rows(expected_transcript(answers, [b"y"], [b"y"], b"y"))
        cases = [
            # (cols, rows, the pane's rows at the end, its cursor): the shell's
            # line on the screen's last row, which in 20 rows is the window's
            # last, so that the shell's line end scrolls the pane
            (120, 30, rows[:23] + ["shell"] + [""] * 6, (0, 24)),
            (60, 20, [r[:60].rstrip() for r in rows[5:23]] + ["shell", ""], (0, 19)),
        ]
        env = {"WINEPREFIX": os.environ["WINEPREFIX"], "WINEDEBUG": os.environ["WINEDEBUG"]}
        earlier = 'i=1; while [ $i -le 40 ]; do echo "earlier line $i"; i=$((i+1)); done; exec "$0" "$@"'
        for cols, height, expected, cursor in cases:
            with self.subTest(window="%dx%d" % (cols, height)):
                pane = self.start(args=("-c", earlier) + tuple(vivived.command) + ("level.txt",),
                                  command=["sh"], env=env, then="echo shell", cols=cols, rows=height)
                self.wait_started(pane, lambda: pane.screen()[1].startswith(text(LABELS[0])))
                self.probe(pane, row=min(height, 25) - 1, cols=cols)
                self.answer_all(pane, answers, [(text(BUILD_QUESTION), "y"),
                                                (text(DISTRIBUTION_QUESTION), "y"),
                                                (text(CONFIRMATION), "y")])
                self.assertEqual(pane.status(), 0)
                screen = pane.wait(lambda s: "shell" in s, "the shell's line")
                self.assertEqual(screen, expected)
                self.assertEqual(pane.cursor(), cursor)
                self.assertEqual(self.read("LEVEL.TXT"), expected_file(answers, b"May", b"May"))
                self.assert_terminal_restored(pane)
                # The next window's run is in this directory too: nothing of
                # this run's may stand there, or its status and the settings
                # after it would be read as that run's before that has ended.
                for name in ("LEVEL.TXT", "before", "status", "after"):
                    os.remove(os.path.join(self.dir, name))


if __name__ == "__main__":
    runners.main(runners.WINDOWS)
