#include "dialogue/driver.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(Request, OnlyTheWholeCommandLineAsksAboutTheProgram) {
  struct Row {
    std::vector<const char*> args;
    Request request;
  };
  const Row rows[] = {
      {{"--help"}, Request::kHelp},
      {{"--version"}, Request::kVersion},
      {{}, Request::kRun},
      {{"mylevel.txt"}, Request::kRun},
      {{"./--help"}, Request::kRun},
      {{"--HELP"}, Request::kRun},
      {{"--Version"}, Request::kRun},
      {{" --help"}, Request::kRun},
      {{"--help "}, Request::kRun},
      {{"--help", "x"}, Request::kRun},
      {{"x", "--version"}, Request::kRun},
      {{"--help", "--version"}, Request::kRun},
      {{"-h"}, Request::kRun},
      {{"--he"}, Request::kRun},
      {{"--helpme"}, Request::kRun},
  };
  for (const Row& row : rows) {
    std::vector<const char*> argv = {"vivived"};
    argv.insert(argv.end(), row.args.begin(), row.args.end());
    std::string shown;
    for (const char* a : row.args) shown += std::string("[") + a + "]";
    SCOPED_TRACE(shown);
    EXPECT_EQ(requestOf(static_cast<int>(argv.size()), argv.data()), row.request);
  }
}

}  // namespace
