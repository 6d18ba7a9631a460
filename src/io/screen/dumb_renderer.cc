#include "io/screen/dumb_renderer.h"

#include <algorithm>

#include "io/screen/glyphs.h"

std::string DumbRenderer::start(WindowSize) {
  valid_ = false;
  return "";
}

std::string DumbRenderer::finish(const ScreenModel& model, WindowSize window) {
  return update(model, window);
}

/// A row above the terminal's line cannot be changed in place;
/// when one changes, the text from that row on follows on a fresh line.
std::string DumbRenderer::update(const ScreenModel& model, WindowSize) {
  std::string out;
  const int cursorRow = std::clamp(model.row(), 0, kTextRows - 1);
  if (!valid_) {
    int anchor = 0;  // the first time: the whole text so far
    if (shown_.row >= 0) {
      // Continued or resized: the current line again, on a line of its own.
      if (lineUsed()) out += kNewLine;
      anchor = cursorRow;
    }
    for (int r = 0; r < anchor; ++r) {
      for (int c = 0; c < kScreenCols; ++c) shown_.cells[r][c] = model.cell(r, c);
    }
    blankRows(&shown_.cells, anchor, kScreenRows);
    shown_.row = anchor;
    shown_.col = 0;
    scrolls_ = model.scrollCount();
    valid_ = true;
  } else if (model.scrollCount() != scrolls_) {
    scroll(model.scrollCount() - scrolls_, &out);
    scrolls_ = model.scrollCount();
  }
  // A row above the terminal's line changed: the screen was cleared, or an
  // edit changed a row the terminal has left. Go on on a fresh line with the
  // rows from the first changed one.
  for (int r = 0; r < std::min(shown_.row, kTextRows); ++r) {
    if (!rowShown(model, r)) {
      if (lineUsed()) out += kNewLine;
      blankRows(&shown_.cells, r, kScreenRows);
      shown_.row = r;
      shown_.col = 0;
      break;
    }
  }
  const int lastRow = std::max(shown_.row, cursorRow);
  for (int r = shown_.row; r <= lastRow; ++r) {
    if (r > shown_.row) {
      out += kNewLine;
      shown_.cells[r].fill(kBlank);
      shown_.row = r;
      shown_.col = 0;
    }
    for (int c = 0; c < kScreenCols; ++c) {
      const uint8_t want = model.cell(r, c);
      if (want == shown_.cells[r][c]) continue;
      moveTo(c, &out);
      out += cellGlyph(want, caps_.utf8);
      shown_.cells[r][c] = want;
      ++shown_.col;
    }
  }
  if (cursorRow == shown_.row) moveTo(std::min(model.col(), kScreenCols), &out);
  return out;
}

/// Follows the model's scroll: the terminal's line moves up with its row.
/// When that row left the model, the text goes on on a fresh line.
void DumbRenderer::scroll(uint64_t count, std::string* out) {
  const int n = static_cast<int>(std::min<uint64_t>(count, kTextRows));
  if (shown_.row - n < 0) {
    if (lineUsed()) *out += kNewLine;
    blankRows(&shown_.cells, 0, kTextRows);
    shown_.row = 0;
    shown_.col = 0;
    return;
  }
  scrollTextRows(&shown_.cells, n);
  shown_.row -= n;
}

/// Within the terminal's line: left with back spaces, right by writing the
/// glyphs it already shows.
void DumbRenderer::moveTo(int col, std::string* out) {
  if (col < shown_.col) {
    out->append(static_cast<size_t>(shown_.col - col), '\b');
  } else {
    for (int c = shown_.col; c < col; ++c) {
      *out += cellGlyph(shown_.cells[shown_.row][c], caps_.utf8);
    }
  }
  shown_.col = col;
}

/// Whether the terminal shows a model row as the model has it.
bool DumbRenderer::rowShown(const ScreenModel& model, int row) const {
  for (int c = 0; c < kScreenCols; ++c) {
    if (model.cell(row, c) != shown_.cells[row][c]) return false;
  }
  return true;
}

/// Whether the terminal's line holds anything, so that new text needs a
/// fresh line.
bool DumbRenderer::lineUsed() const {
  if (shown_.row < 0 || shown_.row >= kScreenRows) return false;
  if (shown_.col > 0) return true;
  const auto& line = shown_.cells[shown_.row];
  return std::any_of(line.begin(), line.end(), [](uint8_t b) { return b != kBlank; });
}
