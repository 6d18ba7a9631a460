/*
 * Turns each console event into a key before it is queued, so that the queue holds only keys and
 * next() merely takes the front one.
 */
#include "io/keys/key_queue.h"

#include <algorithm>

void ConsoleKeyQueue::add(const ConsoleKeyEvent& event, uint16_t repeat) {
  if (std::optional<Key> key = keyForConsoleEvent(event)) {
    keys_.insert(keys_.end(), std::max<uint16_t>(repeat, 1), *key);
  }
}

std::optional<Key> ConsoleKeyQueue::next() {
  if (keys_.empty()) return std::nullopt;
  const Key key = keys_.front();
  keys_.pop_front();
  return key;
}
