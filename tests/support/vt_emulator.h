#pragma once

// Test support: a small VT terminal emulator that the renderer's unit tests
// and the screen fuzz target replay the renderer's bytes in.

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "io/screen/glyphs.h"
#include "io/screen/renderer.h"
#include "io/screen/screen_model.h"
#include "io/screen/view.h"
#include "support/escaped.h"

/// A small VT terminal for the tests: a grid of cells holding one glyph
/// each, with the sequences the renderer may send. Anything else it is sent
/// (other sequences, bare control bytes, broken UTF-8) is kept as an error.
class VtEmulator {
 public:
  // The members' initializers have already set the old size to 0 by 0, so resize() copies nothing
  // here and only builds blank rows.
  VtEmulator(int rows, int cols) { resize(rows, cols); }

  /// A window resize: the content stays at the top left, the scroll region
  /// is the whole window again.
  void resize(int rows, int cols) {
    std::vector<std::vector<std::string>> grid(rows, std::vector<std::string>(cols, " "));
    for (int r = 0; r < std::min(rows, rows_); ++r) {
      for (int c = 0; c < std::min(cols, cols_); ++c) grid[r][c] = grid_[r][c];
    }
    grid_ = std::move(grid);
    rows_ = rows;
    cols_ = cols;
    top_ = 0;
    bottom_ = rows - 1;
    row_ = std::min(row_, rows - 1);
    col_ = std::min(col_, cols - 1);
    pendingWrap_ = false;
    afterLastColumn_ = false;
  }

  // Nothing of an incomplete sequence or glyph is carried over to the next call, so each call must
  // end on a whole one.
  void feed(std::string_view bytes) {
    size_t i = 0;
    while (i < bytes.size()) {
      const auto b = static_cast<unsigned char>(bytes[i]);
      if (b == 0x1B && i + 1 < bytes.size() && (bytes[i + 1] == '=' || bytes[i + 1] == '>')) {
        keypad_ = bytes[i + 1] == '=';
        i += 2;
      } else if (b == 0x1B) {
        if (i + 1 >= bytes.size() || bytes[i + 1] != '[') {
          errors_.push_back("ESC without [");
          // Skips the ESC alone; the byte after it is then handled as ordinary input.
          ++i;
          continue;
        }
        size_t j = i + 2;
        while (j < bytes.size() && !(bytes[j] >= 0x40 && bytes[j] <= 0x7E)) ++j;
        // Without a final byte (0x40 to 0x7E) the end of the sequence is unknown, so the rest of
        // this call's bytes is dropped.
        if (j >= bytes.size()) {
          errors_.push_back("unfinished sequence " + escaped(bytes.substr(i)));
          return;
        }
        sequence(bytes.substr(i + 2, j - i - 2), bytes[j]);
        i = j + 1;
      } else if (b < 0x20 || b == 0x7F) {
        control(b);
        ++i;
      } else if (b < 0x80) {
        print(std::string(1, static_cast<char>(b)));
        ++i;
      } else {
        // The lead byte gives the glyph's length. Stray continuation bytes, C0, C1 and F5 upwards
        // give 0 and end up as errors.
        const size_t n = b >= 0xC2 && b <= 0xDF   ? 2
                         : b >= 0xE0 && b <= 0xEF ? 3
                         : b >= 0xF0 && b <= 0xF4 ? 4
                                                  : 0;
        bool ok = n > 0 && i + n <= bytes.size();
        for (size_t k = 1; ok && k < n; ++k) ok = (bytes[i + k] & 0xC0) == 0x80;
        if (!ok) {
          errors_.push_back("broken UTF-8 at " + escaped(bytes.substr(i, 4)));
          // Moves on one byte only, so that E2 followed by 'A' gives one error and 'A' is still
          // printed.
          ++i;
          continue;
        }
        print(std::string(bytes.substr(i, n)));
        i += n;
      }
    }
  }

  const std::string& cell(int row, int col) const { return grid_[row][col]; }
  std::string rowText(int row) const {
    std::string out;
    for (const std::string& g : grid_[row]) out += g;
    return out;
  }
  int row() const { return row_; }
  int col() const { return col_; }
  bool cursorVisible() const { return cursorVisible_; }
  bool autowrap() const { return autowrap_; }
  bool keypadMode() const { return keypad_; }         ///< ESC = (on), ESC > (off)
  bool cursorKeyMode() const { return cursorKeys_; }  ///< CSI ? 1 h (on), CSI ? 1 l (off)
  int shape() const { return shape_; }
  int linuxShape() const { return linuxShape_; }
  int regionTop() const { return top_; }
  int regionBottom() const { return bottom_; }
  /// How many glyphs were written while the cursor was visible.
  int visiblePrints() const { return visiblePrints_; }
  /// How many glyphs went into the window's last column.
  int lastColumnPrints() const { return lastColumnPrints_; }
  /// The rows scrolled off the top of the window, and those an erase of the
  /// whole display moved there, oldest first.
  const std::vector<std::string>& scrollBack() const { return scrollBack_; }
  /// How often the whole display was erased (ED 2, or ED 0 from home).
  int displayErases() const { return displayErases_; }
  const std::vector<std::string>& errors() const { return errors_; }

