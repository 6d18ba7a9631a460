#pragma once

#include <windows.h>

#include <cstddef>

#include "io/screen/view.h"

/// A cell of the console's buffer as the console's calls take it.
inline COORD coord(int col, int row) {
  return COORD{static_cast<SHORT>(col), static_cast<SHORT>(row)};
}

/// The console's screen buffer as both drawings use it: the handle, what it
/// had when the run began, and the window the screen is drawn into.
struct ConsoleOutput {
  HANDLE handle = INVALID_HANDLE_VALUE;  // CONOUT$

  // As found.
  DWORD modeFound = 0;
  CONSOLE_CURSOR_INFO cursorFound{};
  WORD attributes = 0;  // the colours of the text, kept for every cell written

  // The window the screen is drawn into, measured at start and at every update.
  COORD origin{};  // its top left cell in the buffer
  WindowSize window;
  int bufferRows = 0;

  /// The window's size and place as the console reports them; a console
  /// that reports none keeps what it had (80 by 25 at first). True when the
  /// size changed.
  bool measureWindow();

  DWORD writeError = 0;  // the error of a write to the screen that failed

  /// Notes the error of a write to the screen that failed: the console
  /// finds it at its next flush, and nothing more is written.
  void writeFailed();

  /// Hands the text to WriteConsoleW until all of it is written; false, and
  /// the error noted, when the console takes no more (or a write failed
  /// before).
  bool write(const wchar_t* text, size_t length);

  /// One WriteConsoleW of the text; what it took in *written.
  bool writeOnce(const wchar_t* text, size_t length, DWORD* written);
};
