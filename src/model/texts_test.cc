#include "model/texts.h"

#include <gtest/gtest.h>

namespace {

TEST(Texts, ParagraphsSetTheWordInUnchanged) {
  struct Row {
    const char* word;
    const char* build;
    const char* distribution;
  };
  const Row rows[] = {
      {"May", "Authors May use this level as a base to build aditional",
       "You May distribute this WAD, provided you include this file, with"},
      {"May Not", "Authors May Not use this level as a base to build aditional",
       "You May Not distribute this WAD, provided you include this file, with"},
      {"Maybe, if asked ", "Authors Maybe, if asked  use this level as a base to build aditional",
       "You Maybe, if asked  distribute this WAD, provided you include this file, with"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.word);
    auto build = buildParagraph(row.word);
    EXPECT_EQ(build[0], row.build);
    EXPECT_EQ(build[1], "levels.");
    auto distribution = distributionParagraph(row.word);
    EXPECT_EQ(distribution[0], row.distribution);
    EXPECT_EQ(distribution[3], "intact.");
  }
}

TEST(Texts, AnUnknownErrorNumberGivesDeviceIoError) {
  for (int number : {0, 1, 58, 255, -1}) {
    SCOPED_TRACE(number);
    EXPECT_EQ(errorMessage(number), "Device I/O error");
  }
  EXPECT_EQ(errorMessage(kDiskFull), "Disk full");
}

}  // namespace
