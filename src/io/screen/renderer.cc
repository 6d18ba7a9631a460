#include "io/screen/renderer.h"

#include <algorithm>
#include <string_view>

#include "io/screen/dumb_renderer.h"
#include "io/screen/glyphs.h"

namespace {

constexpr std::string_view kAutowrapOff = "\033[?7l";
constexpr std::string_view kAutowrapOn = "\033[?7h";
constexpr std::string_view kCursorHide = "\033[?25l";
constexpr std::string_view kCursorShow = "\033[?25h";
constexpr std::string_view kTextRegion = "\033[1;24r";      ///< rows 1 to 24 scroll, row 25 stays
constexpr std::string_view kResetRegion = "\033[r";         ///< also homes the cursor
constexpr std::string_view kClearScreen = "\033[H\033[2J";  ///< the first screen alone
constexpr std::string_view kEraseLine = "\033[K";           ///< to the end of the line
constexpr std::string_view kEraseBelow = "\033[J";          ///< to the end of the display
constexpr std::string_view kBottomTextRow = "\033[24;1H";   ///< where line feeds scroll
constexpr std::string_view kShapeUnderline = "\033[4 q";
constexpr std::string_view kShapeBlock = "\033[2 q";
constexpr std::string_view kShapeDefault = "\033[0 q";
constexpr std::string_view kLinuxUnderline = "\033[?2c";
constexpr std::string_view kLinuxHalfBlock = "\033[?4c";
constexpr std::string_view kLinuxDefault = "\033[?0c";
/// Keypad transmit mode: cursor and keypad keys send their application
/// forms (ESC O and a final byte), which some terminals need before they
/// send Ins, Del or the keypad keys at all.
constexpr std::string_view kKeypadOn = "\033[?1h\033=";
constexpr std::string_view kKeypadOff = "\033[?1l\033>";

/// Cursor position, 0-based row and column, in its shortest form.
std::string cursorTo(int row, int col) {
  if (row == 0 && col == 0) return "\033[H";
  std::string out = "\033[";
  out += std::to_string(row + 1);
  if (col != 0) {
    out += ';';
    out += std::to_string(col + 1);
  }
  out += 'H';
  return out;
}

}  // namespace

std::unique_ptr<Renderer> makeRenderer(TerminalCaps caps) {
  if (caps.dumb) return std::make_unique<DumbRenderer>(caps);
  return std::make_unique<VtRenderer>(caps);
}

std::string VtRenderer::start(WindowSize window) {
  valid_ = false;
  std::string out(caps_.keyModes ? kKeypadOn : std::string_view());
  out += setUp(window);
  return out;
}

std::string VtRenderer::setUp(WindowSize window) {
  window_ = WindowSize{std::max(window.rows, 1), std::max(window.cols, 1)};
  setUp_ = true;
  valid_ = false;
  shown_.row = shown_.col = -1;
  cursorShown_ = 0;
  shapeShown_ = -1;
  std::string out(kAutowrapOff);
  out += kCursorHide;
  // A smaller window gets no region; one left from a taller window goes.
  out += window_.rows >= kScreenRows ? kTextRegion : kResetRegion;
  return out;
}

void VtRenderer::invalidate() {
  valid_ = false;
  shown_.row = shown_.col = -1;
  cursorShown_ = -1;
  shapeShown_ = -1;
}

std::string VtRenderer::update(const ScreenModel& model, WindowSize window) {
  const bool printed = model.outputCount() != outputs_;
  outputs_ = model.outputCount();
  std::string out;
  syncCells(model, window, &out);
  // What the program prints is drawn with the cursor hidden; only the echo
  // of the edit line is drawn with the cursor showing.
  if (printed) hideCursorWhileDrawing(&out);
  syncCursor(model, &out);
  return out;
}

void VtRenderer::hideCursorWhileDrawing(std::string* out) {
  if (out->empty() || cursorShown_ == 0) return;
  out->insert(0, kCursorHide);
  cursorShown_ = 0;
}

