#include "io/command_line.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <span>
#include <string>

#include "io/file_name.h"
#include "model/texts.h"

namespace {

/// The command line with every character that is not printable ASCII
/// written as its code, for messages.
std::string shown(std::u16string_view line) {
  std::string out;
  for (char16_t c : line) {
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      char code[16];
      std::snprintf(code, sizeof code, "<U+%04X>", unsigned{c});
      out += code;
    }
  }
  return out;
}

/// A command line and the tail it gives.
struct TailRow {
  std::u16string line;
  std::string tail;
};

void expectTails(std::span<const TailRow> rows) {
  for (const TailRow& row : rows) {
    SCOPED_TRACE(shown(row.line));
    EXPECT_EQ(windowsCommandTail(row.line), row.tail);
  }
}

TEST(WinCommandLine, TheTailFollowsTheProgramsName) {
  const TailRow rows[] = {
      {u"", ""},
      {u"vivived", ""},
      {u"vivived.exe mylevel.txt", "MYLEVEL.TXT"},
      {u"VIVIVED    mylevel.txt", "MYLEVEL.TXT"},
      {u"C:\\GAMES\\VIVIVED.EXE levels\\Map01.txt", "LEVELS\\MAP01.TXT"},
      {u"\"C:\\Program Files\\VIVIVED\\vivived.exe\" mylevel.txt", "MYLEVEL.TXT"},
      {u"\"C:\\Program Files\\VIVIVED\\vivived.exe\"", ""},
      {u"\"C:\\Program Files\\VIVIVED\\vivived.exe\"   ", ""},
      // Quotes group anywhere in the name, and the name goes on after them.
      {u"C:\\\"Program Files\"\\vivived.exe x.txt", "X.TXT"},
      {u"\"vivived\"x.txt y.txt", "Y.TXT"},
      {u"\"vivived x.txt", ""},
      // After the name, the tail is taken as it stands.
      {u"vivived my level.txt ", "MY LEVEL.TXT "},
      {u"vivived \"my level.txt\"", "\"MY LEVEL.TXT\""},
      {u"vivived\tname", "\tNAME"},
      {u"vivived \tname", "\tNAME"},
      {u"vivived abc\rdef", "ABC"},
      {u"vivived abc\x01", "ABC\x01"},
  };
  expectTails(rows);
}

TEST(WinCommandLine, CharactersBecomeCodePageBytes) {
  const TailRow rows[] = {
      // Only a to z are raised to capitals, as with any tail.
      {u"vivived caf\u00e9.txt", "CAF\x82.TXT"},
      {u"vivived \u00c9T\u00c9.TXT", "\x90T\x90.TXT"},
      {u"vivived \u00bd\u2591\u00df", "\xab\xb0\xe1"},
      // What the code page lacks is one '?' a character.
      {u"vivived \u540d.txt", "?.TXT"},
      {u"vivived \u20ac", "?"},
      {u"vivived \U0001F600.txt", "?.TXT"},
      {u"vivived \xD800x", "?X"},
      {u"vivived \xDC00x", "?X"},
      {u"vivived \u263a", "?"},
      {u"vivived \u2302", "?"},
      {u"\u540d.exe name", "NAME"},
  };
  expectTails(rows);
}

TEST(WinCommandLine, ALackingCharacterMakesABadFileName) {
  struct Row {
    std::u16string line;
    int error;
  };
  const Row rows[] = {
      {u"vivived caf\u00e9.txt", 0},         {u"vivived caf\u00e9.txt  ", 0},
      {u"vivived \u540d.txt", kBadFileName}, {u"vivived level\U0001F600", kBadFileName},
      {u"vivived \u263a.txt", kBadFileName},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(shown(row.line));
    EXPECT_EQ(checkName(windowsCommandTail(row.line)).error, row.error);
  }
}

TEST(WinCommandLine, IsNotCutAtTheDosLength) {
  std::u16string line = u"vivived " + std::u16string(300, u'a');
  EXPECT_EQ(windowsCommandTail(line), std::string(300, 'A'));
}

}  // namespace
