/*
 * Checks the frames and cursor sizes made for the Windows console, with no console involved. The
 * tests walk tables of cases. All but the one for cursor size arithmetic build a fresh model for
 * each case, take one frame of it and compare characters, dimensions or cursor with the expected
 * values. Two helpers support this: one fills a model with numbered lines, the other turns a
 * frame's row into text. Rows and columns count from 0.
 */
#include "io/screen/cell_frame.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

/// The frame's row as UTF-8-free text: each character below 128 as itself,
/// any other as \uXXXX, so that a failure shows what differs.
std::string rowOf(const ConsoleFrame& f, int row) {
  // Trailing blanks are cut before the return, so a blank row compares equal to an empty string.
  std::string out;
  for (int c = 0; c < f.cols; ++c) {
    const char16_t ch = f.at(row, c);
    if (ch < 128) {
      out += static_cast<char>(ch);
    } else {
      // Room for the longest case: backslash, u, four hex digits of a 16-bit character and the
      // terminator make seven.
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\u%04X", unsigned{ch});
      out += hex;
    }
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

/// A model with lines "L0", "L1", ... printed, the cursor on the next row.
ScreenModel printed(int lines) {
  ScreenModel m;
  // The tables ask for at most 23 lines, which leaves the cursor on row 23, the last text row,
  // with L0 still on row 0.
  for (int i = 0; i < lines; ++i) {
    std::string line = "L";
    line += std::to_string(i);
    m.printLine(line);
  }
  return m;
}

TEST(WinScreen, CellsAreTheirCodePage437Characters) {
  struct Row {
    uint8_t byte;
    char16_t character;
  };
  const std::vector<Row> rows = {
      {'A', u'A'},       {' ', u' '},       {'~', u'~'},       {0, u' '},         {1, u'\u263A'},
      {7, u'\u2022'},    {14, u'\u266B'},   {27, u'\u2190'},   {127, u'\u2302'},  {0x80, u'\u00C7'},
      {0xB0, u'\u2591'}, {0xC4, u'\u2500'}, {0xDB, u'\u2588'}, {0xE1, u'\u00DF'}, {0xFF, u'\u00A0'},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("byte " + std::to_string(row.byte));
    ScreenModel m;
    // Built with an explicit length, so that byte 0 is written as one character instead of ending
    // the string.
    m.write(std::string(1, static_cast<char>(row.byte)));
    const ConsoleFrame f = consoleFrame(m, WindowSize{});
    EXPECT_EQ(unsigned{f.at(0, 0)}, unsigned{row.character});
    EXPECT_EQ(f.rows, kScreenRows);
    EXPECT_EQ(f.cols, kScreenCols);
  }
}

TEST(WinScreen, WindowShowsTheViewOfTheModel) {
  struct Row {
    const char* what;
    int lines;          // lines printed
    int wrapAt;         // characters written after them (the cursor's column)
    bool functionLine;  // Ctrl+T's line shown
    WindowSize window;
    std::string firstRow;  // the text of the frame's first row
    std::string lastRow;   // and of its last
    int rows, cols, cursorRow, cursorCol;
  };
  const std::string tail50 = std::string(50, 'x');
  // With the cursor on row 21, a window of 10 rows starts at row 12 and has the cursor on its row
  // 9. The key line takes one of those rows, so the view starts at row 13 and the cursor is on row
  // 8. In the 40-column case the view starts at column 20: of the 50 characters written, 30 remain
  // in view and the cursor is at 50 - 20 = 30.
  const std::vector<Row> rows = {
      {"80 by 25 shows all", 21, 0, false, {25, 80}, "L0", "", 25, 80, 21, 0},
      {"a larger window shows 80 by 25", 3, 0, false, {50, 132}, "L0", "", 25, 80, 3, 0},
      {"10 rows follow the cursor", 21, 0, false, {10, 80}, "L12", "", 10, 80, 9, 0},
      {"the key line on the last row",
       21,
       0,
       true,
       {10, 80},
       "L13",
       "1       2       3       4       5       6       7       8       9       10",
       10,
       80,
       8,
       0},
      {"40 columns follow the cursor",
       0,
       50,
       false,
       {25, 40},
       std::string(30, 'x'),
       "",
       25,
       40,
       0,
       30},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ScreenModel m = printed(row.lines);
    m.write(std::string(row.wrapAt, 'x'));
    if (row.functionLine) m.toggleFunctionLine();
    const ConsoleFrame f = consoleFrame(m, row.window);
    // The dimensions are asserted first because the row texts below are read by them; a mismatch
    // ends the test.
    ASSERT_EQ(f.rows, row.rows);
    ASSERT_EQ(f.cols, row.cols);
    EXPECT_EQ(rowOf(f, 0), row.firstRow);
    EXPECT_EQ(rowOf(f, f.rows - 1), row.lastRow);
    EXPECT_EQ(f.cursorRow, row.cursorRow);
    EXPECT_EQ(f.cursorCol, row.cursorCol);
  }
}

TEST(WinScreen, CursorAsTheModelSays) {
  struct Row {
    const char* what;
    bool visible;
    bool insert;
    int size;
  };
  // Sizes are percentages of 16 scan lines, rounded up: two lines give (200 + 15) / 16 = 13, eight
  // give 815 / 16 = 50. A hidden cursor still carries its size.
  const std::vector<Row> rows = {
      {"hidden while printing", false, false, 13},
      {"overwrite: low underline", true, false, 13},
      {"insert: lower half block", true, true, 50},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ScreenModel m;
    m.setCursorVisible(row.visible);
    m.setInsertShape(row.insert);
    const ConsoleFrame f = consoleFrame(m, WindowSize{});
    EXPECT_EQ(f.cursorVisible, row.visible);
    EXPECT_EQ(f.cursorSize, row.size);
  }
}

TEST(WinScreen, CursorSizesCoverThePcShapes) {
  // The console draws the lowest size% of the cell's lines, rounding down:
  // in the PC's cells of 16 and of 8 scan lines that is the underline of
  // its lowest eighth and the lower half.
  struct Row {
    bool insert;
    int cellLines;
    int lines;
  };
  const std::vector<Row> rows = {
      {false, 16, 2},
      {true, 16, 8},
      {false, 8, 1},
      {true, 8, 4},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.insert ? "insert" : "overwrite") + " in " +
                 std::to_string(row.cellLines) + " lines");
    // Integer division repeats the console's rounding down: 13 * 16 / 100 is 2 and 13 * 8 / 100 is
    // 1. With 12 percent both would lose a line.
    EXPECT_EQ(cursorSize(row.insert) * row.cellLines / 100, row.lines);
  }
}