 private:
  void control(unsigned char b) {
    pendingWrap_ = false;
    if (afterLastColumn_ && !autowrap_ && (b == '\n' || b == '\b')) {
      errors_.push_back("relative move " + escaped(std::string(1, static_cast<char>(b))) +
                        " after a glyph in the last column");
    }
    if (b == '\r') {
      afterLastColumn_ = false;
      col_ = 0;
    } else if (b == '\n') {
      lineFeed();
    } else if (b == '\b') {
      col_ = std::max(0, col_ - 1);
    } else if (b != '\a') {
      errors_.push_back("control byte " + escaped(std::string(1, static_cast<char>(b))));
    }
  }

  void sequence(std::string_view body, char final) {
    const std::string name = escaped(std::string("\033[") + std::string(body) + final);
    bool privateMode = !body.empty() && body[0] == '?';
    if (privateMode) body.remove_prefix(1);
    bool space = !body.empty() && body.back() == ' ';
    if (space) body.remove_suffix(1);
    std::vector<int> params;
    if (!body.empty()) {
      int value = 0;
      bool any = false;
      for (char c : body) {
        if (c == ';') {
          params.push_back(any ? value : 0);
          value = 0;
          any = false;
        } else if (c >= '0' && c <= '9') {
          value = value * 10 + (c - '0');
          any = true;
        } else {
          errors_.push_back("bad parameters in " + name);
          return;
        }
      }
      params.push_back(any ? value : 0);
    }
    auto param = [&params](size_t i, int fallback) {
      return i < params.size() && params[i] != 0 ? params[i] : fallback;
    };
    pendingWrap_ = false;
    if (final == 'H' && !privateMode && !space && params.size() <= 2) {
      afterLastColumn_ = false;
      row_ = std::clamp(param(0, 1) - 1, 0, rows_ - 1);
      col_ = std::clamp(param(1, 1) - 1, 0, cols_ - 1);
    } else if (final == 'J' && !privateMode && !space && params.size() == 1 && params[0] == 2) {
      eraseDisplay();
    } else if (final == 'J' && !privateMode && !space && param(0, 0) == 0) {
      // From home it erases the whole display, and tmux keeps that in its
      // scroll-back as it keeps ED 2.
      if (row_ == 0 && col_ == 0) {
        eraseDisplay();
      } else {
        std::fill(grid_[row_].begin() + col_, grid_[row_].end(), " ");
        for (int r = row_ + 1; r < rows_; ++r) std::fill(grid_[r].begin(), grid_[r].end(), " ");
      }
    } else if (final == 'K' && !privateMode && !space && param(0, 0) == 0) {
      std::fill(grid_[row_].begin() + col_, grid_[row_].end(), " ");
    } else if (final == 'r' && !privateMode && !space && params.size() != 1) {
      const int top = param(0, 1) - 1;
      const int bottom = param(1, rows_) - 1;
      if (top < bottom && bottom < rows_) {
        top_ = top;
        bottom_ = bottom;
      }
      row_ = col_ = 0;
      afterLastColumn_ = false;
    } else if ((final == 'h' || final == 'l') && privateMode && params.size() == 1 &&
               (params[0] == 25 || params[0] == 7 || params[0] == 1)) {
      (params[0] == 25 ? cursorVisible_ : params[0] == 7 ? autowrap_ : cursorKeys_) = final == 'h';
    } else if (final == 'q' && space && !privateMode && params.size() == 1) {
      shape_ = params[0];
    } else if (final == 'c' && privateMode && params.size() == 1) {
      linuxShape_ = params[0];
    } else {
      errors_.push_back("unknown sequence " + name);
    }
  }

  void print(const std::string& g) {
    if (cursorVisible_) ++visiblePrints_;
    if (afterLastColumn_ && !autowrap_) {
      errors_.push_back("glyph '" + escaped(g) + "' right after a glyph in the last column");
    }
    if (pendingWrap_ && autowrap_) {
      col_ = 0;
      lineFeed();
    }
    pendingWrap_ = false;
    afterLastColumn_ = col_ == cols_ - 1;
    if (afterLastColumn_) ++lastColumnPrints_;
    grid_[row_][col_] = g;
    if (col_ < cols_ - 1) {
      ++col_;
    } else if (autowrap_) {
      pendingWrap_ = true;
    }
  }

