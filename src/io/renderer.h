#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "io/screen_model.h"

/// What the renderer may send to the terminal.
struct TerminalCaps {
  bool utf8 = true;           ///< cells outside 32..126 as Unicode glyphs (else "?")
  bool linuxConsole = false;  ///< TERM=linux: its own cursor shape sequence
  bool dumb = false;          ///< TERM=dumb: plain lines, no escape sequences at all
};

/// The terminal window's size in cells.
struct WindowSize {
  int rows = kScreenRows;
  int cols = kScreenCols;
  friend bool operator==(const WindowSize&, const WindowSize&) = default;
};

/// The part of the 80 by 25 screen that a smaller window shows: screen rows
/// from `top` and columns from `left`, and row 25 on the window's last row
/// while the function-key line is on. It follows the cursor, so that the
/// line being edited and the cursor are in view. A window of 80 by 25 or
/// more shows the screen at its top left (both offsets 0).
struct View {
  int top = 0;
  int left = 0;
  bool keyLine = false;  ///< the window's last row shows screen row 25
  int cursorRow = 0;     ///< the cursor's place in the window
  int cursorCol = 0;

  /// The screen row that window row r shows; -1 below the screen.
  int screenRow(int r, WindowSize window) const {
    if (keyLine && r == window.rows - 1) return kScreenRows - 1;
    return top + r < kScreenRows ? top + r : -1;
  }
};

/// What a window shows of the model. Depends on nothing else, so that the
/// renderer and whatever checks its work see the same view.
View viewOf(const ScreenModel& model, WindowSize window);

/// The glyph for one screen cell: bytes 32 to 126 are themselves, every
/// other byte is its code page 437 picture, as UTF-8 or as "?".
std::string glyph(uint8_t byte, bool utf8);

/// Brings a ScreenModel to a terminal. Keeps what it has sent (the cells the
/// terminal shows, where its cursor is) apart from the model, and returns the
/// bytes of one update as one string for the caller to write in one call.
/// Plain code: it never touches the terminal itself.
class Renderer {
 public:
  explicit Renderer(TerminalCaps caps) : caps_(caps) {}

  /// Bytes that set the terminal up for a run (keypad transmit mode on,
  /// autowrap off, scroll region of rows 1 to 24, cursor hidden). The first
  /// update() then paints the whole screen.
  std::string start(WindowSize window);

  /// Bytes that bring the terminal from what it shows to the model: the
  /// terminal's own scroll for rows the model scrolled, then the changed
  /// cells, then cursor shape, visibility and position.
  std::string update(const ScreenModel& model, WindowSize window);

  /// Forgets what the terminal shows, so that the next update() repaints
  /// the whole screen (after a resize, or after the process was continued).
  void invalidate();

  /// Bytes that give the terminal back as it was found: scroll region,
  /// autowrap, keypad mode, cursor shape and visibility, with the cursor
  /// left where the model's cursor stands and row 25 blank.
  std::string finish(const ScreenModel& model, WindowSize window);

  /// The cursor shape the terminal reported at start (DECSCUSR 0 to 6),
  /// which finish() gives back; any other value: the terminal's default.
  void setShapeAtStart(int shape) { shapeAtStart_ = shape >= 0 && shape <= 6 ? shape : -1; }

  const TerminalCaps& caps() const { return caps_; }

 private:
  using Grid = std::array<std::array<uint8_t, kScreenCols>, kScreenRows>;

  /// What the terminal shows and where its cursor stands. Window coordinates
  /// (as view_ maps them to the model); in dumb mode model coordinates. Kept in one
  /// struct so that a diff and a full repaint can be tried side by side.
  struct Shown {
    Grid cells{};
    int row = -1;  ///< terminal cursor; -1 when unknown
    int col = -1;
  };

  std::string setUp(WindowSize window);
  void syncCells(const ScreenModel& model, WindowSize window, std::string* out);
  void scrollTerminal(uint64_t count, std::string* out);
  void drawCells(const ScreenModel& model, std::string* out);
  void put(int row, int col, uint8_t byte, std::string* out);
  void moveTo(int row, int col, std::string* out);
  void syncCursor(const ScreenModel& model, std::string* out);
  void hideCursorWhileDrawing(std::string* out);
  std::string shownGlyphs(int row, int from, int to) const;

  std::string dumbUpdate(const ScreenModel& model);
  void dumbScroll(uint64_t count, std::string* out);
  void dumbMoveTo(int col, std::string* out);
  bool dumbLineUsed() const;
  bool rowShown(const ScreenModel& model, int row) const;

  TerminalCaps caps_;
  bool setUp_ = false;  // start() sequences sent for window_
  bool valid_ = false;  // shown_ is what the terminal shows
  WindowSize window_;
  View view_;  // what the window shows of the model
  Shown shown_;
  uint64_t scrolls_ = 0;   // model scroll count at the last update
  uint64_t outputs_ = 0;   // model output count at the last update
  int cursorShown_ = -1;   // -1 unknown, 0 hidden, 1 visible
  int shapeShown_ = -1;    // -1 unknown, 0 overwrite, 1 insert
  int shapeAtStart_ = -1;  // -1 unknown
};
