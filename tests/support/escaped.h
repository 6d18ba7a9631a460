#pragma once

// Test support: the one way the unit tests and the fuzz targets show bytes
// in their failure messages.

#include <string>
#include <string_view>

/// Bytes as text for failure messages: printable ASCII as itself; control
/// bytes, ESC, '\' and bytes past 126 as \xNN.
inline std::string escaped(std::string_view s) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    if (c >= 32 && c < 127 && c != '\\') {
      out += static_cast<char>(c);
    } else {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}
