#pragma once

#include <array>

#include "io/renderer.h"
#include "io/screen_model.h"

/// The Windows console's side of the screen, in plain types, so that it
/// builds and is tested on every platform: the characters of the console's
/// cells, the cursor's size, and the console window placed for the run.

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

/// A rectangle of console cells, its edges included (as the console's
/// SMALL_RECT has them).
struct CellRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  int rows() const { return bottom - top + 1; }
  int cols() const { return right - left + 1; }
  friend bool operator==(const CellRect&, const CellRect&) = default;
};

/// A console screen buffer's size and the window shown of it.
struct ConsoleLayout {
  int bufferCols = 0;
  int bufferRows = 0;
  CellRect window;
  friend bool operator==(const ConsoleLayout&, const ConsoleLayout&) = default;
};

/// The layout for the run, from the one found: the window 80 by 25 from the
/// found window's top row, in column 1, the buffer enlarged only where it is
/// smaller than that; its rows beyond are kept.
ConsoleLayout runLayout(const ConsoleLayout& found);

/// The window given back: the found window's size, where it was, moved down
/// just as far as needed for the cursor's row to be in it.
CellRect windowBack(const ConsoleLayout& found, int cursorRow);
