/*
 * Table tests for the name checks, the path helpers and the case-blind lookup, none of which
 * touches the disk. Each test fills an array of rows with inputs and expected results, then loops
 * over it under a scoped trace that names the failing row. The lookup test puts a fake lister over
 * a tree in memory, so the test itself fixes what exists and in what order it is listed.
 */
#include "io/file_name.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "model/texts.h"

namespace {

TEST(FileName, CheckRefusesAndShapesNames) {
  struct Row {
    std::string name;
    int error;
    std::string path;
  };
  // The colon rows differ by position: "A:B" starts with a letter and a colon and so names a
  // drive, while in "AB:C" the colon is at index 2 and in "1:A" no letter precedes it. The \001 is
  // octal because an octal escape stops at three digits; \x01B would take in the B.
  const Row rows[] = {
      {"NAME.TXT ", 0, "NAME.TXT"},
      {"MY LEVEL.TXT  ", 0, "MY LEVEL.TXT"},
      {"LEVELS\\MAP01.TXT", 0, "LEVELS/MAP01.TXT"},
      {"\\TMP\\A.TXT", 0, "/TMP/A.TXT"},
      {"A+B.TXT", kBadFileName, ""},
      {"A;B.TXT", kBadFileName, ""},
      {"A,B", kBadFileName, ""},
      {"A\"B", kBadFileName, ""},
      {"A<B", kBadFileName, ""},
      {"A=B", kBadFileName, ""},
      {"A>B", kBadFileName, ""},
      {"A[B", kBadFileName, ""},
      {"A]B", kBadFileName, ""},
      {"A|B", kBadFileName, ""},
      {"*.TXT", kBadFileName, ""},
      {"A?.TXT", kBadFileName, ""},
      {"A:B", kDeviceUnavailable, ""},
      {"AB:C", kBadFileName, ""},
      {"\tA", kBadFileName, ""},
      {"A\001B", kBadFileName, ""},
      {std::string("A\x1f"), kBadFileName, ""},
      {"C:NAME.TXT", kDeviceUnavailable, ""},
      {"Z:\\LEVELS\\A.TXT", kDeviceUnavailable, ""},
      {"C:A+B", kBadFileName, ""},
      {"1:A", kBadFileName, ""},
      {"   ", kBadFileName, ""},
      {"caf\xe9.TXT", 0, "caf\xe9.TXT"},
  };
  for (const Row& row : rows) {
    // The brackets make trailing blanks and an all-blank name visible in the failure message.
    SCOPED_TRACE("[" + row.name + "]");
    NameCheck check = checkName(row.name);
    EXPECT_EQ(check.error, row.error);
    EXPECT_EQ(check.path, row.path);
  }
}

TEST(FileName, WindowsCheckKeepsTheDriveAndTheNameAsGiven) {
  struct Row {
    std::string name;
    int error;
    char drive;
    std::string path;
  };
  // The drive comes back in capitals while the path keeps its own spelling, so "q:\X.TXT" gives
  // 'Q' and a path that still starts with q. A bare "C:" passes, since the name is not empty.
  const Row rows[] = {
      {"NAME.TXT ", 0, 0, "NAME.TXT"},
      {"LEVELS\\MAP01.TXT", 0, 0, "LEVELS\\MAP01.TXT"},
      {"\\TMP\\A.TXT", 0, 0, "\\TMP\\A.TXT"},
      {"A/B.TXT", 0, 0, "A/B.TXT"},
      {"A:LEVEL.TXT", 0, 'A', "A:LEVEL.TXT"},
      {"q:\\X.TXT  ", 0, 'Q', "q:\\X.TXT"},
      {"C:", 0, 'C', "C:"},
      {"A:B", 0, 'A', "A:B"},
      {"AB:C", kBadFileName, 0, ""},
      {"1:A", kBadFileName, 0, ""},
      {"C:A:B", kBadFileName, 0, ""},
      {"C:A+B", kBadFileName, 0, ""},
      {"A;B.TXT", kBadFileName, 0, ""},
      {"A?.TXT", kBadFileName, 0, ""},
      {"\tA", kBadFileName, 0, ""},
      {"   ", kBadFileName, 0, ""},
      {"", kBadFileName, 0, ""},
      {"caf\xe9.TXT", 0, 0, "caf\xe9.TXT"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("[" + row.name + "]");
    WindowsNameCheck check = checkWindowsName(row.name);
    EXPECT_EQ(check.error, row.error);
    EXPECT_EQ(check.drive, row.drive);
    EXPECT_EQ(check.path, row.path);
  }
}

TEST(FileName, WindowsDeviceNames) {
  struct Row {
    std::string path;
    bool device;
  };
  // "NULL" and "CONS.TXT" have four characters before any dot but no digit from 1 to 9 as the
  // fourth; "LPT10" fails on its length. "NUL\A.TXT" and "LEVEL.NUL" hold a device name in a place
  // that does not count.
  const Row rows[] = {
      {"NUL", true},        {"nul.txt", true},
      {"AUX", true},        {"com1.txt", true},
      {"LPT1", true},       {"Prn", true},
      {"CON.A.B", true},    {"COM9", true},
      {"C:NUL", true},      {"LEVELS\\LPT2.TXT", true},
      {"a/aux", true},      {"NUL .TXT", true},
      {"COM0", false},      {"LPT10", false},
      {"NULL", false},      {"NUL\\A.TXT", false},
      {"XNUL.TXT", false},  {"CONS.TXT", false},
      {"COM", false},       {"", false},
      {"LEVEL.NUL", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("[" + row.path + "]");
    EXPECT_EQ(isWindowsDeviceName(row.path), row.device);
  }
}

TEST(FileName, TheDirectoryThatHoldsWhatAPathNames) {
  struct Row {
    std::string path;
    std::string dir;
  };
  // The empty path and "///" both lack a character other than a slash, yet they give "." and "/".
  const Row rows[] = {
      {"A.TXT", "."},         {"SUB/", "."}, {"SUB//", "."},   {"A/B.TXT", "A"},
      {"A/B/", "A"},          {"A//B", "A"}, {"A/B/C", "A/B"}, {"/A.TXT", "/"},
      {"/TMP/", "/"},         {"//A", "/"},  {"/", "/"},       {"///", "/"},
      {"/TMP/A.TXT", "/TMP"}, {"./A", "."},  {"../A", ".."},   {"", "."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("[" + row.path + "]");
    EXPECT_EQ(directoryOf(row.path), row.dir);
  }
}

TEST(FileName, ALinksTargetIsTakenFromTheLinksDirectory) {
  struct Row {
    std::string link;
    std::string target;
    std::string path;
  };
  // "SUB/../x.txt" stays unfolded: dropping "SUB/.." as text could change the file meant if SUB
  // were itself a symbolic link.
  const Row rows[] = {
      {"LINK", "nodir/x.txt", "nodir/x.txt"},
      {"SUB/LINK", "nodir/x.txt", "SUB/nodir/x.txt"},
      {"SUB/LINK", "../x.txt", "SUB/../x.txt"},
      {"A/B/LINK", "/tmp/x.txt", "/tmp/x.txt"},
      {"/LINK", "x.txt", "/x.txt"},
      {"/TMP/LINK", "x/", "/TMP/x/"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.link + " -> " + row.target);
    EXPECT_EQ(linkTargetPath(row.link, row.target), row.path);
  }
}

TEST(FileName, ResolvesBlindToCaseAgainstWhatExists) {
  // Keys are spelled as the resolver asks for them: "." where a relative path starts, no trailing
  // slash, and the resolved case, hence "levels" and not "LEVELS".
  const std::map<std::string, std::vector<std::string>> tree = {
      {".", {"levels", "mylevel.txt", "Both", "BOTH", "both", "zeta", "Zeta"}},
      {"levels", {"map01.txt", "Map01.TXT"}},
      {"/", {"tmp"}},
      {"/tmp", {"Out.txt"}},
  };
  // Each directory offers its entries in the order listed, as a directory
  // of the file system does, in no order of its own.
  struct FakeLister final : DirectoryLister {
    const std::map<std::string, std::vector<std::string>>& tree;
    explicit FakeLister(const std::map<std::string, std::vector<std::string>>& t) : tree(t) {}
    void list(const std::string& dir, EntryChoice& choice) const override {
      auto it = tree.find(dir);
      // Offering nothing leaves the choice at the part as given, which the "MISSING/A.TXT" row
      // relies on.
      if (it == tree.end()) return;
      for (const std::string& entry : it->second) choice.offer(entry);
    }
  } list(tree);
  struct Row {
    std::string path;
    std::string resolved;
  };
  // In "levels" map01.txt is offered first, yet Map01.TXT replaces it because 'M' (0x4D) sorts
  // before 'm' (0x6D). For "BOTH" the entry Both is held first, BOTH then settles the choice as
  // exact, and both is ignored.
  const Row rows[] = {
      {"MYLEVEL.TXT", "mylevel.txt"},
      {"NEW.TXT", "NEW.TXT"},
      {"LEVELS/MAP01.TXT", "levels/Map01.TXT"},  // first in byte order
      {"LEVELS/map01.txt", "levels/map01.txt"},  // the exact spelling wins
      {"BOTH", "BOTH"},
      {"ZETA", "Zeta"},
      {"/TMP/OUT.TXT", "/tmp/Out.txt"},
      {"MISSING/A.TXT", "MISSING/A.TXT"},  // cannot be listed: used as given
      {"./MYLEVEL.TXT", "./mylevel.txt"},
      {"LEVELS/../NEW.TXT", "levels/../NEW.TXT"},  // ".." is never matched
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    EXPECT_EQ(resolveCaseBlind(row.path, list), row.resolved);
  }
}

}  // namespace
