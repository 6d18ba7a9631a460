/*
 * Checks the screen model through its public calls, comparing the cursor, whole rows and the
 * scroll count after each sequence. The printing tests cover the wrap that waits for another byte,
 * and the editing tests cover the wrap that happens at once. Two tests run table rows, each on a
 * fresh model, so no state carries over between cases.
 */
#include "io/screen/screen_model.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The text must have at most 80 characters: a longer one would make the unsigned subtraction wrap
// round to a huge count.
std::string padded(const std::string& text) { return text + std::string(80 - text.size(), ' '); }

const std::string kBlankRow(80, ' ');

// The start column decides the room left: from column 3 there are 77 cells, so 77 characters stay
// on the row and 78 move to the next one, where they take a single row.
TEST(ScreenModel, PrintLineWrapsOnlyWhenAFurtherCharacterFollows) {
  struct Row {
    const char* name;
    int startCol;  // where a "x" * startCol left the cursor before printLine
    size_t length;
    int endRow;   // cursor row after printLine (always column 1)
    int textRow;  // row where the printed text starts
  };
  const Row rows[] = {
      {"79 characters take one row", 0, 79, 1, 0},
      {"80 characters take one row, no blank row", 0, 80, 1, 0},
      {"81 characters take two rows", 0, 81, 2, 0},
      {"160 characters take two rows", 0, 160, 2, 0},
      {"text that fits the rest of the row stays on it", 3, 77, 1, 0},
      {"text longer than the room starts a new row", 3, 78, 2, 1},
      {"an empty text after mid-row output only ends the row", 3, 0, 1, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ScreenModel s;
    s.write(std::string(row.startCol, 'x'));
    std::string text(row.length, 'T');
    s.printLine(text);
    EXPECT_EQ(s.row(), row.endRow);
    EXPECT_EQ(s.col(), 0);
    if (row.length > 0) {
      // Text that stayed on row 0 begins right after the x characters; text moved to a new row
      // begins in column 0.
      int col = row.textRow == 0 ? row.startCol : 0;
      EXPECT_EQ(s.cell(row.textRow, col), 'T');
    }
    if (row.textRow == 1) {
      EXPECT_EQ(s.rowText(0), padded("xxx"));
    }
  }
}

TEST(ScreenModel, WriteHandlesLineEndsAndStoresOtherBytes) {
  ScreenModel s;
  s.write("ab\r\ncd\x07\x1b");
  EXPECT_EQ(s.rowText(0), padded("ab"));
  EXPECT_EQ(s.rowText(1), padded("cd\x07\x1b"));
  EXPECT_EQ(s.row(), 1);
  EXPECT_EQ(s.col(), 4);
  // The cursor stands at column 4, so 76 more bytes fill the row exactly and leave the wrap
  // pending.
  s.write(std::string(76, 'z'));
  EXPECT_EQ(s.col(), 80) << "the wrap waits for a further character";
  s.write("!");
  EXPECT_EQ(s.row(), 2);
  EXPECT_EQ(s.col(), 1);
}

TEST(ScreenModel, RowsOneToTwentyFourScrollAndRowTwentyFiveNever) {
  ScreenModel s;
  s.toggleFunctionLine();
  const std::string functionLine = s.rowText(24);
  for (int i = 1; i <= 30; ++i) s.printLine("line " + std::to_string(i));
  EXPECT_EQ(s.scrollCount(), 7u);
  EXPECT_EQ(s.row(), 23);
  EXPECT_EQ(s.rowText(0), padded("line 8"));
  EXPECT_EQ(s.rowText(22), padded("line 30"));
  EXPECT_EQ(s.rowText(23), kBlankRow);
  EXPECT_EQ(s.rowText(24), functionLine);
}

TEST(ScreenModel, ClearBlanksAllRowsAndHomesTheCursor) {
  ScreenModel s;
  s.printLine("text");
  s.toggleFunctionLine();
  s.clear();
  for (int r = 0; r < kScreenRows; ++r) EXPECT_EQ(s.rowText(r), kBlankRow) << "row " << r;
  EXPECT_EQ(s.row(), 0);
  EXPECT_EQ(s.col(), 0);
  EXPECT_FALSE(s.functionLineShown());
}

// With a 22-column prompt, 58 characters reach linear position 80, which is row 1, column 0 at
// once. Enter then moves on to row 2. For 255 characters the position is 277, or 3 rows of 80 plus
// 37.
TEST(ScreenModel, EditedLineWrapsAtOnce) {
  struct Row {
    size_t length;
    int cursorRowAfterText;  // relative to the prompt's row
    int cursorColAfterText;
    int rowAfterEnter;
  };
  // The prompt takes 22 columns, as a questionnaire label does.
  const Row rows[] = {
      {0, 0, 22, 1},   {57, 0, 79, 1},
      {58, 1, 0, 2},  // ends exactly in column 80: one blank row after Enter
      {59, 1, 1, 2},   {138, 2, 0, 3},
      {255, 3, 37, 4},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("answer of " + std::to_string(row.length));
    ScreenModel s;
    s.write(std::string(22, 'P'));
    s.beginEdit();
    std::string text(row.length, 'a');
    s.showEdit(text, text.size());
    EXPECT_EQ(s.row(), row.cursorRowAfterText);
    EXPECT_EQ(s.col(), row.cursorColAfterText);
    s.endEdit(text);
    EXPECT_EQ(s.row(), row.rowAfterEnter);
    EXPECT_EQ(s.col(), 0);
    const bool endsInColumn80 = (22 + row.length) % 80 == 0;
    // The row just above the final cursor is blank only when the text filled its last row exactly,
    // so the comparison is checked in both directions.
    EXPECT_EQ(s.rowText(row.rowAfterEnter - 1) == kBlankRow, endsInColumn80);
  }
}

TEST(ScreenModel, MovingLeftAcrossARowBoundaryGoesToTheLastColumnAbove) {
  ScreenModel s;
  s.write(std::string(22, 'P'));
  s.beginEdit();
  std::string text(60, 'a');
  s.showEdit(text, 58);
  EXPECT_EQ(s.row(), 1);
  EXPECT_EQ(s.col(), 0);
  // Position 57 is linear 79, the last cell of the prompt's row; one more would be the first cell
  // of the row below.
  s.showEdit(text, 57);
  EXPECT_EQ(s.row(), 0);
  EXPECT_EQ(s.col(), 79);
}

TEST(ScreenModel, ShorterTextBlanksTheFreedCells) {
  ScreenModel s;
  s.write("Q:");
  s.beginEdit();
  // After the 2-column prompt, 78 characters fill row 0 and 22 go to row 1, so the shorter text
  // has to blank cells on both rows.
  s.showEdit(std::string(100, 'a'), 100);
  s.showEdit("ab", 2);
  EXPECT_EQ(s.rowText(0), padded("Q:ab"));
  EXPECT_EQ(s.rowText(1), kBlankRow);
  EXPECT_EQ(s.row(), 0);
  EXPECT_EQ(s.col(), 4);
}

TEST(ScreenModel, EditingOnTheLastTextRowScrollsTheTextArea) {
  ScreenModel s;
  // These 23 lines put the cursor on the last text row with no scroll yet, so the counts below
  // come from the edit alone.
  for (int i = 0; i < 23; ++i) s.printLine("row " + std::to_string(i));
  s.write(std::string(22, 'P'));
  ASSERT_EQ(s.row(), 23);
  s.beginEdit();
  std::string text(100, 'b');
  s.showEdit(text, text.size());
  EXPECT_EQ(s.scrollCount(), 1u);
  // The scroll carried the prompt up one row together with the first 58 characters; the other 42
  // follow on row 23.
  EXPECT_EQ(s.rowText(22), std::string(22, 'P') + std::string(58, 'b'));
  EXPECT_EQ(s.rowText(23), padded(std::string(42, 'b')));
  EXPECT_EQ(s.row(), 23);
  EXPECT_EQ(s.col(), 42);
  // Back to the start: the prompt's row is on the screen still.
  s.showEdit(text, 0);
  EXPECT_EQ(s.row(), 22);
  EXPECT_EQ(s.col(), 22);
  // The cursor is back at the start on row 22, yet endEdit first goes to the end of the text on
  // row 23, so its line end causes the second scroll.
  s.endEdit(text);
  EXPECT_EQ(s.row(), 23);
  EXPECT_EQ(s.scrollCount(), 2u);
}

TEST(ScreenModel, FunctionLineListsTheKeysInEightCells) {
  ScreenModel s;
  s.toggleFunctionLine();
  EXPECT_TRUE(s.functionLineShown());
  EXPECT_EQ(s.rowText(24),
            "1       2       3       4       5       6       7       8       9       10      ");
  // A second toggle has to blank the labels as well as clear the flag.
  s.toggleFunctionLine();
  EXPECT_EQ(s.rowText(24), kBlankRow);
}

}  // namespace