TEST(WinScreen, FinalFrame) {
  struct Row {
    const char* what;
    int lines;
    int written;
    bool functionLine;
    WindowSize window;
    int cursorRow, cursorCol;
  };
  // A row filled to column 80 leaves the wrap waiting, and the final frame carries it out. From
  // row 23, 160 characters fill the last text row twice with a scroll between, so the cursor ends
  // on row 24. In a window of 10 rows it goes from row 9 to 10, one past the frame.
  const std::vector<Row> rows = {
      {"cursor where the model has it", 2, 7, false, {}, 2, 7},
      {"a waiting wrap goes to the next row", 2, 80, false, {}, 3, 0},
      {"from the last text row to row 25", 23, 160, false, {}, 24, 0},
      {"below the last row of a small window", 23, 160, false, {10, 80}, 10, 0},
      {"the function-key line goes", 0, 3, true, {}, 0, 3},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ScreenModel m = printed(row.lines);
    m.write(std::string(row.written, 'y'));
    if (row.functionLine) m.toggleFunctionLine();
    // Hidden in the model, so a visible cursor in the result can only come from finalFrame.
    m.setCursorVisible(false);
    const ConsoleFrame f = finalFrame(m, row.window);
    EXPECT_EQ(f.cursorRow, row.cursorRow);
    EXPECT_EQ(f.cursorCol, row.cursorCol);
    EXPECT_TRUE(f.cursorVisible);
    // Cases with the function-key line need a window of 25 rows: in a shorter frame this index
    // lies beyond the filled cells, which are blank anyway, and the check would prove nothing.
    if (row.functionLine) {
      EXPECT_EQ(rowOf(f, kScreenRows - 1), "");
    }
    // The model itself keeps its line.
    EXPECT_EQ(m.functionLineShown(), row.functionLine);
  }
}

}  // namespace
