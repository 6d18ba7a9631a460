#include "io/command_line.h"

#include "io/command_tail.h"
#include "io/keys/utf16.h"
#include "io/screen/code_page.h"

namespace {

/// What stands for a character the code page lacks.
constexpr char kLacking = '?';

/// Where the program's name ends: at the first blank or tab outside quotes.
size_t afterProgramName(std::u16string_view line) {
  bool quoted = false;
  size_t i = 0;
  for (; i < line.size(); ++i) {
    const char16_t c = line[i];
    if (c == u'"') {
      quoted = !quoted;
    } else if (!quoted && (c == u' ' || c == u'\t')) {
      break;
    }
  }
  return i;
}

/// The text in code page 437: ASCII as it is, every other character as its
/// byte or kLacking, a pair of surrogates as one character.
std::string toCodePage(std::u16string_view text) {
  std::string bytes;
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c < 0x80) {
      bytes += static_cast<char>(c);
    } else if (isHighSurrogate(c)) {
      if (i + 1 < text.size() && isLowSurrogate(text[i + 1])) ++i;
      bytes += kLacking;
    } else {
      std::optional<uint8_t> byte = typedByteOf(c);
      bytes += byte ? static_cast<char>(*byte) : kLacking;
    }
  }
  return bytes;
}

}  // namespace

std::string windowsCommandTail(std::u16string_view commandLine) {
  return commandTailOf(toCodePage(commandLine.substr(afterProgramName(commandLine))));
}
