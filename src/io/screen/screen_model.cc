/*
 * Maintains a grid of byte cells and a cursor for two kinds of output. Program text passes from
 * write through putByte and newLine, where a wrap waits for the next byte; the edit line passes
 * through editPosition, which wraps at once. Both paths scroll through scrollUp, which leaves row
 * 25 alone. An edit runs beginEdit, then showEdit for each change, then endEdit, sharing the start
 * position and the length last shown.
 */
#include "io/screen/screen_model.h"

#include <algorithm>

namespace {

constexpr uint8_t kBlank = ' ';
constexpr int kLastTextRow = kTextRows - 1;

}  // namespace

ScreenModel::ScreenModel() { clear(); }

void ScreenModel::clear() {
  ++outputs_;
  for (auto& row : cells_) row.fill(kBlank);
  row_ = col_ = 0;
  editRow_ = editCol_ = 0;
  editShown_ = 0;
  functionLine_ = false;  // row 25 was blanked with the rest
}

std::string ScreenModel::rowText(int row) const {
  return std::string(cells_[row].begin(), cells_[row].end());
}

void ScreenModel::scrollUp() {
  std::move(cells_.begin() + 1, cells_.begin() + kTextRows, cells_.begin());
  cells_[kLastTextRow].fill(kBlank);
  ++scrolls_;
}

void ScreenModel::newLine() {
  ++outputs_;
  col_ = 0;
  if (row_ >= kLastTextRow) {
    scrollUp();
    row_ = kLastTextRow;
  } else {
    ++row_;
  }
}

void ScreenModel::putByte(uint8_t byte) {
  if (col_ >= kScreenCols) newLine();  // the pending wrap happens only now
  cells_[row_][col_++] = byte;
}

void ScreenModel::write(std::string_view bytes) {
  if (!bytes.empty()) ++outputs_;
  for (char c : bytes) {
    if (c == '\r') {
      col_ = 0;
    } else if (c == '\n') {
      newLine();
    } else {
      putByte(static_cast<uint8_t>(c));
    }
  }
}

void ScreenModel::printLine(std::string_view text) {
  // The subtraction cannot go negative, since col_ is at most 80; a pending wrap leaves a room of
  // 0.
  const size_t room = static_cast<size_t>(kScreenCols - col_);
  if (col_ != 0 && text.size() > room) newLine();
  write(text);
  newLine();
}

void ScreenModel::beginEdit() {
  if (col_ >= kScreenCols) newLine();
  editRow_ = row_;
  editCol_ = col_;
  editShown_ = 0;
}

void ScreenModel::editPosition(size_t p, int* row, int* col) {
  const size_t linear = static_cast<size_t>(editCol_) + p;
  int r = editRow_ + static_cast<int>(linear / kScreenCols);
  // Each scroll moves the edit's start up too, so later positions still match the cells. From row
  // 23, column 22, position 58 gives linear 80 and row 24: one scroll, then start row 22 and
  // result row 23.
  while (r > kLastTextRow) {
    scrollUp();
    --editRow_;
    --r;
  }
  *row = r;
  *col = static_cast<int>(linear % kScreenCols);
}

void ScreenModel::showEdit(std::string_view text, size_t cursor) {
  int r = 0;
  int c = 0;
  for (size_t p = 0; p < text.size(); ++p) {
    editPosition(p, &r, &c);
    // A very long text can push its own start above the screen; those rows are negative and are
    // skipped.
    if (r >= 0) cells_[r][c] = static_cast<uint8_t>(text[p]);
  }
  // Cells of a longer text shown before lie on rows already on the screen,
  // so blanking them never scrolls.
  for (size_t p = text.size(); p < editShown_; ++p) {
    const size_t linear = static_cast<size_t>(editCol_) + p;
    r = editRow_ + static_cast<int>(linear / kScreenCols);
    if (r >= 0 && r <= kLastTextRow) cells_[r][linear % kScreenCols] = kBlank;
  }
  editShown_ = text.size();
  editPosition(cursor, &row_, &col_);
  row_ = std::max(row_, 0);
}

int ScreenModel::editEndRow() const {
  if (editShown_ == 0) return -1;
  // The last character, not the cursor, decides the row: start column 22 with 58 characters gives
  // 79, still the first row.
  const size_t last = static_cast<size_t>(editCol_) + editShown_ - 1;
  return std::clamp(editRow_ + static_cast<int>(last / kScreenCols), 0, kLastTextRow);
}

void ScreenModel::endEdit(std::string_view text) {
  // The cursor may have been left inside the text, so it moves to the end first; otherwise newLine
  // could land on a row the text still fills.
  editPosition(text.size(), &row_, &col_);
  row_ = std::max(row_, 0);
  editShown_ = 0;
  newLine();
}

void ScreenModel::toggleFunctionLine() {
  ++outputs_;
  functionLine_ = !functionLine_;
  auto& line = cells_[kScreenRows - 1];
  line.fill(kBlank);
  if (!functionLine_) return;
  for (int key = 1; key <= 10; ++key) {
    const std::string label = std::to_string(key);
    std::copy(label.begin(), label.end(), line.begin() + (key - 1) * 8);
  }
}
