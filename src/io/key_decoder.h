#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "io/key.h"

/// How the terminal's bytes are read: its erase character (termios VERASE),
/// which is Backspace like byte 8, 0 when there is none; and whether its
/// locale is UTF-8, so that a character typed is one key, its code page 437
/// byte, rather than a key for each byte.
struct DecoderMode {
  uint8_t erase = 127;
  bool utf8 = false;
};

/// Turns the bytes a terminal sends into keys. Plain code with no system
/// calls: the caller feeds bytes as they arrive, takes keys out, and tells the
/// decoder when the short wait after a lone Esc has run out.
class KeyDecoder {
 public:
  explicit KeyDecoder(DecoderMode mode = {}) : mode_(mode) {}
  explicit KeyDecoder(uint8_t eraseByte) : mode_{eraseByte, false} {}

  /// Adds one byte to what has been received.
  void feed(uint8_t byte);

  /// The next complete key, if any. Bytes of an unknown sequence are consumed
  /// whole and come out as one kBeep key.
  std::optional<Key> next();

  /// True while the received bytes end in an incomplete sequence (a lone Esc
  /// or the start of an escape sequence) that more bytes may complete.
  bool pending() const;

  /// The wait for more bytes has run out: a lone Esc becomes the Esc key and
  /// an incomplete sequence is dropped as unknown (kBeep). Call next() after.
  void timeout();

  /// Forgets everything received (keys typed ahead are discarded).
  void clear();

 private:
  DecoderMode mode_;
  std::string buffer_;      // bytes received and not yet turned into keys
  size_t timedOutEnd_ = 0;  // how many of them were there when the wait ran out
};
