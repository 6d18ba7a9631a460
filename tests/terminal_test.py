#!/usr/bin/env python3
"""End-to-end tests of vivived on a real terminal: tmux on a private socket,
keys sent by their tmux names, the screen read back with capture-pane.

Usage: terminal_test.py PATH_TO_VIVIVED [unittest options]

The panes and the cases that drive them are in runners.py.
"""

import os
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import runners  # noqa: E402
from oracle import (  # noqa: E402
    BUILD_QUESTION,
    CONFIRMATION,
    CRLF,
    DISTRIBUTION_QUESTION,
    EMPTY,
    FUNCTION_KEY_LINE,
    KEY_PROMPT,
    LABELS,
    answers_input,
    expected_file,
    expected_transcript,
    screen_rows,
    text,
)
from runners import TerminalCase, process_state, vivived  # noqa: E402


class FullRunTest(TerminalCase):
    def test_typed_run_writes_the_same_file_as_a_redirected_run(self):
        answers = [b"answer %d" % i for i in range(1, 21)]
        answers[0] = b'  "Quoted", with commas  '
        answers[4] = b"d" * 58  # ends exactly in column 80
        pane = self.start()
        self.answer_all(
            pane,
            answers,
            [(text(BUILD_QUESTION), "yes"), (text(BUILD_QUESTION), "y"),
             (text(DISTRIBUTION_QUESTION), "N"), (text(CONFIRMATION), "y")],
        )
        self.assertEqual(pane.status(), 0)
        self.assert_terminal_restored(pane)
        self.assertEqual(self.read("LEVEL.TXT"), expected_file(answers, b"May", b"May Not"))

        redirected = subprocess.run(
            vivived.command + ["redirected.txt"],
            input=answers_input(answers, [b"yes", b"y"], [b"N"], b"y"),
            capture_output=True, cwd=self.dir,
        )
        self.assertEqual(redirected.returncode, 0)
        self.assertEqual(self.read("REDIRECTED.TXT"), self.read("LEVEL.TXT"))

    def test_screen_scrolls_at_row_24_and_keeps_row_25(self):
        pane = self.start()
        self.answer_all(pane, EMPTY[:19], [])
        self.wait_prompt(pane, text(LABELS[19]))
        transcript = expected_transcript(EMPTY, [b"y"], [b"y"], b"y")
        before_last = transcript[: transcript.index(LABELS[19]) + len(LABELS[19])]
        screen = pane.screen()
        self.assertEqual(screen[:24], screen_rows(before_last))
        self.assertNotEqual(screen[0], "=" * 68, "the first rows scrolled away")
        self.assertEqual(screen[24], "")
        self.assertEqual(pane.cursor(), (22, 23))
        # The rows that left the screen are in the terminal's scroll-back.
        self.assertEqual(pane.history()[: len(before_last.split(CRLF))],
                         [text(row) for row in before_last.split(CRLF)])


class ReadmeScreenTest(TerminalCase):
    ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")

    def example_screen(self):
        """The last screen of the example answers typed into the program."""
        with open(os.path.join(self.ROOT, "examples", "answers.txt"), "rb") as f:
            lines = f.read().split(CRLF)[:-1]
        pane = self.start(args=("mylevel.txt",))
        self.answer_all(
            pane, lines[:20],
            [(text(BUILD_QUESTION), text(lines[20])),
             (text(DISTRIBUTION_QUESTION), text(lines[21])),
             (text(CONFIRMATION), text(lines[22]))],
        )
        self.assertEqual(pane.status(), 0)
        screen = pane.screen()
        while screen and not screen[-1]:
            screen.pop()
        return screen

    def test_readme_shows_the_screen_of_the_example_run(self):
        with open(os.path.join(self.ROOT, "README.md")) as f:
            readme = f.read()
        start = readme.index("<!-- screen -->\n```\n") + len("<!-- screen -->\n```\n")
        block = readme[start : readme.index("```", start)].rstrip("\n").split("\n")
        self.assertEqual(self.example_screen(), block)


