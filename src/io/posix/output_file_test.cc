#include "io/output_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "io/console.h"
#include "io/location.h"
#include "support/captured_output.h"

namespace {

[[noreturn]] void throwExit(const ProgramExit& exit) { throw exit; }

/// A directory of the test's own as the current directory, holding a
/// directory, a plain file and links of every sort; a console whose standard
/// output is a temporary file the test reads.
class PosixOutputFile : public testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/vivived-file-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
    ASSERT_NE(getcwd(previous_, sizeof previous_), nullptr);
    ASSERT_EQ(chdir(dir), 0);
    ASSERT_EQ(mkdir("sub", 0755), 0);
    std::FILE* plain = std::fopen("plain.txt", "wb");
    ASSERT_NE(plain, nullptr);
    std::fputs("plain\r\n", plain);
    std::fclose(plain);
    for (auto [target, link] : kLinks) ASSERT_EQ(symlink(target, link), 0) << link;
    ASSERT_TRUE(out_.ok());
    static const char* const kArgv[] = {"vivived", "x"};
    const int fd = out_.fd();
    console_ = makeConsole(ConsoleSetup{kArgv, fd, fd, throwExit});
  }

  void TearDown() override {
    console_.reset();
    ASSERT_EQ(chdir(previous_), 0);
    std::error_code failed;
    std::filesystem::remove_all(dir_, failed);
    EXPECT_FALSE(failed) << failed.message();
  }

  /// What the run wrote to standard output since the last call.
  std::string printed() { return out_.taken(); }

  /// How the check before the run ended (-1: it did not), with its report.
  std::pair<int, std::string> check(const std::string& name) {
    int status = -1;
    try {
      checkOutputName(*console_, name);
    } catch (const ProgramExit& e) {
      status = e.status;
    }
    return {status, printed()};
  }

  /// How the open ended (-1: it did not; the file is closed again), with its
  /// report.
  std::pair<int, std::string> open(const std::string& name) {
    int status = -1;
    try {
      closeOutput(*console_, openOutput(*console_, name));
    } catch (const ProgramExit& e) {
      status = e.status;
    }
    return {status, printed()};
  }

  static bool exists(const char* path) {
    struct stat st = {};
    return lstat(path, &st) == 0;
  }

  static constexpr std::pair<const char*, const char*> kLinks[] = {
      {"nodir/x.txt", "link"},    {"link", "chain"},          {"/nonexistent/x.txt", "far"},
      {"sub", "dirlink"},         {"plain.txt/x", "filedir"}, {"sub/new.txt", "oklink"},
      {"../x.txt", "sub/uplink"}, {"chain", "sub/../chain2"},
  };
  std::string dir_;
  char previous_[4096] = {};
  CapturedOutput out_;
  ConsoleHandle console_;
};

// A name the open refuses for what stands at it is told by the check before
// the run with the open's own report; the check creates nothing.
TEST_F(PosixOutputFile, TheCheckTellsWhatTheOpenWouldOfSlashesAndLinks) {
  const std::string refused[] = {
      "sub/",       "sub//",        "sub\\", "nodir/", "nodir\\",     "plain.txt/", "nodir/x/",
      "nodir\\x\\", "plain.txt/x/", "/",     "link",   "chain",       "far",        "dirlink",
      "dirlink/",   "filedir",      "link/", "chain2", "sub/uplink/", "link/x",
  };
  for (const std::string& name : refused) {
    SCOPED_TRACE(name);
    auto [checked, told] = check(name);
    auto [opened, reported] = open(name);
    EXPECT_EQ(checked, 255);
    EXPECT_EQ(opened, 255);
    EXPECT_EQ(told, reported);
  }
  EXPECT_TRUE(exists("plain.txt"));
  EXPECT_FALSE(exists("nodir"));
  EXPECT_FALSE(exists("sub/new.txt"));
  EXPECT_FALSE(exists("x.txt"));
}

// A link that leads to nothing in a directory that takes new files passes the
// check, which leaves it as it is; the open then creates what it leads to.
TEST_F(PosixOutputFile, ALinkToNothingInAnExistingDirectoryPassesTheCheck) {
  const std::pair<const char*, const char*> rows[] = {
      {"oklink", "sub/new.txt"},
      {"sub/uplink", "x.txt"},
  };
  for (auto [name, created] : rows) {
    SCOPED_TRACE(name);
    EXPECT_EQ(check(name), std::make_pair(-1, std::string()));
    EXPECT_FALSE(exists(created));
    EXPECT_EQ(open(name), std::make_pair(-1, std::string()));
    EXPECT_TRUE(exists(created));
  }
}

}  // namespace
