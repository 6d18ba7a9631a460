#include "io/command_tail.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(CommandTail, FormsTheTailFromTheArguments) {
  struct Row {
    std::vector<const char*> args;
    std::string tail;
  };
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

}  // namespace
