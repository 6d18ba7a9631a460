/*
 * Checks how requestOf sorts a command line into help, version or an ordinary run, with one table
 * of argument lists walked by a single loop.
 */
#include "dialogue/driver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(Request, OnlyTheWholeCommandLineAsksAboutTheProgram) {
  struct Row {
    std::vector<const char*> argv;  ///< the program's name first
    Request request;
  };
  // The near misses (other case, stray blanks, prefixes, a second argument) must all give kRun,
  // since only an exact, lone option counts.
  const Row rows[] = {
      {{"vivived", "--help"}, Request::kHelp},
      {{"vivived", "--version"}, Request::kVersion},
      {{"vivived"}, Request::kRun},
      {{"vivived", "mylevel.txt"}, Request::kRun},
      {{"vivived", "./--help"}, Request::kRun},
      {{"vivived", "--HELP"}, Request::kRun},
      {{"vivived", "--Version"}, Request::kRun},
      {{"vivived", " --help"}, Request::kRun},
      {{"vivived", "--help "}, Request::kRun},
      {{"vivived", "--help", "x"}, Request::kRun},
      {{"vivived", "x", "--version"}, Request::kRun},
      {{"vivived", "--help", "--version"}, Request::kRun},
      {{"vivived", "-h"}, Request::kRun},
      {{"vivived", "--he"}, Request::kRun},
      {{"vivived", "--helpme"}, Request::kRun},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(
        testing::PrintToString(std::vector<std::string>(row.argv.begin(), row.argv.end())));
    // requestOf expects the arguments without the program's name, so subspan(1) drops it:
    // {"vivived", "--help"} arrives as one argument, {"vivived"} as none.
    EXPECT_EQ(requestOf(std::span(row.argv).subspan(1)), row.request);
  }
}

}  // namespace
