#pragma once

#include <memory>
#include <optional>

#include "io/keys/key.h"
#include "io/screen/screen_model.h"
#include "io/signals.h"

/// The screen and keyboard of one run: the screen model shown on the
/// screen, and the keyboard in raw mode. Whatever it
/// changes on the terminal it gives back in restore(), which every ending
/// calls (and the destructor too). The platform's own state (descriptors,
/// saved modes, what the screen shows) is kept in its Device.
class Terminal {
 public:
  /// The terminal for this run, or none when there is neither a screen nor a
  /// keyboard: the screen is standard output when that is a terminal, else
  /// the controlling terminal when standard input is one; the keyboard is
  /// standard input when it is a terminal.
  static std::unique_ptr<Terminal> open(bool inRedirected, bool outRedirected);
  ~Terminal();

  bool hasScreen() const;
  bool hasKeyboard() const;

  ScreenModel& screen() { return model_; }

  /// Adds a beep to the next update.
  void bell() { pendingBell_ = true; }

  /// Brings the screen up to date with the model in one write.
  void render();

  /// Renders when the model has scrolled since the last update, so that
  /// every row reaches the screen (and its scroll-back) before it leaves
  /// the model, even while redirected input runs without a wait.
  void renderIfScrolled();

  /// Waits until the keyboard has input, a signal is recorded, or
  /// timeoutMs pass (-1: no limit).
  Woken waitForKeys(int timeoutMs);

  /// Reads what the keyboard has sent; false at the end of input or on a
  /// read error.
  bool readKeyboard();

  /// The next key of what the keyboard has sent, once it is complete.
  std::optional<Key> nextKey();

  /// Whether what was read may be the start of a longer key (a lone Esc so
  /// far): then keyTimeout() is called once no more comes in a short while,
  /// and it is taken as it stands.
  bool keyPending() const;
  void keyTimeout();

  /// Discards keys typed ahead, in the decoder and in the keyboard's queue.
  void discardTypeAhead();

  /// The window changed size or the process was continued: measure it again
  /// and repaint the whole screen.
  void repaint();

  /// Gives the terminal back, stops the process, and takes the terminal
  /// again when the process is continued.
  void suspend();

  /// Gives the terminal back as it was found; safe to call more than once.
  void restore();

  struct Device;  ///< defined by the platform's implementation

 private:
  explicit Terminal(std::unique_ptr<Device> device);

  std::unique_ptr<Device> device_;
  ScreenModel model_;
  bool pendingBell_ = false;
};
