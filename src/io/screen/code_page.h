#pragma once

#include <cstdint>
#include <optional>

/// Code page 437, the PC's character set: the one table of the characters
/// its 256 bytes show, serving the screen (byte to character) and the
/// keyboard (character to byte) alike.

/// The Unicode character that byte shows on a PC screen: bytes 32 to 126 are
/// ASCII, byte 0 shows as a blank, the other control bytes and 127 as their
/// pictures (U+263A for 1, U+2302 for 127, ...).
char16_t characterOf(uint8_t byte);

/// The byte 128 to 255 whose character is c, for a character typed on a
/// UTF-8 terminal; none for a character the code page lacks, and none for the
/// pictures of the control bytes and 127, which typed would become control
/// codes.
std::optional<uint8_t> typedByteOf(char32_t c);
