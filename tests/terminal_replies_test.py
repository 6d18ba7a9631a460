#!/usr/bin/env python3
"""vivived on a pseudo-terminal that answers its queries as real terminals
do, with their exact bytes: on time, late and split across writes. Each run
types the example answers and the file must be the example file, byte for
byte; no answer of the terminal may reach the file.

Usage: terminal_replies_test.py PATH_TO_VIVIVED [unittest options]
"""

import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import runners  # noqa: E402
from oracle import SHAPE_REQUEST  # noqa: E402
from runners import PtyCase  # noqa: E402

EXAMPLES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "examples")
CURSOR_SHOWN = b"\x1b[?25h"
KEYPAD_OFF = b"\x1b[?1l\x1b>"  # the end of the run gives the keypad back, then the shape


def example_typing():
    """The example answers as typed: each line ended by Enter (CR)."""
    with open(os.path.join(EXAMPLES, "answers.txt"), "rb") as f:
        return f.read().replace(b"\r\n", b"\r")


def example_file():
    with open(os.path.join(EXAMPLES, "MYLEVEL.TXT"), "rb") as f:
        return f.read()


def pieces(reply):
    """A reply cut into four writes: its ESC alone, up to its middle, up to
    its last byte, and the last byte."""
    half = len(reply) // 2
    return [reply[:1], reply[1:half], reply[half:-1], reply[-1:]]


# The terminals and what each answers. shape: the answer to DECRQSS for the
# cursor shape (None: the terminal gives none); restored: what the end of
# the run sends for the shape. The Linux console is asked nothing.
DA1_XTERM = b"\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c"  # xterm 379, VT420 attributes
TERMINALS = [
    # (name, TERM, device attributes, shape answer, shape restored at the end)
    ("xterm 379", "xterm", DA1_XTERM, b"\x1bP1$r2 q\x1b\\", b"\x1b[2 q"),
    ("kitty 0.26", "xterm-kitty", b"\x1b[?62;c", b"\x1bP1$r1 q\x1b\\", b"\x1b[1 q"),
    ("st", "st-256color", b"\x1b[?6c", None, b"\x1b[0 q"),
    ("urxvt", "rxvt-unicode-256color", b"\x1b[?1;2c", None, b"\x1b[0 q"),
    ("alacritty", "alacritty", b"\x1b[?6c", None, b"\x1b[0 q"),
    ("tmux 3.3a", "screen", b"\x1b[?1;2c", None, b"\x1b[0 q"),
    ("screen", "screen", b"\x1b[?1;2c", None, b"\x1b[0 q"),
]
LINUX_CONSOLE = ("Linux console", "linux", b"\x1b[?6c", None, b"\x1b[?0c")

# When the terminal answers: at once or after the first prompt (the program
# waits only briefly for it), in one write or split across writes, or in the
# middle of the first answer's typing.
TIMINGS = ["on time", "on time, split", "late", "late, split", "amid typing"]


class ReplyCase(PtyCase):
    def start_run(self, term):
        return self.start(term=term, args=("mylevel.txt",))

    def first_prompt(self, run):
        """Waits for the first question: its label, then the cursor shown for
        the answer."""
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            label = run.output.find(b"Title")
            if label >= 0 and CURSOR_SHOWN in run.output[label:]:
                return True
            run.read_once()
        return False

    def next_run(self):
        """Ends the runs so far and empties the directory for the next row."""
        for run in self.runs:
            run.close()
        self.runs = []
        for entry in os.listdir(self.dir):
            os.remove(os.path.join(self.dir, entry))

    def send_split(self, run, reply):
        for piece in pieces(reply):
            run.send(piece)
            # Short enough for the rest of a sequence (the program waits
            # 40 ms for it), long enough to be read apart as a rule.
            time.sleep(0.005)

    def written(self):
        path = os.path.join(self.dir, "MYLEVEL.TXT")
        self.assertTrue(os.path.exists(path), "no file: %s" % sorted(os.listdir(self.dir)))
        with open(path, "rb") as f:
            return f.read()

    def assert_example_file(self, run, what):
        self.assertEqual(self.wait_end(run, what), 0, "%s: exit status" % what)
        self.assertEqual(self.written(), example_file(), "%s: the file" % what)
        self.assertNotIn(b"\a", run.output, "%s: a beep" % what)