class EditingKeyTest(TerminalCase):
    # One row per key as the terminal sends it; the editing rules themselves
    # are the line editor's unit tests.
    # (keys: literal text or tmux key names in a tuple, the line shown, cursor column)
    ROWS = [
        (["abc", ("Home",), "X"], "Xbc", 1),
        (["abc", ("Home", "IC"), "X"], "Xabc", 1),
        (["abc", ("Right",)], "abc ", 4),
        (["abc", ("Left", "Left"), "X"], "aXc", 2),
        (["one two", ("C-Left", "C-Left"), "X"], "Xne two", 1),
        (["one two", ("Home", "C-Right"), "X"], "one Xwo", 5),
        (["abc", ("BSpace",)], "ab", 2),
        (["abc", ("Home", "DC")], "bc", 0),
        (["abcdef", ("Home", "Right", "Right", "C-End")], "ab", 2),
        (["abc", ("Escape",)], "", 0),
        (["ab", ("Tab",), "|"], "ab      |", 9),
        (["abc", ("Home", "End"), "X"], "abcX", 4),
        (["a", ("F5", "Up", "Down", "PPage", "NPage"), "b"], "ab", 2),
        # Alt and a letter, which tmux sends as Esc and the letter together:
        # a key without an effect here, the line kept.
        (["abc", ("M-b",)], "abc", 3),
        (["abc", ("M-f",)], "abc", 3),
        (["abc", ("M-y",)], "abc", 3),
    ]

    def test_every_editing_key(self):
        pane = self.start()
        answers = []
        for i, (keys, line, col) in enumerate(self.ROWS):
            with self.subTest(keys=keys):
                self.edit_row(pane, i, keys, line, col)
                answers.append(line.encode())
                pane.keys("Enter")
        answers += [b""] * (20 - len(answers))
        self.finish_run(pane, len(self.ROWS))
        self.assertEqual(self.read("LEVEL.TXT"), expected_file(answers, b"May", b"May"))

    def test_ctrl_t_shows_and_hides_the_function_key_line(self):
        pane = self.start()
        self.wait_prompt(pane, text(LABELS[0]))
        pane.keys("C-t")
        pane.wait_row(24, FUNCTION_KEY_LINE)
        self.assertEqual(pane.cursor(), (22, 1))
        pane.keys("C-t")
        pane.wait_row(24, "")

    def test_moving_left_across_a_row_boundary(self):
        pane = self.start()
        self.wait_prompt(pane, text(LABELS[0]))
        pane.type("w" * 60)
        pane.wait_cursor((2, 2))
        pane.keys("Left", "Left")
        pane.wait_cursor((0, 2))
        pane.keys("Left")
        pane.wait_cursor((79, 1))


