#pragma once

#include <memory>

#include "io/screen/screen_model.h"
#include "io/win/console_output.h"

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
