#pragma once

#include <termios.h>

#include <memory>
#include <optional>
#include <string>

#include "io/key_decoder.h"
#include "io/renderer.h"
#include "io/screen_model.h"

/// The screen and keyboard of one run on a POSIX terminal: the screen model
/// and its renderer on the screen's file descriptor, and the keyboard in raw
/// mode with its key decoder. Whatever it changes on the terminal it gives
/// back in restore(), which every ending calls (and the destructor too).
class Terminal {
 public:
  /// The terminal for this run, or none when there is neither a screen nor a
  /// keyboard: the screen is standard output when that is a terminal, else
  /// the controlling terminal when standard input is one; the keyboard is
  /// standard input when it is a terminal.
  static std::unique_ptr<Terminal> open(bool inRedirected, bool outRedirected);
  ~Terminal();

  bool hasScreen() const { return screenFd_ >= 0; }
  bool hasKeyboard() const { return keyboardFd_ >= 0; }
  int keyboardFd() const { return keyboardFd_; }

  ScreenModel& screen() { return model_; }

  /// Adds a beep to the next update.
  void bell() { pendingBell_ = true; }

  /// Brings the terminal up to date with the model in one write.
  void render();

  /// Renders when the model has scrolled since the last update, so that
  /// every row reaches the terminal (and its scroll-back) before it leaves
  /// the model, even while redirected input runs without a wait.
  void renderIfScrolled() {
    if (model_.scrollCount() != renderedScrolls_) render();
  }

  /// Reads what the keyboard has sent into the decoder; false at the end of
  /// input or on a read error.
  bool readKeyboard();
  KeyDecoder& decoder() { return decoder_; }

  /// Discards keys typed ahead, in the decoder and in the terminal's queue.
  void discardTypeAhead();

  /// The window changed size or the process was continued: measure it again
  /// and repaint the whole screen.
  void repaint();

  /// Gives the terminal back, stops the process, and takes the terminal
  /// again when the process is continued.
  void suspend();

  /// Gives the terminal back as it was found; safe to call more than once.
  void restore();

 private:
  Terminal(int screenFd, bool ownScreenFd, int keyboardFd, TerminalCaps caps);
  void enterRawMode();
  void askCursorShape();
  void writeOut(const std::string& bytes);

  int screenFd_;
  bool ownScreenFd_;
  int keyboardFd_;
  struct termios original_ {};
  bool raw_ = false;
  bool started_ = false;
  bool stalled_ = false;  // a write to the screen stopped for an ending
  ScreenModel model_;
  Renderer renderer_;
  KeyDecoder decoder_;
  WindowSize window_;
  bool pendingBell_ = false;
  uint64_t renderedScrolls_ = 0;  // the model's scroll count at the last update
};
