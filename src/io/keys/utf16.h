#pragma once

/// The halves of a UTF-16 surrogate pair, which stands for one character
/// beyond U+FFFF: the Windows console's typed units and its command line
/// are UTF-16.

/// The first half of a pair (U+D800 to U+DBFF).
constexpr bool isHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }

/// The second half of a pair (U+DC00 to U+DFFF).
constexpr bool isLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }
