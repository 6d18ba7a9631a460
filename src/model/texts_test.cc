#include "model/texts.h"

#include <gtest/gtest.h>

#include "model/field_table.h"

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

TEST(Texts, LabelsAre22CharactersEndingInAColon) {
  for (int i = 1; i <= kFieldCount; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(label(i).size(), 22u);
    EXPECT_EQ(label(i).back(), ':');
  }
  EXPECT_EQ(label(6), "Additional Credits To:");
  EXPECT_EQ(label(11), "Coperative2-4Player  :");
  EXPECT_EQ(kSeparatorLine, std::string(68, '='));
}

TEST(Texts, EveryErrorNumberHasItsMessage) {
  struct Row {
    int number;
    const char* message;
  };
  const Row rows[] = {
      {25, "Device fault"},           {57, "Device I/O error"},       {61, "Disk full"},
      {62, "Input past end of file"}, {64, "Bad file name"},          {67, "Too many files"},
      {68, "Device unavailable"},     {70, "Permission denied"},      {71, "Disk not ready"},
      {72, "Disk-media error"},       {75, "Path/File access error"}, {76, "Path not found"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.number);
    EXPECT_EQ(errorMessage(row.number), row.message);
  }
}

}  // namespace
