#pragma once

#include <array>

#include "io/screen/screen_model.h"
#include "io/screen/view.h"

/// The Windows console's side of the screen, in plain types, so that it
/// builds and is tested on every platform: the characters of the console's
/// cells and the cursor's size, for a console that takes no escape sequences.

/// What the console window shows of the model: its cells row by row as
/// UTF-16 characters (`cols` to a row, at most 80 by 25), the cursor's place
/// in the window, and whether the cursor shows and with which shape.
struct ConsoleFrame {
  int rows = 0;
  int cols = 0;
  std::array<char16_t, kScreenRows * kScreenCols> chars{};
  int cursorRow = 0;
  int cursorCol = 0;
  bool cursorVisible = false;
  int cursorSize = 0;  ///< the console's cursor size, in percent of the cell

  char16_t at(int row, int col) const { return chars[row * cols + col]; }
};

/// The frame of the model in a window of that size: the view of viewOf, each
/// cell's byte as the character code page 437 shows for it.
ConsoleFrame consoleFrame(const ScreenModel& model, WindowSize window);

/// The last frame of a run: the function-key line goes with the program, and
/// a wrap the model waits for puts the cursor in column 1 of the next row,
/// which may be the row below the window (cursorRow == rows), where the
/// shell then starts.
ConsoleFrame finalFrame(const ScreenModel& model, WindowSize window);

/// The cursor's size for the console, which fills that percentage of the
/// cell from its bottom: the PC's shapes in a cell of 16 scan lines, an
/// underline of the two lowest lines in overwrite mode and the lower half
/// block of eight in insert mode.
int cursorSize(bool insert);
