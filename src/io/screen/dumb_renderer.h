#pragma once

#include <cstdint>
#include <string>

#include "io/screen/renderer.h"
#include "io/screen/screen_model.h"
#include "io/screen/view.h"

/// A terminal that can only write, go back with back spaces and start a new
/// line (TERM=dumb): the model's text becomes a transcript of lines, with no
/// escape sequence at all. The window's size plays no part.
class DumbRenderer final : public Renderer {
 public:
  explicit DumbRenderer(TerminalCaps caps) : Renderer(caps) {}

  std::string start(WindowSize window) override;
  std::string update(const ScreenModel& model, WindowSize window) override;
  /// The transcript's position stays what it was; the current line is
  /// written again on a line of its own.
  void invalidate() override { valid_ = false; }
  /// What the model holds beyond the transcript so far.
  std::string finish(const ScreenModel& model, WindowSize window) override;

 private:
  /// The lines of the transcript the model's rows are on, in model
  /// coordinates, and the terminal's place on its line.
  struct Shown {
    Grid cells{};
    int row = -1;  ///< the model row of the terminal's line; -1 before the first update
    int col = -1;
  };

  void scroll(uint64_t count, std::string* out);
  void moveTo(int col, std::string* out);
  bool lineUsed() const;
  bool rowShown(const ScreenModel& model, int row) const;

  bool valid_ = false;  // shown_ is what the transcript shows
  Shown shown_;
  uint64_t scrolls_ = 0;  // model scroll count at the last update
};
