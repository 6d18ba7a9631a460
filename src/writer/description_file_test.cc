/*
 * Pins the text of the description through descriptionLines, without opening a file. The first
 * test fixes where the lines stand when no question is answered, and the second fills in all the
 * answers and checks them against the layout. Together they catch a shifted line as well as a
 * changed answer.
 */
#include "writer/description_file.h"

#include <gtest/gtest.h>

#include "model/field_table.h"

namespace {

TEST(DescriptionFile, EmptyAnswersGiveTheTemplate) {
  DescriptionRecord record;
  record.buildPermission = "May";
  record.distributionPermission = "May Not";
  std::vector<std::string> lines = descriptionLines(record);
  ASSERT_EQ(lines.size(), 47u);
  struct Row {
    int line;
    std::string text;
  };
  // Line numbers count from 1, as in the file, hence the - 1 at the lookup.
  const Row rows[] = {
      {1, std::string(68, '=')},
      {2, "Title                :"},
      {5, "Misc. Author Info    :"},
      {6, ""},
      {7, "Description          :"},
      {8, ""},
      {9, "Additional Credits To:"},
      {11, "(3rd line)           :"},
      {12, ""},
      {13, std::string(68, '=')},
      {15, "* Play Information *"},
      {17, "Episode and Level #  :"},
      {24, "Demos Replaced       :"},
      {25, ""},
      {26, "* Construction *"},
      {28, "Base                 :"},
      {31, "Known Bugs           :"},
      {33, "* Copyright/Permisions *"},
      {35, "Authors May use this level as a base to build aditional"},
      {36, "levels."},
      {37, ""},
      {38, "You May Not distribute this WAD, provided you include this file, with"},
      {39, "no modifications. You may distribute this file in any electronic"},
      {40, "format (BBS, Diskette, CD, etc) as long as you include this file"},
      {41, "intact."},
      {43, "* Text File By *"},
      {45, "VIVIVED 1.0 - level description file maker"},
      {46, "Copyright (C) 2026 the VIVIVED authors"},
      {47, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    EXPECT_EQ(lines[row.line - 1], row.text);
  }
}

TEST(DescriptionFile, AnswersFollowTheirLabelsUnchanged) {
  DescriptionRecord record;
  // Blanks at both ends and quotes inside would reveal trimming or escaping.
  for (int i = 1; i <= kFieldCount; ++i)
    record.answer(i) = "  answer " + std::to_string(i) + ", \"q\" ";
  // Replaces the last answer with one of the greatest length a record holds.
  record.answer(20) = std::string(255, 'x');
  std::vector<std::string> lines = descriptionLines(record);
  // Every answer line of the file is its field's label followed by the
  // answer, at the place the layout gives; the template test above pins
  // where the labels stand.
  const std::span<const LayoutLine> layout = fieldLayout();
  int answerLines = 0;
  // The layout index also serves as the index into lines, because the layout's lines come first in
  // the description.
  for (size_t n = 0; n < layout.size(); ++n) {
    if (layout[n].field == 0) continue;
    SCOPED_TRACE(layout[n].field);
    EXPECT_EQ(lines[n], std::string(label(layout[n].field)).append(record.answer(layout[n].field)));
    ++answerLines;
  }
  // Without this count, a layout with no field lines would pass the loop unchecked.
  EXPECT_EQ(answerLines, kFieldCount);
  EXPECT_EQ(lines[30].size(), 277u);
}

}  // namespace