class CharacterSetTest(TerminalCase):
    UTF8 = {"LC_ALL": "C.UTF-8"}

    def test_a_typed_character_is_its_code_page_437_byte(self):
        pane = self.start(env=self.UTF8)
        title = text(LABELS[0])
        self.wait_prompt(pane, title)
        pane.type("Café")
        pane.wait_row(1, title + "Café")
        pane.wait_cursor((26, 1))
        pane.keys("BSpace")  # the é goes whole
        pane.wait_row(1, title + "Caf")
        pane.wait_cursor((25, 1))
        pane.type("é")
        pane.wait_row(1, title + "Café")
        pane.keys("Enter")
        self.wait_prompt(pane, text(LABELS[1]))
        pane.type("½ ░ ß")
        pane.wait_row(2, text(LABELS[1]) + "½ ░ ß")
        pane.keys("Enter")
        self.wait_prompt(pane, text(LABELS[2]))
        pane.type("a—b€")  # refused: code page 437 has neither
        pane.wait_row(3, text(LABELS[2]) + "ab")
        pane.wait_cursor((24, 3))
        pane.keys("Enter")
        self.wait_prompt(pane, text(LABELS[3]))
        pane.type("x♥y☺")  # a control byte's picture: refused, not Ctrl+C
        pane.wait_row(4, text(LABELS[3]) + "xy")
        pane.keys("Enter")
        self.wait_prompt(pane, text(LABELS[4]))
        pane.type("é½ß")  # every editing key takes a character as one
        pane.keys("Home", "DC", "Right")
        pane.type("X")
        pane.wait_row(6, text(LABELS[4]) + "½X")
        pane.wait_cursor((24, 6))
        pane.keys("Enter")
        self.finish_run(pane, 5)
        answers = [b"Caf\x82", b"\xab \xb0 \xe1", b"ab", b"xy", b"\xabX"] + [b""] * 15
        self.assertEqual(self.read("LEVEL.TXT"), expected_file(answers, b"May", b"May"))

    def test_bytes_as_they_come_where_the_locale_is_not_utf8(self):
        pane = self.start(env={"LC_ALL": "C"})
        self.wait_prompt(pane, text(LABELS[0]))
        pane.type("é")  # two bytes, two characters, shown as "?"
        pane.wait_row(1, text(LABELS[0]) + "??")
        pane.keys("Enter")
        self.finish_run(pane, 1)
        answers = [b"\xc3\xa9"] + [b""] * 19
        self.assertEqual(self.read("LEVEL.TXT"), expected_file(answers, b"May", b"May"))

    def test_redirected_input_is_never_converted(self):
        answers = [b"Caf\xc3\xa9 \xe2\x99\xa5 \x80\xff"] + [b""] * 19
        with open(os.path.join(self.dir, "answers"), "wb") as f:
            f.write(answers_input(answers, [b"y"], [b"y"], b"y"))
        pane = self.start(env=self.UTF8, redirect=" < answers")
        self.assertEqual(pane.status(), 0)
        self.assertEqual(self.read("LEVEL.TXT"), expected_file(answers, b"May", b"May"))


class KeypadTest(TerminalCase):
    def test_keypad_keys_in_keypad_transmit_mode(self):
        pane = self.start()
        self.wait_prompt(pane, text(LABELS[0]))
        # tmux sends the keypad's application forms only while the mode is on.
        self.assertEqual(pane.flag("keypad_flag"), "1")
        self.assertEqual(pane.flag("keypad_cursor_flag"), "1")
        # (keys, the line shown, cursor column)
        rows = [
            (["abc", ("KP7",), "X"], "Xbc", 1),             # Home
            (["abc", ("KP7", "KP0"), "X"], "Xabc", 1),      # Home, Ins
            (["abc", ("KP7", "KP.")], "bc", 0),             # Home, Del
            (["abc", ("KP4", "KP4", "KP1"), "X"], "abcX", 4),  # Left, Left, End
            (["abc", ("KP7", "KP6", "KP8", "KP2", "KP5"), "X"], "aXc", 2),
            (["a", ("KP*", "KP+", "KP-", "KP/")], "a*+-/", 5),
        ]
        for i, (keys, line, col) in enumerate(rows):
            with self.subTest(keys=keys):
                self.edit_row(pane, i, keys, line, col)
                pane.keys("KPEnter")
        self.wait_prompt(pane, text(LABELS[len(rows)]))