  /// The whole display blanked. As in tmux (scroll-on-clear), VTE, conhost
  /// and Windows Terminal, the rows down to the last one that is not blank
  /// go to the scroll-back first.
  void eraseDisplay() {
    ++displayErases_;
    int last = rows_ - 1;
    while (last >= 0 && rowText(last).find_first_not_of(' ') == std::string::npos) --last;
    for (int r = 0; r <= last; ++r) scrollBack_.push_back(rowText(r));
    grid_.assign(static_cast<size_t>(rows_),
                 std::vector<std::string>(static_cast<size_t>(cols_), " "));
  }

  void lineFeed() {
    if (row_ == bottom_) {
      // Only a region that starts at the window's top feeds the scrollback, and the row must be
      // saved before it is erased.
      if (top_ == 0) scrollBack_.push_back(rowText(0));
      grid_.erase(grid_.begin() + top_);
      // The erase moved the rows below the region up by one; inserting at its bottom puts them
      // back. With region 0 to 23 of 25 rows, row 24 becomes 23 and then 24 again.
      grid_.insert(grid_.begin() + bottom_, std::vector<std::string>(cols_, " "));
    } else if (row_ < rows_ - 1) {
      ++row_;
    }
  }

  std::vector<std::vector<std::string>> grid_;
  int rows_ = 0;
  int cols_ = 0;
  int row_ = 0;
  int col_ = 0;
  int top_ = 0;
  int bottom_ = 0;
  bool pendingWrap_ = false;
  /// The last glyph went into the window's last column. With autowrap off,
  /// a terminal that wraps there all the same (Windows 10's console ignores
  /// DECAWM) would put the next glyph on the next row, and one that keeps
  /// the wrap pending takes a back space or line feed from a column of its
  /// own: only a cursor position or a carriage return is safe after it.
  bool afterLastColumn_ = false;
  bool autowrap_ = true;
  bool keypad_ = false;
  bool cursorKeys_ = false;
  bool cursorVisible_ = true;
  int shape_ = 0;
  int linuxShape_ = 0;
  int visiblePrints_ = 0;
  int lastColumnPrints_ = 0;
  int displayErases_ = 0;
  std::vector<std::string> scrollBack_;
  std::vector<std::string> errors_;
};

/// Where the model and the emulated terminal disagree, as the window shows
/// the model (viewOf: the renderer's own view); empty when they agree.
inline std::string differences(const VtEmulator& vt, const ScreenModel& model, WindowSize w,
                               TerminalCaps caps) {
  std::string out;
  const View view = viewOf(model, w);
  int cells = 0;
  for (int r = 0; r < w.rows && cells < 8; ++r) {
    for (int c = 0; c < w.cols && cells < 8; ++c) {
      const int modelRow = view.screenRow(r, w);
      const int modelCol = view.left + c;
      const std::string want = modelRow >= 0 && modelCol < kScreenCols
                                   ? glyph(model.cell(modelRow, modelCol), caps.utf8)
                                   : std::string(" ");
      if (vt.cell(r, c) == want) continue;
      out += "cell row " + std::to_string(r) + " col " + std::to_string(c) + " shows '" +
             escaped(vt.cell(r, c)) + "', model has '" + escaped(want) + "'\n";
      ++cells;
    }
  }
  if (model.cursorVisible()) {
    if (!vt.cursorVisible()) out += "cursor hidden\n";
    if (vt.row() != view.cursorRow || vt.col() != view.cursorCol) {
      out += "cursor at " + std::to_string(vt.row()) + "," + std::to_string(vt.col()) +
             ", model wants " + std::to_string(view.cursorRow) + "," +
             std::to_string(view.cursorCol) + "\n";
    }
    if (caps.linuxConsole) {
      if (vt.linuxShape() != (model.insertShape() ? 4 : 2)) out += "wrong console cursor shape\n";
      if (vt.shape() != 0) out += "cursor shape sequence sent to the console\n";
    } else if (vt.shape() != (model.insertShape() ? 2 : 4)) {
      out += "wrong cursor shape " + std::to_string(vt.shape()) + "\n";
    }
  } else if (vt.cursorVisible()) {
    out += "cursor visible\n";
  }
  if (vt.autowrap()) out += "autowrap on\n";
  if (caps.keyModes && (!vt.keypadMode() || !vt.cursorKeyMode())) {
    out += "keypad transmit mode off\n";
  }
  if (!caps.keyModes && (vt.keypadMode() || vt.cursorKeyMode())) out += "key modes set\n";
  const int bottom = w.rows >= kScreenRows ? kTextRows - 1 : w.rows - 1;
  if (vt.regionTop() != 0 || vt.regionBottom() != bottom) out += "wrong scroll region\n";
  for (const std::string& e : vt.errors()) out += e + "\n";
  return out;
}
