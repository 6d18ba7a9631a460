#pragma once

#include <memory>
#include <optional>

#include "io/keys/key.h"

class Terminal;

/// How long the rest of an escape sequence may take to arrive after Esc.
inline constexpr int kEscapeWaitMs = 40;

/// Where the keys of a run come from, chosen once: redirected input byte by
/// byte, or the keyboard through the key decoder.
class KeySource {
 public:
  /// How a wait for more input ended.
  enum class Fill {
    kRead,     ///< input was read (it may still make no whole key)
    kNothing,  ///< a signal, a timeout, or a read that would block
    kEnd,      ///< the end of input, or a read error
    kFailed,   ///< the input cannot be waited for: too many descriptors are open
  };

  virtual ~KeySource() = default;

  /// The next key of what has been read, if any.
  virtual std::optional<Key> next() = 0;

  /// Waits for input (or a signal, which ends the wait) and reads it.
  virtual Fill fill() = 0;
};

/// Redirected input: every byte is the key of that byte.
std::unique_ptr<KeySource> redirectedKeys(int fd);

/// The keyboard, through the terminal's decoder.
std::unique_ptr<KeySource> keyboardKeys(Terminal& terminal);