class EndingTest(TerminalCase):
    def test_ctrl_c_breaks_right_after_the_typed_text(self):
        pane = self.start()
        self.wait_prompt(pane, text(LABELS[0]))
        pane.type("typed")
        pane.keys("C-c")
        pane.wait_row(1, text(LABELS[0]) + "typed*Break*")
        pane.wait_row(2, KEY_PROMPT)
        pane.press_until_ended("x")
        self.assertEqual(pane.status(), 0)
        self.assert_terminal_restored(pane)
        self.assertFalse(os.path.exists(os.path.join(self.dir, "LEVEL.TXT")))

    def test_a_name_known_bad_is_told_before_the_first_question(self):
        # As the usage banner: the terminal is not taken, the screen not
        # cleared, and no key is waited for.
        os.mkdir(os.path.join(self.dir, "dir.txt"))
        rows = [
            ("a refused name", "bad+name", "Bad file name", "1000:00E8"),
            ("a missing directory", "nodir/level.txt", "Path not found", "1000:0142"),
            ("a directory of that name", "dir.txt", "Path/File access error", "1000:0142"),
        ]
        for name, arg, message, location in rows:
            with self.subTest(name):
                for leftover in ("before", "status", "after"):
                    if os.path.exists(os.path.join(self.dir, leftover)):
                        os.unlink(os.path.join(self.dir, leftover))
                pane = self.start(args=(arg,), then="echo shell")
                self.assertEqual(pane.status(), 255)
                report = message + " in line No line number in module VIVIVED  at address " + location
                screen = pane.wait(lambda s: "shell" in s, "the shell after the run")
                wrapped = [report[i : i + 80] for i in range(0, len(report), 80)]
                self.assertEqual(screen[: len(wrapped) + 2], [""] + wrapped + ["shell"])
                self.assertNotIn(KEY_PROMPT, pane.history())
                self.assertNotIn(text(LABELS[0]).rstrip(), "\n".join(pane.history()))
                self.assert_terminal_restored(pane)
                self.assertEqual(sorted(os.listdir(self.dir)), ["after", "before", "dir.txt", "status"])

    def test_key_prompt_after_a_fatal_error(self):
        # The directory goes while the questions are answered: the open
        # finds it missing.
        os.mkdir(os.path.join(self.dir, "sub"))
        pane = self.start(args=("sub/level.txt",))
        self.answer_all(
            pane, EMPTY, [(text(BUILD_QUESTION), "y"), (text(DISTRIBUTION_QUESTION), "y")],
        )
        self.wait_prompt(pane, text(CONFIRMATION), on_row_above=True)
        os.rmdir(os.path.join(self.dir, "sub"))
        pane.type("y")
        pane.keys("Enter")
        screen = pane.wait(lambda s: KEY_PROMPT in s, "the key prompt")
        row = screen.index(KEY_PROMPT)
        report = "Path not found in line No line number in module VIVIVED  at address 1000:0142"
        self.assertEqual(screen[row - 4 : row + 1], ["y", "", report, "", KEY_PROMPT])
        # A resize repaints and goes on waiting: only a key ends the prompt.
        pane.tmux("resize-window", "-t", "0", "-x", "100", "-y", "30")
        pane.wait(lambda s: len(s) == 30 and s[: len(screen)] == screen, "the repaint at 100x30")
        time.sleep(0.4)
        self.assertFalse(os.path.exists(os.path.join(self.dir, "status")))
        pane.press_until_ended("Home")
        self.assertEqual(pane.status(), 255)
        self.assert_terminal_restored(pane)

    def test_terminal_is_restored_at_every_ending(self):
        def normal(pane):
            self.answer_all(pane, EMPTY, [(text(BUILD_QUESTION), "y"),
                                          (text(DISTRIBUTION_QUESTION), "y"), (text(CONFIRMATION), "y")])

        def cancelled(pane):
            self.answer_all(pane, EMPTY, [(text(BUILD_QUESTION), "y"),
                                          (text(DISTRIBUTION_QUESTION), "y"), (text(CONFIRMATION), "n")])

        def signal_at_question(number):
            def send(pane):
                self.wait_prompt(pane, text(LABELS[0]))
                pane.type("abc")
                pane.wait_cursor((25, 1))
                os.kill(pane.program_pid(), number)
            return send

        def at_key_prompt(pane):
            # The cursor is hidden at the key prompt, whatever the ending.
            pane.wait(lambda s: KEY_PROMPT in s, "the key prompt")
            pane.wait_flag("cursor_flag", "0")
            pane.press_until_ended("Enter")

        def ctrl_c(pane):
            self.wait_prompt(pane, text(LABELS[0]))
            pane.keys("IC", "C-c")  # in insert mode
            at_key_prompt(pane)

        def fatal(pane):
            self.answer_all(pane, EMPTY, [(text(BUILD_QUESTION), "y"),
                                          (text(DISTRIBUTION_QUESTION), "y"), (text(CONFIRMATION), "y")])
            at_key_prompt(pane)

        rows = [
            ("normal end", ("level.txt",), normal, 0),
            ("cancelled run", ("level.txt",), cancelled, 0),
            ("usage banner", (), lambda pane: None, 0),
            ("--help", ("--help",), lambda pane: None, 0),
            ("--version", ("--version",), lambda pane: None, 0),
            ("break", ("level.txt",), ctrl_c, 0),
            # A FIFO that no process reads: the open alone finds it unavailable.
            ("fatal error", ("fifo",), fatal, 255),
            ("fatal error before the first question", ("bad+name",), lambda pane: None, 255),
            ("SIGTERM", ("level.txt",), signal_at_question(15), 128 + 15),
            ("SIGHUP", ("level.txt",), signal_at_question(1), 128 + 1),
        ]
        os.mkfifo(os.path.join(self.dir, "fifo"))
        for name, args, drive, status in rows:
            with self.subTest(name):
                for f in ("before", "after", "status"):
                    if os.path.exists(os.path.join(self.dir, f)):
                        os.unlink(os.path.join(self.dir, f))
                pane = self.start(args=args)
                dialogue = bool(args) and not args[0].startswith("--") and args[0] != "bad+name"
                if dialogue:
                    self.wait_prompt(pane, text(LABELS[0]))
                    self.assertEqual(pane.flag("keypad_flag"), "1")
                    pane.keys("C-t")  # the function-key line on row 25
                    pane.wait_row(24, FUNCTION_KEY_LINE)
                drive(pane)
                self.assertEqual(pane.status(), status)
                self.assert_terminal_restored(pane)
                self.assertEqual(pane.flag("keypad_flag"), "0")
                self.assertEqual(pane.flag("keypad_cursor_flag"), "0")
                if dialogue:
                    self.assertEqual(pane.screen()[24], "", "row 25 is blank after the end")
                pane.close()


