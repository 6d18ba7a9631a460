#pragma once

#include "io/screen/screen_model.h"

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
/// renderers, the console's cell frame and whatever checks their work all
/// see the same view.
View viewOf(const ScreenModel& model, WindowSize window);
