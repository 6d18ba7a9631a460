"""A small model of the Windows console host (conhost, and Windows Terminal
where it does the same) for replaying what the program hands WriteConsoleW:
pyte's VT screen with the few rules where the console host's handling
differs from a VT terminal's. Each rule says where it comes from; they are
read from Microsoft's public documentation of the console and the public
source of the console host, and none was seen on a real machine here.

1. An erase of the whole display (ED 2) moves the window's rows, up to the
   last one that is not blank, into the history above the window and leaves
   a blank page (the console host's erase of the whole display, and Windows
   Terminal's, which both keep the earlier text that way); the cursor keeps
   its place in the window.
2. Windows 10 (1809 to 22H2) ignores the reset of autowrap (DECAWM,
   ESC [?7l): autowrap stays on, and a character written in the buffer's
   last column leaves the wrap deferred until the next printable character
   (the console host of those versions, as read in its source).
3. ESC [0 q gives a blinking block, not the shape the user chose in the
   console's properties (the documentation of DECSCUSR names 0 the user's
   shape; the console host's source sets its blinking block for it).
4. A change of the window alone, its buffer unchanged (a height dragged
   within the default tall buffer, or the window scrolled through it),
   raises no size event with virtual-terminal input off: the program only
   finds it by looking (the documentation of WINDOW_BUFFER_SIZE_RECORD: the
   event reports the buffer's size). resize() below changes the window as
   the console does; nothing tells the program.
5. With virtual-terminal input off the keys arrive as key events whatever
   the cursor key and keypad modes (DECCKM, DECKPAM) say, and a host behind
   the pseudo console that honoured DECKPAM would send SS3 p to y for the
   keypad's digits, which the console's input does not map to keys (the
   console host's input parser, as read in its source).
   The model notes every such mode sequence it is sent (key_modes).
"""

import re
import sys

try:
    import pyte
except ImportError:  # Debian's python3-pyte, when python3 is another one
    sys.path.append("/usr/lib/python3/dist-packages")
    import pyte

DECAWM = 7
DECSCUSR = re.compile(r"\x1b\[(\d*) q")
KEY_MODES = re.compile(r"\x1b\[\?1[hl]|\x1b[=>]")  # DECCKM, DECKPAM and DECKPNM
# The cursor shapes of DECSCUSR as the console host draws them (rule 3: 0
# is its blinking block).
SHAPES = {0: "blinking block", 1: "blinking block", 2: "block", 3: "blinking underline",
          4: "underline", 5: "blinking bar", 6: "bar"}


def resize_kept_at_top(s, columns, lines):
    """Makes the pyte screen `s` that size with what it shows kept at its top
    left, as a console's window does: a shorter one cuts rows off at the
    bottom (pyte's own resize would cut them at the top), a taller one adds
    blank rows there."""
    for y in range(lines, s.lines):
        s.buffer.pop(y, None)
    s.lines = min(s.lines, lines)
    s.cursor.y = min(s.cursor.y, lines - 1)
    s.resize(lines, columns)
    s.set_margins()


class ConhostScreen(pyte.Screen):
    """pyte's screen with rules 1 and 2, and the history above the window."""

    def __init__(self, columns, lines):
        super().__init__(columns, lines)
        self.history = []        # rows moved above the window, oldest first
        self.erased_pages = []   # the rows each erase of the whole display moved there

    def row_text(self, y):
        return "".join(self.buffer[y][x].data for x in range(self.columns)).rstrip()

    def erase_in_display(self, how=0, *args, **kwargs):
        # Rule 1.
        if how == 2:
            rows = [self.row_text(y) for y in range(self.lines)]
            used = [y for y, row in enumerate(rows) if row]
            if used:
                page = rows[:used[-1] + 1]
                self.history += page
                self.erased_pages.append(page)
        super().erase_in_display(how, *args, **kwargs)

    def index(self):
        # A line feed at the bottom of a window that scrolls as a whole moves
        # its top row into the history, as on every terminal.
        top, bottom = self.margins or (0, self.lines - 1)
        if self.cursor.y == bottom and top == 0 and bottom == self.lines - 1:
            self.history.append(self.row_text(0))
        super().index()

    def reset_mode(self, *modes, **kwargs):
        # Rule 2.
        if kwargs.get("private"):
            modes = [mode for mode in modes if mode != DECAWM]
        super().reset_mode(*modes, **kwargs)


class Conhost:
    """The console's window as the console host shows what it is sent."""

    def __init__(self, columns, lines):
        self.screen = ConhostScreen(columns, lines)
        self.screen.set_mode(DECAWM, private=True)
        self.stream = pyte.Stream(self.screen)
        self.shape = None  # the cursor shape last set, as SHAPES names it
        self.key_modes = []  # rule 5: the key modes' sequences sent

    def feed(self, text):
        self.key_modes += KEY_MODES.findall(text)
        # Rule 3: the shapes are taken here, before pyte sees the text.
        at = 0
        for m in DECSCUSR.finditer(text):
            self.stream.feed(text[at:m.start()])
            self.shape = SHAPES.get(int(m.group(1) or 0), self.shape)
            at = m.end()
        self.stream.feed(text[at:])

    def resize(self, columns, lines):
        """The window made that size (rule 4: the program is not told). What
        it shows stays at its top left: a shorter window cuts rows off at the
        bottom, a taller one shows blank rows there."""
        if (columns, lines) == (self.screen.columns, self.screen.lines):
            return
        resize_kept_at_top(self.screen, columns, lines)

    def display(self):
        """The rows (without trailing blanks) and the cursor. A cursor whose
        wrap is deferred shows in the last column."""
        s = self.screen
        lines = [line.rstrip() for line in s.display]
        return lines, (min(s.cursor.x, s.columns - 1), s.cursor.y)
