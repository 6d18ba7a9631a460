#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "io/screen/renderer.h"
#include "io/screen/screen_model.h"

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

/// One way of drawing the screen model into the console's window: through
/// escape sequences (VtScreen) or by writing its cells (CellScreen). The
/// terminal chooses one once, when it first takes the screen, and keeps it.
class ConsoleScreen {
 public:
  virtual ~ConsoleScreen() = default;

  /// Sets the window up for a run (the output mode is already set).
  virtual void start() = 0;

  /// Brings the window up to date with the model, with the beep if asked.
  virtual void render(const ScreenModel& model, bool bell) = 0;

  /// Measures the window again, so that the next render draws it afresh.
  virtual void repaint() = 0;

  /// Measures the window: whether it changed in a way that this drawing
  /// repaints for (its size; for the cells, also its place in the buffer).
  virtual bool windowChanged() = 0;

  /// Leaves the last screen as drawn with the cursor on the row after it,
  /// before the modes are given back.
  virtual void finish(const ScreenModel& model) = 0;
};

/// The shared renderer of the terminals, its bytes written as UTF-16.
std::unique_ptr<ConsoleScreen> makeVtScreen(ConsoleOutput* out);

/// The cells written in place, for a console that takes no escape sequences.
std::unique_ptr<ConsoleScreen> makeCellScreen(ConsoleOutput* out);