class SuspendTest(TerminalCase):
    def test_stop_gives_the_terminal_back_and_continue_takes_it_again(self):
        pane = self.start(job_control=True)
        self.wait_prompt(pane, text(LABELS[0]))
        pane.type("abc")
        pane.keys("C-t")
        pane.wait_row(24, FUNCTION_KEY_LINE)
        pane.wait_cursor((25, 1))
        tty = pane.tmux("display-message", "-p", "-t", "0", "#{pane_tty}").strip()
        pid = pane.program_pid()
        os.kill(pid, signal.SIGTSTP)
        deadline = time.monotonic() + 5
        while process_state(pid) != "T":
            self.assertLess(time.monotonic(), deadline, "the program did not stop")
            time.sleep(0.01)
        stopped = subprocess.run(["stty", "-g", "-F", tty], capture_output=True, text=True)
        self.assertEqual(stopped.stdout.strip(), pane.stty("before"))
        self.assertEqual(pane.screen()[24], "", "row 25 is blank while stopped")
        self.assertEqual(pane.flag("keypad_flag"), "0")
        os.kill(pid, signal.SIGCONT)
        pane.type("d")
        pane.wait_row(1, text(LABELS[0]) + "abcd")
        pane.wait_cursor((26, 1))
        pane.wait_row(24, FUNCTION_KEY_LINE)
        self.assertEqual(pane.flag("keypad_flag"), "1")
        self.assertEqual(pane.screen()[0], "=" * 68)
        # The repaint went over the screen: no copy of it in the history.
        self.assertEqual(pane.history().count("=" * 68), 1, "\n".join(pane.history()))