std::string VtRenderer::finish(const ScreenModel& model, WindowSize window) {
  // The function-key line goes with the program, so that what the shell
  // prints next does not mix with it.
  ScreenModel last = model;
  if (last.functionLineShown()) last.toggleFunctionLine();
  std::string out;
  if (setUp_) {
    syncCells(last, window, &out);
    hideCursorWhileDrawing(&out);
  }
  out += kResetRegion;
  const View view = viewOf(last, window);
  out += cursorTo(view.cursorRow, view.cursorCol);
  // The wrap the model waits for: the shell starts on the next row.
  if (model.col() >= kScreenCols) out += kNewLine;
  out += kAutowrapOn;
  if (caps_.keyModes) out += kKeypadOff;
  if (caps_.linuxConsole) {
    out += kLinuxDefault;
  } else if (shapeAtStart_ >= 0) {
    out += "\033[" + std::to_string(shapeAtStart_) + " q";
  } else {
    out += kShapeDefault;
  }
  out += kCursorShow;
  setUp_ = false;
  valid_ = false;
  shown_.row = shown_.col = -1;
  cursorShown_ = 1;
  shapeShown_ = -1;
  return out;
}

/// Scrolls, then sends the changed cells; when nothing is known of the
/// screen, paints all of it. Only the run's first screen erases the whole
/// display: tmux, VTE, Apple's Terminal, conhost and Windows Terminal move an
/// erased display into their scroll-back, which is right for what the shell
/// showed before the run (as after `clear`), but would fill it with a copy
/// of the program's screen at every resize and continue.
void VtRenderer::syncCells(const ScreenModel& model, WindowSize window, std::string* out) {
  window = WindowSize{std::max(window.rows, 1), std::max(window.cols, 1)};
  if (!setUp_ || window != window_) *out += setUp(window);
  const uint64_t scrolled = model.scrollCount() - scrolls_;
  scrolls_ = model.scrollCount();
  view_ = viewOf(model, window_);
  if (!valid_) {
    valid_ = true;
    if (displayErased_) {
      repaintInPlace(model, out);
      return;
    }
    *out += kClearScreen;
    displayErased_ = true;
    blankRows(&shown_.cells, 0, kScreenRows);
    shown_.row = shown_.col = 0;
    drawCells(model, out);
    return;
  }
  if (scrolled > 0 && window_.rows >= kScreenRows) scrollTerminal(scrolled, out);
  drawCells(model, out);
}

/// Paints the whole window over whatever it shows, from home: each row's
/// text with the rest of the row erased, and after the last text everything
/// below it erased at once (never from home, where tmux takes it as an
/// erase of the whole display).
void VtRenderer::repaintInPlace(const ScreenModel& model, std::string* out) {
  blankRows(&shown_.cells, 0, kScreenRows);
  shown_.row = shown_.col = -1;
  const int rows = std::min(window_.rows, kScreenRows);
  const int cols = std::min(window_.cols, kScreenCols);
  std::array<int, kScreenRows> ends{};  // each window row's text, up to its last glyph
  int lastRow = -1;
  for (int r = 0; r < rows; ++r) {
    const int modelRow = view_.screenRow(r, window_);
    if (modelRow < 0) break;
    int end = cols;
    while (end > 0 && model.cell(modelRow, view_.left + end - 1) == kBlank) --end;
    ends[r] = end;
    if (end > 0) lastRow = r;
  }
  for (int r = 0; r <= lastRow; ++r) {
    moveTo(r, 0, out);
    const int modelRow = view_.screenRow(r, window_);
    for (int c = 0; c < ends[r]; ++c) put(r, c, model.cell(modelRow, view_.left + c), out);
    if (r < lastRow && ends[r] < window_.cols) *out += kEraseLine;
  }
  int row = lastRow;
  int col = lastRow >= 0 ? ends[lastRow] : 0;
  if (row < 0) {
    moveTo(0, 0, out);
    *out += kEraseLine;
    row = 1;
  } else if (col >= window_.cols) {
    ++row;
    col = 0;
  }
  if (row >= window_.rows) return;
  if (row < kScreenRows) {
    moveTo(row, col, out);
  } else {
    *out += cursorTo(row, col);
    shown_.row = shown_.col = -1;
  }
  *out += kEraseBelow;
}

/// Lets the terminal scroll rows 1 to 24 as the model did, so that the rows
/// go to its scroll-back; the scroll region keeps row 25 in place.
void VtRenderer::scrollTerminal(uint64_t count, std::string* out) {
  const int n = static_cast<int>(std::min<uint64_t>(count, kTextRows));
  *out += kBottomTextRow;
  out->append(static_cast<size_t>(n), '\n');
  scrollTextRows(&shown_.cells, n);
  shown_.row = kTextRows - 1;
  shown_.col = 0;
}

