/*
 * Checks the permission paragraphs line by line and the fallback of the error message lookup. The
 * paragraph test joins the parts that forEachParagraphLine hands out, so it compares whole lines
 * and not how they are split.
 */
#include "model/texts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(Texts, ParagraphsSetTheWordInUnchanged) {
  struct Row {
    const char* word;
    const char* build;
    const char* distribution;
  };
  // The third word ends in a blank, and the expected lines show two blanks after "asked": the
  // word's own and the one that opens the tail. Trimming the word would fail here.
  const Row rows[] = {
      {"May", "Authors May use this level as a base to build aditional",
       "You May distribute this WAD, provided you include this file, with"},
      {"May Not", "Authors May Not use this level as a base to build aditional",
       "You May Not distribute this WAD, provided you include this file, with"},
      {"Maybe, if asked ", "Authors Maybe, if asked  use this level as a base to build aditional",
       "You Maybe, if asked  distribute this WAD, provided you include this file, with"},
  };
  // The parts are views, so they are copied into a string of their own during the callback.
  auto lines = [](const PermissionParagraph& p, std::string_view word) {
    std::vector<std::string> joined;
    forEachParagraphLine(p, word, [&](std::initializer_list<std::string_view> parts) {
      std::string& line = joined.emplace_back();
      for (std::string_view part : parts) line += part;
    });
    return joined;
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.word);
    EXPECT_EQ(lines(kBuildParagraph, row.word), (std::vector<std::string>{row.build, "levels."}));
    EXPECT_EQ(
        lines(kDistributionParagraph, row.word),
        (std::vector<std::string>{
            row.distribution, "no modifications. You may distribute this file in any electronic",
            "format (BBS, Diskette, CD, etc) as long as you include this file", "intact."}));
  }
}

TEST(Texts, AnUnknownErrorNumberGivesDeviceIoError) {
  // 58 sits right after kDeviceIoError, 57, and has no row.
  for (int number : {0, 1, 58, 255, -1}) {
    SCOPED_TRACE(number);
    EXPECT_EQ(errorMessage(number), "Device I/O error");
  }
  // A number with a row must not get the fallback text.
  EXPECT_EQ(errorMessage(kDiskFull), "Disk full");
}

}  // namespace
