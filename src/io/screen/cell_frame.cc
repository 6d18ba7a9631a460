#include "io/screen/cell_frame.h"

#include <algorithm>

#include "io/screen/code_page.h"

namespace {

/// The PC's text cell has 16 scan lines; its cursor shapes are runs of the
/// lowest ones.
constexpr int kScanLines = 16;
constexpr int kUnderlineLines = 2;
constexpr int kHalfBlockLines = 8;

/// The percentage of the cell that covers `lines` scan lines, rounded up so
/// that the console's own rounding down keeps them all.
constexpr int percentOf(int lines) { return (lines * 100 + kScanLines - 1) / kScanLines; }

}  // namespace

ConsoleFrame consoleFrame(const ScreenModel& model, WindowSize window) {
  window = WindowSize{std::max(window.rows, 1), std::max(window.cols, 1)};
  const View view = viewOf(model, window);
  ConsoleFrame frame;
  frame.rows = std::min(window.rows, kScreenRows);
  frame.cols = std::min(window.cols, kScreenCols);
  frame.chars.fill(u' ');
  for (int r = 0; r < frame.rows; ++r) {
    const int modelRow = view.screenRow(r, window);
    if (modelRow < 0) break;
    for (int c = 0; c < frame.cols; ++c) {
      frame.chars[r * frame.cols + c] = characterOf(model.cell(modelRow, view.left + c));
    }
  }
  frame.cursorRow = view.cursorRow;
  frame.cursorCol = view.cursorCol;
  frame.cursorVisible = model.cursorVisible();
  frame.cursorSize = cursorSize(model.insertShape());
  return frame;
}

ConsoleFrame finalFrame(const ScreenModel& model, WindowSize window) {
  ScreenModel last = model;
  if (last.functionLineShown()) last.toggleFunctionLine();
  ConsoleFrame frame = consoleFrame(last, window);
  if (model.col() >= kScreenCols) {
    ++frame.cursorRow;
    frame.cursorCol = 0;
  }
  frame.cursorVisible = true;
  return frame;
}

int cursorSize(bool insert) { return percentOf(insert ? kHalfBlockLines : kUnderlineLines); }
