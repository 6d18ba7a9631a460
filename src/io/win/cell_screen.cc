#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "io/screen/cell_frame.h"
#include "io/win/console_screen.h"

/// The screen on a console that takes no escape sequences (wine's, and
/// consoles older than Windows 10): the cells of the frame are written in
/// place with WriteConsoleOutputW, and the cursor is placed and sized by the
/// console's own calls. A window drawn afresh (at the start, after a resize
/// or a scroll) is written whole, the frame and the blanks around it, in one
/// write where the console takes that many cells at once, never blanked
/// first and drawn after: the console shows each write as it comes, and
/// would show the window blank or half blank in between.

namespace {

/// The most cells handed to the console in one write: older consoles take a
/// write's cells from a shared heap of 64 KB, and a cell is four bytes.
constexpr int kMostCellsAWrite = 8192;

class CellScreen final : public ConsoleScreen {
 public:
  explicit CellScreen(ConsoleOutput* out) : out_(*out) {}

  /// The window to be drawn whole by the first render, the cursor hidden.
  void start() override {
    drawAfresh();
    showCursor(false, out_.cursorFound.dwSize);
  }

  void render(const ScreenModel& model, bool bell) override {
    // A window resized or scrolled without a size event (conhost sends none
    // when only the window changes within its buffer) is found here, and
    // drawn afresh.
    if (windowChanged()) drawAfresh();
    const bool printed = model.outputCount() != renderedOutputs_;
    renderedOutputs_ = model.outputCount();
    const ConsoleFrame frame = consoleFrame(model, out_.window);
    draw(frame, printed);
    if (bell) out_.write(L"\a", 1);
    if (frame.cursorVisible) {
      placeCursor(frame.cursorRow, frame.cursorCol);
      showCursor(true, frame.cursorSize);
    } else {
      showCursor(false, cursorSizeShown_);
    }
  }

  void repaint() override {
    out_.measureWindow();
    drawAfresh();
  }

  /// The size or the place: the cells are written at the window's top left
  /// in the buffer, so a window scrolled (by the wheel or the scroll bar)
  /// shows other cells and is drawn afresh where it now stands.
  bool windowChanged() override {
    const COORD was = out_.origin;
    const bool resized = out_.measureWindow();
    return resized || was.X != out_.origin.X || was.Y != out_.origin.Y;
  }

  void finish(const ScreenModel& model) override {
    const ConsoleFrame last = finalFrame(model, out_.window);
    draw(last, true);
    placeCursor(last.cursorRow, last.cursorCol);
    drawAfresh();
  }

 private:
  /// Nothing known of what the window shows: the next draw writes all of
  /// it, and the cursor is set again.
  void drawAfresh() {
    drawnValid_ = false;
    cursorVisibleShown_ = cursorSizeShown_ = -1;
  }

  void draw(const ConsoleFrame& frame, bool printed);
  void drawWhole(const ConsoleFrame& frame);
  void showCursor(bool visible, int size);
  void placeCursor(int row, int col);

