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
/// console's own calls.

namespace {

class CellScreen final : public ConsoleScreen {
 public:
  explicit CellScreen(ConsoleOutput* out) : out_(*out) {}

  /// The window cleared and the cursor hidden.
  void start() override {
    clearWindow();
    cursorVisibleShown_ = cursorSizeShown_ = -1;
    showCursor(false, out_.cursorFound.dwSize);
  }

  void render(const ScreenModel& model, bool bell) override {
    // A window resized or scrolled without a size event (conhost sends none
    // when only the window changes within its buffer) is found here, and
    // drawn afresh.
    if (windowChanged()) {
      clearWindow();
      cursorVisibleShown_ = cursorSizeShown_ = -1;
    }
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
    clearWindow();
    cursorVisibleShown_ = cursorSizeShown_ = -1;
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
    drawnValid_ = false;
    cursorVisibleShown_ = cursorSizeShown_ = -1;
  }

 private:
  void clearWindow();
  void draw(const ConsoleFrame& frame, bool printed);
  void showCursor(bool visible, int size);
  void placeCursor(int row, int col);

  ConsoleOutput& out_;
  ConsoleFrame drawn_;  // the frame last drawn
  bool drawnValid_ = false;
  int cursorVisibleShown_ = -1;  // -1 unknown, 0 hidden, 1 visible
  int cursorSizeShown_ = -1;
  uint64_t renderedOutputs_ = 0;  // the model's output count at the last update
};

/// Blanks the cells the window shows, and notes that it shows blanks.
void CellScreen::clearWindow() {
  DWORD done = 0;
  const WindowSize& window = out_.window;
  for (int r = 0; r < window.rows; ++r) {
    const COORD at = coord(out_.origin.X, out_.origin.Y + r);
    FillConsoleOutputCharacterW(out_.handle, L' ', static_cast<DWORD>(window.cols), at, &done);
    FillConsoleOutputAttribute(out_.handle, out_.attributes, static_cast<DWORD>(window.cols), at,
                               &done);
  }
  drawn_ = ConsoleFrame{};
  drawn_.rows = std::min(window.rows, kScreenRows);
  drawn_.cols = std::min(window.cols, kScreenCols);
  drawn_.chars.fill(u' ');
  drawnValid_ = true;
}

/// Writes the rows of the frame that differ from what the window shows, in
/// one call; what the program prints is written with the cursor hidden.
void CellScreen::draw(const ConsoleFrame& frame, bool printed) {
  const bool sameShape = drawnValid_ && drawn_.rows == frame.rows && drawn_.cols == frame.cols;
  int first = frame.rows;
  int last = -1;
  for (int r = 0; r < frame.rows; ++r) {
    const auto begin = frame.chars.begin() + r * frame.cols;
    if (sameShape && std::equal(begin, begin + frame.cols, drawn_.chars.begin() + r * frame.cols)) {
      continue;
    }
    first = std::min(first, r);
    last = r;
  }
  if (last < 0 || out_.writeError != 0) return;
  if (printed && cursorVisibleShown_ != 0) showCursor(false, cursorSizeShown_);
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
  drawn_ = frame;
  drawnValid_ = true;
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
