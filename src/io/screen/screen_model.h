#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

constexpr int kScreenCols = 80;
constexpr int kScreenRows = 25;
constexpr int kTextRows = 24;  ///< rows 1 to 24 scroll; row 25 never does

/// The 80 by 25 text screen as the program sees it: byte cells and a cursor.
/// Plain code with no terminal calls; the renderer brings it to a terminal.
/// Rows and columns count from 0 here (row 0 is screen row 1).
class ScreenModel {
 public:
  ScreenModel();

  /// Blanks all 25 rows and puts the cursor at the top left.
  void clear();

  /// Writes bytes at the cursor. A byte that would go past column 80 first
  /// wraps to column 1 of the next row, so a text that ends exactly in column
  /// 80 leaves the cursor waiting there (col() == kScreenCols) without a
  /// blank row. Carriage return goes to column 1, line feed does newLine();
  /// every other byte is stored in a cell as it is.
  void write(std::string_view bytes);

  /// Cursor to column 1 of the next row; on row 24 rows 1 to 24 scroll up by
  /// one and row 24 is blanked. On row 25 it scrolls and stays on row 24.
  void newLine();

  /// Writes text and ends the row. When the cursor is not in column 1 and the
  /// text does not fit in the room left on the row, a new row is started
  /// first.
  void printLine(std::string_view text);

  /// Starts editing a line at the cursor (where the prompt left it). When
  /// the cursor waits past column 80 the edit starts on the next row.
  void beginEdit();

  /// Shows the edit line: writes text from the edit start, wrapping at once
  /// at column 80 (scrolling as needed), blanks cells that an earlier, longer
  /// text used, and puts the cursor at position `cursor` of the text.
  void showEdit(std::string_view text, size_t cursor);

  /// Ends the edit: the cursor goes to the end of the text (wrapping at
  /// once) and then to column 1 of the next row.
  void endEdit(std::string_view text);

  /// Shows or hides the function-key line on row 25: "1" to "10", each at the
  /// start of 8 cells.
  void toggleFunctionLine();

  /// Cursor visibility and shape: visible only while a line is edited;
  /// underline in overwrite mode, lower half block in insert mode.
  void setCursorVisible(bool visible) { cursorVisible_ = visible; }
  void setInsertShape(bool insert) { insertShape_ = insert; }

  uint8_t cell(int row, int col) const { return cells_[row][col]; }
  std::string rowText(int row) const;  ///< the row's 80 cells as bytes
  int row() const { return row_; }
  int col() const { return col_; }  ///< kScreenCols while a wrap is pending
  bool cursorVisible() const { return cursorVisible_; }
  bool insertShape() const { return insertShape_; }
  bool functionLineShown() const { return functionLine_; }
  /// The row of the last character of the edit line shown; -1 when none is.
  int editEndRow() const;

  /// How often rows 1 to 24 have scrolled up since construction, so that a
  /// renderer can let the terminal scroll by the same amount.
  uint64_t scrollCount() const { return scrolls_; }

  /// How often the program has written to the screen (text, a line end, a
  /// clear, the function-key line) since construction; the echo of the edit
  /// line does not count. A renderer hides the cursor while it draws such
  /// output.
  uint64_t outputCount() const { return outputs_; }

 private:
  void scrollUp();
  void putByte(uint8_t byte);
  /// Row and column of edit position p with the wrap at once, scrolling
  /// rows 1 to 24 while that position lies below row 24.
  void editPosition(size_t p, int* row, int* col);

  std::array<std::array<uint8_t, kScreenCols>, kScreenRows> cells_;
  int row_ = 0;
  int col_ = 0;
  int editRow_ = 0;  // where the edit line starts
  int editCol_ = 0;
  size_t editShown_ = 0;  // length of the edit text last shown
  bool cursorVisible_ = false;
  bool insertShape_ = false;
  bool functionLine_ = false;
  uint64_t scrolls_ = 0;
  uint64_t outputs_ = 0;
};