/// Sends the cells of the window that differ from what it shows. A stale
/// tail of a row is erased at once when that is shorter than blanks.
void VtRenderer::drawCells(const ScreenModel& model, std::string* out) {
  const int rows = std::min(window_.rows, kScreenRows);
  const int cols = std::min(window_.cols, kScreenCols);
  const int left = view_.left;
  for (int r = 0; r < rows; ++r) {
    const int modelRow = view_.screenRow(r, window_);
    if (modelRow < 0) break;
    auto& have = shown_.cells[r];
    int lastText = cols - 1;
    while (lastText >= 0 && model.cell(modelRow, left + lastText) == kBlank) --lastText;
    int firstStale = -1;
    int lastStale = -1;
    for (int c = lastText + 1; c < cols; ++c) {
      if (have[c] == kBlank) continue;
      if (firstStale < 0) firstStale = c;
      lastStale = c;
    }
    const bool erase =
        firstStale >= 0 && lastStale - firstStale + 1 > static_cast<int>(kEraseLine.size());
    const int end = erase ? firstStale : cols;
    for (int c = 0; c < end; ++c) {
      const uint8_t want = model.cell(modelRow, left + c);
      if (want == have[c]) continue;
      moveTo(r, c, out);
      put(r, c, want, out);
    }
    if (erase) {
      moveTo(r, firstStale, out);
      *out += kEraseLine;
      std::fill(have.begin() + firstStale, have.begin() + cols, kBlank);
    }
  }
}

/// Writes one cell where the terminal cursor stands, which then advances;
/// at the window's last column its position is no longer relied on.
void VtRenderer::put(int row, int col, uint8_t byte, std::string* out) {
  *out += cellGlyph(byte, caps_.utf8);
  shown_.cells[row][col] = byte;
  shown_.row = row;
  shown_.col = col + 1;
  if (shown_.col >= window_.cols) shown_.row = shown_.col = -1;
}

/// The glyphs the terminal shows on a row from column `from` up to `to`:
/// writing them again moves the cursor right without changing anything.
std::string VtRenderer::shownGlyphs(int row, int from, int to) const {
  std::string out;
  for (int c = from; c < to; ++c) out += cellGlyph(shown_.cells[row][c], caps_.utf8);
  return out;
}

/// Moves the terminal cursor by the shortest of: cursor position, back
/// spaces, carriage return (and line feed to the next row) followed by the
/// glyphs shown, or the glyphs shown up to the column.
void VtRenderer::moveTo(int row, int col, std::string* out) {
  if (row == shown_.row && col == shown_.col) return;
  std::string best = cursorTo(row, col);
  auto consider = [&best](std::string candidate) {
    if (candidate.size() < best.size()) best = std::move(candidate);
  };
  if (shown_.row == row && shown_.col >= 0) {
    if (col < shown_.col) {
      if (shown_.col - col < static_cast<int>(best.size())) {
        consider(std::string(static_cast<size_t>(shown_.col - col), '\b'));
      }
      if (col < static_cast<int>(best.size())) {
        std::string fromStart(1, '\r');
        fromStart += shownGlyphs(row, 0, col);
        consider(std::move(fromStart));
      }
    } else if (col - shown_.col < static_cast<int>(best.size())) {
      consider(shownGlyphs(row, shown_.col, col));
    }
  } else if (shown_.row >= 0 && row == shown_.row + 1 && row < kTextRows && row < window_.rows &&
             col + 2 < static_cast<int>(best.size())) {
    // Not from the bottom of the scroll region or the window: no scroll.
    std::string nextRow(kNewLine);
    nextRow += shownGlyphs(row, 0, col);
    consider(std::move(nextRow));
  }
  *out += best;
  shown_.row = row;
  shown_.col = col;
}

/// Cursor shape, position and visibility, each only when it changed.
void VtRenderer::syncCursor(const ScreenModel& model, std::string* out) {
  if (!model.cursorVisible()) {
    if (cursorShown_ != 0) *out += kCursorHide;
    cursorShown_ = 0;
    return;
  }
  const int shape = model.insertShape() ? 1 : 0;
  if (shapeShown_ != shape) {
    if (caps_.linuxConsole) {
      *out += shape ? kLinuxHalfBlock : kLinuxUnderline;
    } else {
      *out += shape ? kShapeBlock : kShapeUnderline;
    }
    shapeShown_ = shape;
  }
  moveTo(view_.cursorRow, view_.cursorCol, out);
  if (cursorShown_ != 1) *out += kCursorShow;
  cursorShown_ = 1;
}
