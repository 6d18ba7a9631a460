#pragma once

#include <cstdint>
#include <deque>
#include <optional>

#include "io/keys/console_keys.h"
#include "io/keys/key.h"

/// The keys read from the Windows console and not yet taken, in the order
/// typed. Plain code, so that it builds and is tested on every platform.
class ConsoleKeyQueue {
 public:
  /// Adds the key of one key event as often as its repeat count says (a key
  /// held down comes as one event with a count); a count of 0 is taken as
  /// once. An event that is no key adds nothing.
  void add(const ConsoleKeyEvent& event, uint16_t repeat);

  /// The first key not yet taken.
  std::optional<Key> next();

  void clear() { keys_.clear(); }

 private:
  std::deque<Key> keys_;
};
