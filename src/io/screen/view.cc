#include "io/screen/view.h"

#include <algorithm>

View viewOf(const ScreenModel& model, WindowSize window) {
  const int rows = std::max(window.rows, 1);
  const int cols = std::max(window.cols, 1);
  const int cursorRow = std::clamp(model.row(), 0, kScreenRows - 1);
  const int cursorCol = std::clamp(model.col(), 0, kScreenCols - 1);
  View view;
  if (rows < kScreenRows) {
    // The rows from the top of the edit line to its end and the cursor, as
    // many as fit, the cursor's first; the key line below them.
    view.keyLine = model.functionLineShown() && rows >= 2;
    const int textRows = rows - (view.keyLine ? 1 : 0);
    const int bottom = std::max(cursorRow, model.editEndRow());
    view.top = std::clamp(bottom + 1 - textRows, 0, cursorRow);
  }
  if (cols < kScreenCols && cursorCol >= cols) {
    // Half a window at a time, so that the view stays put while the cursor
    // moves within it.
    const int step = std::max(1, cols / 2);
    view.left = std::min(kScreenCols - cols, ((cursorCol - cols) / step + 1) * step);
  }
  view.cursorRow = std::min(cursorRow - view.top, rows - 1);
  view.cursorCol = std::min(cursorCol - view.left, cols - 1);
  return view;
}
