/*
 * Checks both surrogate tests on each side of their bounds: 0xD7FF and 0xE000 lie just outside the
 * range, while the neighbours 0xDBFF and 0xDC00 must fall into different halves.
 */
#include "io/keys/utf16.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Utf16, SurrogateHalvesAtTheirBounds) {
  struct Row {
    char16_t unit;
    bool high;
    bool low;
  };
  const Row rows[] = {
      {u'A', false, false},  {0xD7FF, false, false}, {0xD800, true, false},  {0xDBFF, true, false},
      {0xDC00, false, true}, {0xDFFF, false, true},  {0xE000, false, false}, {0xFFFF, false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("unit " + std::to_string(static_cast<int>(row.unit)));
    EXPECT_EQ(isHighSurrogate(row.unit), row.high);
    EXPECT_EQ(isLowSurrogate(row.unit), row.low);
  }
}

}  // namespace
