/*
 * Turns screen bytes into the text a terminal is sent, either UTF-8 or ASCII with "?" as the
 * substitute. cellGlyph serves repeated drawing from tables that glyph fills once.
 */
#include "io/screen/glyphs.h"

#include <array>

#include "io/screen/code_page.h"

namespace {

/// A code point of the basic plane as UTF-8.
std::string encodeUtf8(char16_t cp) {
  std::string out;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    // U+2302, the picture of byte 127, becomes E2 8C 82.
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return out;
}

}  // namespace

std::string glyph(uint8_t byte, bool utf8) {
  if (byte >= 32 && byte <= 126) return std::string(1, static_cast<char>(byte));
  if (!utf8) return "?";
  return encodeUtf8(characterOf(byte));
}

const std::string& cellGlyph(uint8_t byte, bool utf8) {
  // Built on the first call and kept until the program ends, so the returned references stay
  // valid.
  static const auto kTables = [] {
    std::array<std::array<std::string, 256>, 2> tables;
    for (int mode = 0; mode < 2; ++mode) {
      for (int b = 0; b < 256; ++b) tables[mode][b] = glyph(static_cast<uint8_t>(b), mode == 1);
    }
    return tables;
  }();
  return kTables[utf8 ? 1 : 0][byte];
}
