/*
 * Checks the code page in both directions: chosen typed characters against their expected bytes,
 * then all 256 bytes through characterOf and back through typedByteOf. Bytes from 128 up must
 * survive the round trip; lower ones must be refused.
 */
#include "io/screen/code_page.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string hex(char32_t c) {
  char out[16];
  std::snprintf(out, sizeof out, "U+%04X", static_cast<unsigned>(c));
  return out;
}

TEST(CodePage, TypedCharactersGiveTheirBytes) {
  struct Row {
    char32_t typed;
    int want;  ///< -1: refused
  };
  // U+0080 and U+009B are refused although bytes 0x80 and 0x9B exist: the lookup goes by
  // character, and byte 0x80 shows U+00C7.
  const Row rows[] = {
      {U'é', 0x82},
      {U'½', 0xAB},
      {U'░', 0xB0},
      {U'ß', 0xE1},
      {U'Ç', 0x80},
      {U'ÿ', 0x98},
      {U'₧', 0x9E},
      {U'■', 0xFE},
      {U'\u00A0', 0xFF},
      {U'µ', 0xE6},
      {U'—', -1},
      {U'€', -1},
      {U'😀', -1},
      {U'中', -1},
      {U'\u0080', -1},
      {U'\u009B', -1},
      {U'\uFFFD', -1},
      {0x10FFFF, -1},
      // The pictures of the control bytes and 127 are refused: typed, they
      // would become control codes (a pasted heart would be Ctrl+C).
      {U'☺', -1},
      {U'♥', -1},
      {U'♪', -1},
      {U'←', -1},
      {U'⌂', -1},
      {U'▼', -1},
      // ASCII arrives as bytes, never through this table.
      {U'a', -1},
      {U' ', -1},
      {0, -1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(hex(row.typed));
    std::optional<uint8_t> got = typedByteOf(row.typed);
    if (row.want < 0) {
      // The message is evaluated only when the check fails, so got holds a value whenever it is
      // dereferenced here.
      EXPECT_FALSE(got) << "gave byte " << int(*got);
    } else {
      ASSERT_TRUE(got);
      EXPECT_EQ(*got, row.want);
    }
  }
}

TEST(CodePage, EveryHighByteComesBackFromItsCharacter) {
  // An int counter, since a uint8_t would wrap before reaching 256. Passing also proves that no
  // two high bytes share a character.
  for (int b = 128; b < 256; ++b) {
    SCOPED_TRACE("byte " + std::to_string(b) + ", " + hex(characterOf(static_cast<uint8_t>(b))));
    std::optional<uint8_t> back = typedByteOf(characterOf(static_cast<uint8_t>(b)));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, b);
  }
}

TEST(CodePage, NoLowByteComesFromItsCharacter) {
  for (int b = 0; b < 128; ++b) {
    SCOPED_TRACE("byte " + std::to_string(b) + ", " + hex(characterOf(static_cast<uint8_t>(b))));
    EXPECT_FALSE(typedByteOf(characterOf(static_cast<uint8_t>(b))));
  }
}

}  // namespace
