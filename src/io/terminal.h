#pragma once

// The screen and keyboard of one run, the same on every platform over the
// platform's TerminalDevice (platform.h): the screen model shown on the
// screen, the beep, which of the model's scrolls has reached the screen,
// the keys decoded or queued, and the order of a repaint, a stop and the
// restore.

#include <memory>
#include <optional>

#include "io/keys/key.h"
#include "io/platform.h"
#include "io/screen/screen_model.h"

class Terminal {
 public:
  /// The terminal for this run, or none when there is neither a screen nor a
  /// keyboard (openTerminalDevice).
  static std::unique_ptr<Terminal> open(bool inRedirected, bool outRedirected);

  /// A terminal on a device that input was already set up for.
  Terminal(std::unique_ptr<TerminalDevice> device, KeyInput input);
  ~Terminal();

  bool hasScreen() const { return device_->hasScreen(); }
  bool hasKeyboard() const { return device_->hasKeyboard(); }

  ScreenModel& screen() { return model_; }

  /// Adds a beep to the next update.
  void bell() { pendingBell_ = true; }

  /// Brings the screen up to date with the model in one write.
  void render();

  /// The system's error code of the first write to the screen that failed;
  /// 0 while none has.
  int screenError() const { return device_->screenError(); }

  /// Renders when the model has scrolled since the last update, so that
  /// every row reaches the screen (and its scroll-back) before it leaves
  /// the model, even while redirected input runs without a wait.
  void renderIfScrolled();

  /// Waits until the keyboard has input, a signal is recorded, or
  /// timeoutMs pass (-1: no limit).
  Woken waitForKeys(int timeoutMs) { return device_->waitForKeys(timeoutMs); }

  /// Reads what the keyboard has sent; false at the end of input or on a
  /// read error. A read that tells of a new window size repaints.
  bool readKeyboard();

  /// The next key of what the keyboard has sent, once it is complete.
  std::optional<Key> nextKey();

  /// Whether what was read may be the start of a longer key (a lone Esc
  /// so far): then keyTimeout() is called once no more comes in a short
  /// while, and it is taken as it stands.
  bool keyPending() const { return input_.decoder.pending(); }
  void keyTimeout() { input_.decoder.timeout(); }

  /// Discards keys typed ahead: decoded, queued, and held by the system.
  void discardTypeAhead();

  /// The window changed size or the process was continued: take the
  /// terminal again, measure it and repaint the whole screen.
  void repaint();

  /// Gives the terminal back, stops the process, and takes the terminal
  /// again when the process is continued.
  void suspend();

  /// Gives the terminal back as it was found; safe to call more than once.
  void restore() { device_->giveBack(model_, input_); }

 private:
  std::unique_ptr<TerminalDevice> device_;
  KeyInput input_;
  ScreenModel model_;
  bool pendingBell_ = false;
  uint64_t renderedScrolls_ = 0;  // the model's scroll count at the last update
};
