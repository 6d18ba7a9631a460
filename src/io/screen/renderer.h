#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "io/screen/screen_model.h"
#include "io/screen/view.h"

/// What the renderer may send to the terminal.
struct TerminalCaps {
  bool utf8 = true;           ///< cells outside 32..126 as Unicode glyphs (else "?")
  bool linuxConsole = false;  ///< TERM=linux: its own cursor shape sequence
  bool dumb = false;          ///< TERM=dumb: plain lines, no escape sequences at all
  /// The cursor key and keypad modes (DECCKM, DECKPAM) set for the run; not
  /// on a Windows console, whose keys come as its key events whatever the
  /// modes, and where a host that honoured the keypad mode would send the
  /// keypad's digits as sequences that the console's input does not map.
  bool keyModes = true;
};

/// Brings a ScreenModel to a terminal. Keeps what it has sent apart from the
/// model, and returns the bytes of one update as one string for the caller
/// to write in one call. Plain code: it never touches the terminal itself.
/// There is one for terminals that take escape sequences (VtRenderer, below)
/// and one for a terminal that takes none (DumbRenderer, dumb_renderer.h).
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

  /// Rows 1 to 24 moved up by n (at most 24), as the model scrolls them,
  /// the rows that come in blank; row 25 stays.
  static void scrollTextRows(Grid* cells, int n) {
    std::move(cells->begin() + n, cells->begin() + kTextRows, cells->begin());
    blankRows(cells, kTextRows - n, kTextRows);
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

  /// Keypad transmit mode on (with keyModes), autowrap off, scroll region
  /// of rows 1 to 24, cursor hidden.
  std::string start(WindowSize window) override;

  /// The terminal's own scroll for rows the model scrolled, then the
  /// changed cells, then cursor shape, visibility and position.
  std::string update(const ScreenModel& model, WindowSize window) override;

  void invalidate() override;

  /// Scroll region, autowrap, keypad mode (with keyModes), cursor shape and
  /// visibility given back, row 25 blank.
  std::string finish(const ScreenModel& model, WindowSize window) override;

 private:
  /// What the terminal shows, in window coordinates (as view_ maps them to
  /// the model), and where its cursor stands.
  struct Shown {
    Grid cells{};
    int row = -1;  ///< terminal cursor; -1 when unknown
    int col = -1;
  };

  std::string setUp(WindowSize window);
  void syncCells(const ScreenModel& model, WindowSize window, std::string* out);
  void repaintInPlace(const ScreenModel& model, std::string* out);
  void scrollTerminal(uint64_t count, std::string* out);
  void drawCells(const ScreenModel& model, std::string* out);
  void put(int row, int col, uint8_t byte, std::string* out);
  void moveTo(int row, int col, std::string* out);
  void syncCursor(const ScreenModel& model, std::string* out);
  void hideCursorWhileDrawing(std::string* out);
  std::string shownGlyphs(int row, int from, int to) const;

  bool setUp_ = false;          // start() sequences sent for window_
  bool valid_ = false;          // shown_ is what the terminal shows
  bool displayErased_ = false;  // the run's first screen erased the display
  WindowSize window_;
  View view_;  // what the window shows of the model
  Shown shown_;
  uint64_t scrolls_ = 0;  // model scroll count at the last update
  uint64_t outputs_ = 0;  // model output count at the last update
  int cursorShown_ = -1;  // -1 unknown, 0 hidden, 1 visible
  int shapeShown_ = -1;   // -1 unknown, 0 overwrite, 1 insert
};