class WindowSizeTest(TerminalCase):
    def test_resize_repaints_the_whole_screen(self):
        pane = self.start()
        self.answer_all(pane, [b"first", b"second"], [])
        self.wait_prompt(pane, text(LABELS[2]))
        pane.type("typed")
        pane.wait_cursor((27, 3))
        full = pane.screen()
        self.assertEqual(full[:4], ["=" * 68, text(LABELS[0]) + "first",
                                    text(LABELS[1]) + "second", text(LABELS[2]) + "typed"])

        pane.tmux("resize-window", "-t", "0", "-x", "100", "-y", "30")
        pane.wait(lambda s: len(s) == 30 and s[:25] == full and s[25:] == [""] * 5, "100x30")
        pane.wait_cursor((27, 3))

        pane.tmux("resize-window", "-t", "0", "-x", "60", "-y", "20")
        pane.wait(lambda s: len(s) == 20 and s[:4] == [r[:60] for r in full[:4]], "60x20")
        pane.wait_cursor((27, 3))

        pane.tmux("resize-window", "-t", "0", "-x", "80", "-y", "25")
        pane.wait(lambda s: s == full, "80x25 again")
        pane.wait_cursor((27, 3))
        pane.type("!")
        pane.wait_row(3, text(LABELS[2]) + "typed!")


    def test_resizes_leave_no_copy_of_the_screen_in_the_history(self):
        # The shell's line before the run goes to the history with the first
        # screen, once; nothing the program shows goes there on a resize.
        pane = self.start(command=["sh", "-c", 'echo "shell line"; exec "$@"', "sh"]
                          + vivived.command)
        answers = ["first answer", "second answer", "third answer"]
        self.answer_all(pane, [a.encode() for a in answers], [])
        self.wait_prompt(pane, text(LABELS[3]))
        pane.type("typed")
        pane.wait_cursor((27, 4))
        full = pane.screen()
        for cols, rows in ((60, 20), (100, 40), (80, 25)):
            pane.tmux("resize-window", "-t", "0", "-x", str(cols), "-y", str(rows))
            pane.wait(lambda s: len(s) == rows and s[:5] == [r[:cols] for r in full[:5]]
                      and s[25:] == [""] * (rows - 25), "%dx%d" % (cols, rows))
            pane.wait_cursor((27, 4))
        pane.wait(lambda s: s == full, "80x25 again")
        history = pane.history()
        self.assertEqual(history.count("shell line"), 1, "\n".join(history))
        for row in full[:5]:
            self.assertEqual(history.count(row), 1, "%r in\n%s" % (row, "\n".join(history)))


    def test_resizes_after_the_screen_scrolled_leave_each_answer_at_most_once(self):
        # Rows that scrolled away are in the history; a window grown after a
        # shrink gets some back from tmux at its top, which the repaint then
        # writes over: none of them is there twice.
        pane = self.start()
        answers = ["answer %d" % i for i in range(1, 20)]
        self.answer_all(pane, [a.encode() for a in answers], [])
        self.wait_prompt(pane, text(LABELS[19]))
        pane.type("typed")
        pane.wait_cursor((27, 23))
        full = pane.screen()
        edit = text(LABELS[19]) + "typed"
        for cols, rows, cursor_row in ((60, 20, 19), (100, 40, 23), (80, 25, 23)):
            pane.tmux("resize-window", "-t", "0", "-x", str(cols), "-y", str(rows))
            pane.wait(lambda s: len(s) == rows and s[cursor_row] == edit[:cols]
                      and s[25:] == [""] * (rows - 25), "%dx%d" % (cols, rows))
            pane.wait_cursor((27, cursor_row))
        pane.wait(lambda s: s == full, "80x25 again")
        history = pane.history()
        for i, answer in enumerate(answers):
            row = text(LABELS[i]) + answer
            self.assertLessEqual(history.count(row), 1, "%r in\n%s" % (row, "\n".join(history)))
        for row in full:
            if row:
                self.assertEqual(history.count(row), 1, "%r in\n%s" % (row, "\n".join(history)))