class TerminalRepliesTest(ReplyCase):
    def play(self, terminal, timing):
        name, term, attributes, shape, restored = terminal
        what = "%s, answered %s" % (name, timing)
        replies = (shape or b"") + attributes
        typing = example_typing()
        run = self.start_run(term)
        self.assertTrue(run.read_until(SHAPE_REQUEST), "%s: not asked; sent %r" % (what, run.output))
        if timing == "on time":
            run.send(replies)
        elif timing == "on time, split":
            for reply in filter(None, (shape, attributes)):
                self.send_split(run, reply)
        self.assertTrue(self.first_prompt(run), "%s: no first question" % what)
        if timing == "late":
            run.send(replies)
        elif timing == "late, split":
            for reply in filter(None, (shape, attributes)):
                self.send_split(run, reply)
        if timing == "amid typing":
            run.send(typing[:9])  # "Courtyard"
            self.assertTrue(run.read_until(typing[:9]), "%s: no echo" % what)
            run.send(replies)
            run.send(typing[9:])
        else:
            run.send(typing)
        self.assert_example_file(run, what)
        self.assertIn(KEYPAD_OFF + restored, run.output, "%s: the cursor shape at the end" % what)

    def test_every_terminal_answered_at_every_time(self):
        for terminal in TERMINALS:
            for timing in TIMINGS:
                with self.subTest(terminal=terminal[0], timing=timing):
                    self.play(terminal, timing)
                self.next_run()

    def test_the_linux_console_is_asked_nothing(self):
        name, term, _, _, restored = LINUX_CONSOLE
        run = self.start_run(term)
        self.assertTrue(self.first_prompt(run), "%s: no first question" % name)
        self.assertNotIn(b"\x1bP", run.output, name)
        self.assertNotIn(b"\x1b[c", run.output, name)
        run.send(example_typing())
        self.assert_example_file(run, name)
        self.assertIn(KEYPAD_OFF + restored, run.output, "%s: the cursor shape at the end" % name)


class UnendingReplyTest(ReplyCase):
    # (name, bytes that never end, sent in answer to the queries or after the
    # first prompt)
    ROWS = [
        ("DCS without ST", b"\x1bP1$r garbage 28c;42c " * 8),
        ("DCS cut off", b"\x1bP1$r2 "),
        ("OSC without terminator", b"\x1b]11;rgb:0000/0000/0000 " * 8),
        ("APC without ST", b"\x1b_Gi=31;OK " * 8),
        ("CSI without final byte", b"\x1b[?" + b"64;1;2;" * 40),
    ]
    WHEN = ["in answer to the queries", "after the first prompt"]

    def test_a_reply_that_never_ends_is_dropped_and_the_typing_after_it_kept(self):
        for name, reply in self.ROWS:
            for when in self.WHEN:
                what = "%s, %s" % (name, when)
                with self.subTest(reply=name, when=when):
                    run = self.start_run("xterm")
                    self.assertTrue(run.read_until(SHAPE_REQUEST), "%s: not asked" % what)
                    if when == "in answer to the queries":
                        run.send(reply)
                    self.assertTrue(self.first_prompt(run), "%s: no first question" % what)
                    if when == "after the first prompt":
                        run.send(reply)
                    # Nothing shows when the open sequence is given up (the
                    # program waits 40 ms for the rest): the typing comes
                    # well after.
                    time.sleep(0.5)
                    run.send(example_typing())
                    self.assert_example_file(run, what)
                self.next_run()

    def test_replies_longer_than_any_key_are_no_keys(self):
        long_attributes = b"\x1b[?" + b";".join(b"%d" % n for n in range(1, 120)) + b"c"
        for name, reply in [("device attributes of 40 bytes", b"\x1b[?64;1;2;6;9;15;16;17;18;21;22;28;42c"),
                            ("device attributes of %d bytes" % len(long_attributes), long_attributes),
                            ("shape answer with padding", b"\x1bP1$r" + b"0" * 60 + b"2 q\x1b\\")]:
            with self.subTest(reply=name):
                run = self.start_run("xterm")
                self.assertTrue(run.read_until(SHAPE_REQUEST), "%s: not asked" % name)
                self.assertTrue(self.first_prompt(run), "%s: no first question" % name)
                run.send(reply)
                run.send(example_typing())
                self.assert_example_file(run, name)
            self.next_run()


if __name__ == "__main__":
    runners.main()
