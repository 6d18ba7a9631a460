/*
 * Checks glyph() byte by byte: chosen bytes in both output modes, the printable range, whole runs
 * of code page 437 pictures, and the rule that no byte comes out as a control byte. The expected
 * strings are compared as bytes, so this source has to stay saved as UTF-8. The loops count in int
 * and cast at the call, because a uint8_t counter could not reach 256 and end the last loop.
 */
#include "io/screen/glyphs.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "support/escaped.h"

namespace {

// ---------------------------------------------------------------------------
// glyph()

TEST(Glyph, TableRows) {
  struct Row {
    int byte;
    bool utf8;
    std::string want;
  };
  const Row rows[] = {
      {32, true, " "},   {65, true, "A"},       {126, true, "~"},  {65, false, "A"},
      {126, false, "~"}, {0, true, " "},        {1, true, "☺"},    {2, true, "☻"},
      {7, true, "•"},    {8, true, "◘"},        {9, true, "○"},    {10, true, "◙"},
      {13, true, "♪"},   {27, true, "←"},       {31, true, "▼"},   {127, true, "⌂"},
      {128, true, "Ç"},  {176, true, "░"},      {219, true, "█"},  {224, true, "α"},
      {230, true, "µ"},  {255, true, "\u00A0"}, {0, false, "?"},   {1, false, "?"},
      {27, false, "?"},  {127, false, "?"},     {128, false, "?"}, {255, false, "?"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("byte " + std::to_string(row.byte) + (row.utf8 ? " utf-8" : " ascii"));
    EXPECT_EQ(glyph(static_cast<uint8_t>(row.byte), row.utf8), row.want);
  }
}

TEST(Glyph, PrintableBytesAreThemselves) {
  for (int b = 32; b <= 126; ++b) {
    SCOPED_TRACE("byte " + std::to_string(b));
    EXPECT_EQ(glyph(static_cast<uint8_t>(b), true), std::string(1, static_cast<char>(b)));
    EXPECT_EQ(glyph(static_cast<uint8_t>(b), false), std::string(1, static_cast<char>(b)));
  }
}

TEST(Glyph, CodePage437Pictures) {
  struct Row {
    int first;
    int last;
    std::string want;
  };
  // The pictures of a run are joined in byte order, so one glyph missing or swapped fails the
  // whole row. Bytes 0, 127 and 255 lie outside these runs and are covered in TableRows.
  const Row rows[] = {
      {1, 31, "☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"},
      {128, 175, "ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»"},
      {176, 223, "░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀"},
      {224, 254, "αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("bytes " + std::to_string(row.first) + " to " + std::to_string(row.last));
    std::string got;
    for (int b = row.first; b <= row.last; ++b) got += glyph(static_cast<uint8_t>(b), true);
    EXPECT_EQ(got, row.want);
  }
}

TEST(Glyph, NoByteBecomesAControlByte) {
  for (bool utf8 : {true, false}) {
    for (int b = 0; b < 256; ++b) {
      const std::string g = glyph(static_cast<uint8_t>(b), utf8);
      SCOPED_TRACE("byte " + std::to_string(b) + (utf8 ? " utf-8" : " ascii") + ": " + escaped(g));
      ASSERT_FALSE(g.empty());
      // The bytes of a multi-byte UTF-8 glyph are 0x80 or above and pass; read as a signed char
      // they would be negative and fail the first check.
      for (unsigned char c : g) {
        EXPECT_GE(c, 0x20);
        EXPECT_NE(c, 0x7F);
      }
    }
  }
}

}  // namespace