class SmallWindowTest(TerminalCase):
    def test_a_long_answer_is_seen_in_a_60_by_20_window(self):
        pane = self.start(cols=60, rows=20)
        title = text(LABELS[0])
        self.wait_prompt(pane, title)
        answer = "".join(chr(ord("a") + i % 26) for i in range(100))
        line = title + answer
        # (characters typed, the row the cursor is on, what that row shows, cursor column)
        steps = [
            (30, 1, line[:52], 52),
            (50, 1, line[20:72], 52),  # past the window's edge: the view follows
            (58, 2, "", 0),  # the wrap at column 80 of the screen
            (100, 2, line[80:], 42),
        ]
        typed = 0
        for count, row, shown, col in steps:
            with self.subTest(typed=count):
                pane.type(answer[typed:count])
                typed = count
                pane.wait_row(row, shown)
                pane.wait_cursor((col, row))
        pane.keys("C-t")
        pane.wait_row(19, FUNCTION_KEY_LINE[:60])
        self.assertEqual(pane.cursor(), (42, 2))
        pane.keys("Home")  # the edit line's start, and all of it below
        pane.wait_cursor((22, 1))
        self.assertEqual(pane.screen()[1:3], [line[:60], line[80:]])
        pane.keys("Enter")
        self.wait_prompt(pane, text(LABELS[1]))
        pane.keys("C-c")
        pane.wait(lambda s: KEY_PROMPT in s, "the key prompt")
        pane.press_until_ended("Enter")
        self.assertEqual(pane.status(), 0)
        self.assertEqual(pane.screen()[19], "", "the key line goes at the end")

    def test_the_key_line_shows_in_a_window_of_24_rows(self):
        pane = self.start(rows=24)
        self.answer_all(pane, EMPTY[:19], [])
        self.wait_prompt(pane, text(LABELS[19]))
        before = pane.screen()
        pane.keys("C-t")
        pane.wait_row(23, FUNCTION_KEY_LINE)
        screen = pane.screen()
        self.assertEqual(screen[:22], before[1:23], "the rows above move up by one")
        self.assertEqual(pane.cursor(), (22, 22))
        pane.keys("C-t")
        pane.wait(lambda s: s == before, "the screen as it was")


class RedirectedSideTest(TerminalCase):
    def test_only_input_redirected_echoes_what_is_read(self):
        with open(os.path.join(self.dir, "answers"), "wb") as f:
            f.write(answers_input([b"title"] + [b""] * 19, [b"y"], [b"y"], b"y"))
        pane = self.start(redirect=" < answers")
        self.assertEqual(pane.status(), 0)
        screen = pane.screen()
        transcript = expected_transcript([b"title"] + [b""] * 19, [b"y"], [b"y"], b"y")
        self.assertEqual(screen[:24], screen_rows(transcript))
        rows = [text(row) for row in transcript.split(CRLF)]
        self.assertEqual(pane.history()[: len(rows)], rows, "every row reached the scroll-back")
        self.assertEqual(self.read("LEVEL.TXT"),
                         expected_file([b"title"] + [b""] * 19, b"May", b"May"))

    def test_break_with_output_redirected_ends_the_screen_row(self):
        pane = self.start(redirect=" > transcript", then="printf 'shell$ '")
        pane.wait_raw()
        pane.type("typed")
        pane.wait_row(0, "typed")
        pane.keys("C-c")
        self.assertEqual(pane.status(), 0)
        pane.wait_row(1, "shell$")
        self.assertEqual(pane.screen()[0], "typed")
        self.assert_terminal_restored(pane)
        self.assertEqual(self.read("transcript"), b"=" * 68 + CRLF + LABELS[0] + b"*Break*")

    def test_only_output_redirected_sends_the_transcript_to_the_output(self):
        pane = self.start(redirect=" > transcript")
        pane.wait_raw()
        # The prompts go to the output only: the screen shows just the typing.
        for i in range(20):
            pane.type("a%d" % i)
            pane.wait(lambda s, i=i: ("a%d" % i) in s, "echo of answer %d" % i)
            pane.keys("Enter")
        for _ in range(3):
            pane.type("y")
            pane.keys("Enter")
        self.assertEqual(pane.status(), 0)
        answers = [b"a%d" % i for i in range(20)]
        self.assertEqual(self.read("transcript"), expected_transcript(answers, [b"y"], [b"y"], b"y"))
        self.assertEqual(self.read("LEVEL.TXT"), expected_file(answers, b"May", b"May"))


if __name__ == "__main__":
    runners.main()