  ConsoleOutput& out_;
  ConsoleFrame drawn_;  // the frame last drawn
  bool drawnValid_ = false;
  int cursorVisibleShown_ = -1;  // -1 unknown, 0 hidden, 1 visible
  int cursorSizeShown_ = -1;
  uint64_t renderedOutputs_ = 0;  // the model's output count at the last update
};

/// Writes the rows of the frame that differ from what the window shows, in
/// one call, or the whole window when what it shows is not known; what the
/// program prints is written with the cursor hidden.
void CellScreen::draw(const ConsoleFrame& frame, bool printed) {
  if (out_.writeError != 0) return;
  const bool known = drawnValid_ && drawn_.rows == frame.rows && drawn_.cols == frame.cols;
  int first = frame.rows;
  int last = -1;
  for (int r = 0; known && r < frame.rows; ++r) {
    const auto begin = frame.chars.begin() + r * frame.cols;
    if (std::equal(begin, begin + frame.cols, drawn_.chars.begin() + r * frame.cols)) continue;
    first = std::min(first, r);
    last = r;
  }
  if (known && last < 0) return;
  if (printed && cursorVisibleShown_ != 0) showCursor(false, cursorSizeShown_);
  drawn_ = frame;
  drawnValid_ = true;
  if (!known) {
    drawWhole(frame);
    return;
  }
  std::vector<CHAR_INFO> cells(static_cast<size_t>((last - first + 1) * frame.cols));
  for (size_t i = 0; i < cells.size(); ++i) {
    cells[i].Char.UnicodeChar = static_cast<WCHAR>(frame.chars[first * frame.cols + i]);
    cells[i].Attributes = out_.attributes;
  }
  const COORD origin = out_.origin;
  SMALL_RECT region{origin.X, static_cast<SHORT>(origin.Y + first),
                    static_cast<SHORT>(origin.X + frame.cols - 1),
                    static_cast<SHORT>(origin.Y + last)};
  if (!WriteConsoleOutputW(out_.handle, cells.data(), coord(frame.cols, last - first + 1),
                           coord(0, 0), &region)) {
    out_.writeFailed();
  }
}

/// Every cell of the window: the frame at its top left, blanks in the
/// colours found around it, in bands of whole rows of at most
/// kMostCellsAWrite cells (one band for any window up to 80 by 102).
void CellScreen::drawWhole(const ConsoleFrame& frame) {
  const int cols = std::max(out_.window.cols, frame.cols);
  const int rows = std::max(out_.window.rows, frame.rows);
  CHAR_INFO blank{};
  blank.Char.UnicodeChar = L' ';
  blank.Attributes = out_.attributes;
  std::vector<CHAR_INFO> cells(static_cast<size_t>(rows * cols), blank);
  for (int r = 0; r < frame.rows; ++r) {
    for (int c = 0; c < frame.cols; ++c) {
      cells[static_cast<size_t>(r * cols + c)].Char.UnicodeChar =
          static_cast<WCHAR>(frame.at(r, c));
    }
  }
  const int band = std::max(kMostCellsAWrite / cols, 1);
  const COORD origin = out_.origin;
  for (int top = 0; top < rows; top += band) {
    const int bottom = std::min(top + band, rows) - 1;
    SMALL_RECT region{origin.X, static_cast<SHORT>(origin.Y + top),
                      static_cast<SHORT>(origin.X + cols - 1),
                      static_cast<SHORT>(origin.Y + bottom)};
    if (!WriteConsoleOutputW(out_.handle, cells.data(), coord(cols, rows), coord(0, top),
                             &region)) {
      out_.writeFailed();
      return;
    }
  }
}

void CellScreen::showCursor(bool visible, int size) {
  const int shown = visible ? 1 : 0;
  if (size <= 0) size = static_cast<int>(out_.cursorFound.dwSize);
  if (cursorVisibleShown_ == shown && cursorSizeShown_ == size) return;
  const CONSOLE_CURSOR_INFO info{static_cast<DWORD>(size), visible ? TRUE : FALSE};
  SetConsoleCursorInfo(out_.handle, &info);
  cursorVisibleShown_ = shown;
  cursorSizeShown_ = size;
}

/// The cursor to a cell of the window; a row below the buffer's last scrolls
/// the buffer up by one, as a line end there would.
void CellScreen::placeCursor(int row, int col) {
  int y = out_.origin.Y + row;
  if (y >= out_.bufferRows && out_.bufferRows > 0) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (GetConsoleScreenBufferInfo(out_.handle, &info)) {
      const SMALL_RECT all{0, 0, static_cast<SHORT>(info.dwSize.X - 1),
                           static_cast<SHORT>(info.dwSize.Y - 1)};
      CHAR_INFO blank{};
      blank.Char.UnicodeChar = L' ';
      blank.Attributes = out_.attributes;
      ScrollConsoleScreenBufferW(out_.handle, &all, &all, coord(0, -1), &blank);
    }
    y = out_.bufferRows - 1;
  }
  SetConsoleCursorPosition(out_.handle, coord(out_.origin.X + col, y));
}

}  // namespace

std::unique_ptr<ConsoleScreen> makeCellScreen(ConsoleOutput* out) {
  return std::make_unique<CellScreen>(out);
}
