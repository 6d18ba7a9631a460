/*
 * Checks the command tail through both entry points: an argument array, and one string with a
 * known length. Tables cover joining, blanks and cuts, and a sweep over byte values checks that
 * both give the same result.
 */
#include "io/command_tail.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(CommandTail, FormsTheTailFromTheArguments) {
  struct Row {
    std::vector<const char*> args;
    std::string tail;
  };
  // Three empty arguments join to two blanks, which are then skipped as leading ones, so the tail
  // is empty.
  const Row rows[] = {
      {{}, ""},
      {{"mylevel.txt"}, "MYLEVEL.TXT"},
      {{"   mylevel.txt"}, "MYLEVEL.TXT"},
      {{"   "}, ""},
      {{"", "", ""}, ""},
      {{"my", "level.txt "}, "MY LEVEL.TXT "},
      {{"\tname"}, "\tNAME"},
      {{"a\001b\037"}, "A\001B\037"},
      {{"abc\rdef"}, "ABC"},
      {{"caf\xe9z"}, "CAF\xe9Z"},
      {{"levels\\Map01.txt"}, "LEVELS\\MAP01.TXT"},
  };
  for (const Row& row : rows) {
    // The name in front makes argc one more than the row's arguments; a single argument gives argc
    // 2, which is scanned in place without joining.
    std::vector<const char*> argv = {"vivived"};
    argv.insert(argv.end(), row.args.begin(), row.args.end());
    std::string shown;
    for (const char* a : row.args) shown += std::string("[") + a + "]";
    SCOPED_TRACE(shown);
    EXPECT_EQ(commandTail(static_cast<int>(argv.size()), argv.data()), row.tail);
  }
}

TEST(CommandTail, IsNotCutAtTheDosLength) {
  std::string name(300, 'a');
  const char* argv[] = {"vivived", name.c_str()};
  EXPECT_EQ(commandTail(2, argv), std::string(300, 'A'));
}

TEST(CommandTail, RaisesOnlyAToZ) {
  // Every byte value, alone and at the start, middle and end of a tail.
  for (int b = 1; b < 256; ++b) {
    // A leading blank would be skipped and a carriage return would cut the tail, so neither fits
    // the expected pattern below.
    if (b == ' ' || b == '\r') continue;
    const char byte = static_cast<char>(b);
    const char raised = b >= 'a' && b <= 'z' ? static_cast<char>(b - 'a' + 'A') : byte;
    // For 'a' this gives "axaya", which must become "AXAYA".
    const std::string arg = std::string(1, byte) + "x" + byte + "y" + byte;
    const std::string want = std::string(1, raised) + "X" + raised + "Y" + raised;
    const char* argv[] = {"vivived", arg.c_str()};
    SCOPED_TRACE(testing::Message() << "byte " << b);
    EXPECT_EQ(commandTail(2, argv), want);
    EXPECT_EQ(commandTailOf(arg), want);
  }
}

TEST(CommandTail, FormsTheTailOfOneCommandLine) {
  struct Row {
    std::string line;
    std::string tail;
  };
  // The explicit lengths keep the bytes from the NUL onwards in the string; a plain literal would
  // end before it.
  const Row rows[] = {
      {"", ""},
      {"   ", ""},
      {"  my level.txt  ", "MY LEVEL.TXT  "},
      {"\tname", "\tNAME"},
      {std::string("ab\0cd", 5), "AB"},
      {"ab\rcd", "AB"},
      {std::string(" \0x", 3), ""},
      {"\r", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("[" + row.line + "]");
    EXPECT_EQ(commandTailOf(row.line), row.tail);
  }
}

}  // namespace
