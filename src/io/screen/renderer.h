#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "io/screen/screen_model.h"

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

/// The glyph for one screen cell as glyph() gives it, worked out once per byte.
const std::string& cellGlyph(uint8_t byte, bool utf8);

/// Brings a ScreenModel to a terminal. Keeps what it has sent apart from the
/// model, and returns the bytes of one update as one string for the caller
/// to write in one call. Plain code: it never touches the terminal itself.
/// There is one for terminals that take escape sequences (VtRenderer) and
/// one for a terminal that takes none (DumbRenderer).
class Renderer {
 public:
  explicit Renderer(TerminalCaps caps) : caps_(caps) {}
  virtual ~Renderer() = default;

  /// Bytes that set the terminal up for a run. The first update() then
  /// shows the whole screen.
  virtual std::string start(WindowSize window) = 0;

  /// Bytes that bring the terminal from what it shows to the model.
  virtual std::string update(const ScreenModel& model, WindowSize window) = 0;

  /// Forgets what the terminal shows, so that the next update() shows the
  /// screen afresh (after a resize, or after the process was continued).
  virtual void invalidate() = 0;

  /// Bytes that give the terminal back as it was found, with the cursor
  /// left where the model's cursor stands.
  virtual std::string finish(const ScreenModel& model, WindowSize window) = 0;

  /// The cursor shape the terminal reported at start (DECSCUSR 0 to 6),
  /// which finish() gives back; any other value: the terminal's default.
  void setShapeAtStart(int shape) { shapeAtStart_ = shape >= 0 && shape <= 6 ? shape : -1; }

 protected:
  using Grid = std::array<std::array<uint8_t, kScreenCols>, kScreenRows>;
  static constexpr uint8_t kBlank = ' ';
  static constexpr std::string_view kNewLine = "\r\n";

  static void blankRows(Grid* cells, int from, int to) {
    for (int r = from; r < to; ++r) (*cells)[r].fill(kBlank);
  }

  TerminalCaps caps_;
  int shapeAtStart_ = -1;  // -1 unknown
};

/// The renderer for what the terminal can show.
std::unique_ptr<Renderer> makeRenderer(TerminalCaps caps);

/// A terminal that takes escape sequences: cells in place, a scroll region
/// for rows 1 to 24, cursor position, shape and visibility, and a view that
/// follows the cursor in a window smaller than the screen.
class VtRenderer final : public Renderer {
 public:
  explicit VtRenderer(TerminalCaps caps) : Renderer(caps) {}

  /// Keypad transmit mode on, autowrap off, scroll region of rows 1 to 24,
  /// cursor hidden.
  std::string start(WindowSize window) override;

  /// The terminal's own scroll for rows the model scrolled, then the
  /// changed cells, then cursor shape, visibility and position.
  std::string update(const ScreenModel& model, WindowSize window) override;

  void invalidate() override;

  /// Scroll region, autowrap, keypad mode, cursor shape and visibility
  /// given back, row 25 blank.
  std::string finish(const ScreenModel& model, WindowSize window) override;

 private:
  /// What the terminal shows, in window coordinates (as view_ maps them to
  /// the model), and where its cursor stands. Kept in one struct so that a
  /// diff and a full repaint can be tried side by side.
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

  bool setUp_ = false;  // start() sequences sent for window_
  bool valid_ = false;  // shown_ is what the terminal shows
  WindowSize window_;
  View view_;  // what the window shows of the model
  Shown shown_;
  uint64_t scrolls_ = 0;  // model scroll count at the last update
  uint64_t outputs_ = 0;  // model output count at the last update
  int cursorShown_ = -1;  // -1 unknown, 0 hidden, 1 visible
  int shapeShown_ = -1;   // -1 unknown, 0 overwrite, 1 insert
};

/// A terminal that can only write, go back with back spaces and start a new
/// line (TERM=dumb): the model's text becomes a transcript of lines, with no
/// escape sequence at all. The window's size plays no part.
class DumbRenderer final : public Renderer {
 public:
  explicit DumbRenderer(TerminalCaps caps) : Renderer(caps) {}

  std::string start(WindowSize window) override;
  std::string update(const ScreenModel& model, WindowSize window) override;
  /// The transcript's position stays what it was; the current line is
  /// written again on a line of its own.
  void invalidate() override { valid_ = false; }
  /// What the model holds beyond the transcript so far.
  std::string finish(const ScreenModel& model, WindowSize window) override;

 private:
  /// The lines of the transcript the model's rows are on, in model
  /// coordinates, and the terminal's place on its line.
  struct Shown {
    Grid cells{};
    int row = -1;  ///< the model row of the terminal's line; -1 before the first update
    int col = -1;
  };

  void scroll(uint64_t count, std::string* out);
  void moveTo(int col, std::string* out);
  bool lineUsed() const;
  bool rowShown(const ScreenModel& model, int row) const;

  bool valid_ = false;  // shown_ is what the transcript shows
  Shown shown_;
  uint64_t scrolls_ = 0;  // model scroll count at the last update
};
