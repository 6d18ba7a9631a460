#pragma once

#include <cstdint>
#include <string>

/// What a terminal is sent for one screen cell.

/// The glyph for one screen cell: bytes 32 to 126 are themselves, every
/// other byte is its code page 437 picture, as UTF-8 or as "?".
std::string glyph(uint8_t byte, bool utf8);

/// The glyph for one screen cell as glyph() gives it, worked out once per byte.
const std::string& cellGlyph(uint8_t byte, bool utf8);
