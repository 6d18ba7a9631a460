/*
 * Feeds console key events to a ConsoleKeyQueue and checks the keys that come out. The table test
 * uses a fresh queue for each row and joins the keys into one string, so that their number, order
 * and bytes are compared at once. The other test checks that clear() empties the queue and leaves
 * it usable.
 */
#include "io/keys/key_queue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using enum KeyCode;

struct Event {
  ConsoleKeyEvent event;
  uint16_t repeat;
};

/// The keys a queue gives after the events, as names (a character with its
/// byte), so that a failure shows them.
std::string keysAfter(const std::vector<Event>& events) {
  ConsoleKeyQueue queue;
  for (const Event& e : events) queue.add(e.event, e.repeat);
  std::string out;
  // Drains the queue to its end, so that a key too many shows as well as one missing.
  while (std::optional<Key> key = queue.next()) {
    if (!out.empty()) out += ' ';
    out += keyName(key->code);
    if (key->code == kChar) {
      out += '(';
      out += std::to_string(key->byte);
      out += ')';
    }
  }
  return out;
}

constexpr ConsoleKeyEvent kA{true, 'A', 0, u'a'};
// Differs from kA in the first field alone, so the row with the release shows that this field
// decides.
constexpr ConsoleKeyEvent kAUp{false, 'A', 0, u'a'};
constexpr ConsoleKeyEvent kLeftPress{true, kVkLeft, kEnhancedKey, 0};
constexpr ConsoleKeyEvent kShiftAlone{true, kVkShift, kShiftPressed, 0};
constexpr ConsoleKeyEvent kEnterPress{true, kVkReturn, 0, u'\r'};

TEST(ConsoleKeyQueue, RepeatCounts) {
  struct Row {
    const char* what;
    std::vector<Event> events;
    std::string keys;
  };
  const std::vector<Row> rows = {
      {"once", {{kA, 1}}, "Char(97)"},
      {"a count of 0 is once", {{kA, 0}}, "Char(97)"},
      {"a held key three times", {{kA, 3}}, "Char(97) Char(97) Char(97)"},
      {"an editing key held", {{kLeftPress, 2}}, "Left Left"},
      {"a release is no key", {{kAUp, 4}}, ""},
      {"a modifier alone is no key", {{kShiftAlone, 9}}, ""},
      {"in the order typed",
       {{kA, 2}, {kAUp, 1}, {kLeftPress, 1}, {kEnterPress, 1}},
       "Char(97) Char(97) Left Enter"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(keysAfter(row.events), row.keys);
  }
}

TEST(ConsoleKeyQueue, ClearDropsWhatWasTypedAhead) {
  ConsoleKeyQueue queue;
  queue.add(kA, 5);
  queue.clear();
  EXPECT_FALSE(queue.next().has_value());
  queue.add(kLeftPress, 1);
  ASSERT_TRUE(queue.next().has_value());
  // The one key added after the clearing is the only one out: none of the five dropped ones
  // follows it.
  EXPECT_FALSE(queue.next().has_value());
}

}  // namespace
