/*
 * Applies one logical key at a time to the line held in the caller's LineEditor and returns what
 * the caller must do besides. applyKey first drops insert mode for the keys endsInsert names, then
 * switches on the code. Keys that store bytes go through put, the one place where the text grows
 * and the limit is checked. The erases and replacements rely on the cursor staying within 0 to
 * text.size(), which every branch keeps.
 */
#include "io/line_editor.h"

#include <algorithm>

#include "model/record.h"

static_assert(kMaxLineLength <= kMaxAnswerLength, "every line read fits the answer it becomes");

namespace {

// Only ASCII letters and digits count, so an underscore or a byte from 0x80 up separates words.
bool isWordByte(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

bool isWordAt(const std::string& text, size_t i) {
  return isWordByte(static_cast<unsigned char>(text[i]));
}

/// Writes `count` copies of byte at the cursor, over the text in overwrite
/// mode or pushed in before it in insert mode. Refused whole when the line
/// would pass its limit.
EditOutcome put(LineEditor& e, size_t count, char byte) {
  // Overwriting lengthens the line only past its end: 8 bytes at cursor 240 of a 255-byte line
  // need max(255, 248), which fits.
  size_t length = e.insert ? e.text.size() + count : std::max(e.text.size(), e.cursor + count);
  if (length > kMaxLineLength) return EditOutcome::kBeep;
  if (e.insert) {
    e.text.insert(e.cursor, count, byte);
  } else {
    // Near the end fewer bytes are replaced than written: at cursor 8 of 10, 8 blanks replace the
    // last 2 and leave 16. At the end nothing is replaced and the bytes are appended.
    e.text.replace(e.cursor, std::min(count, e.text.size() - e.cursor), count, byte);
  }
  e.cursor += count;
  return EditOutcome::kNone;
}

// Skips separators, then the word before them: in "one, two" position 8 gives 5, and 5 gives 0.
size_t wordLeft(const std::string& text, size_t p) {
  while (p > 0 && !isWordAt(text, p - 1)) --p;
  while (p > 0 && isWordAt(text, p - 1)) --p;
  return p;
}

// Leaves the current word, then skips separators to the next word's start or the end of the text.
size_t wordRight(const std::string& text, size_t p) {
  while (p < text.size() && isWordAt(text, p)) ++p;
  while (p < text.size() && !isWordAt(text, p)) ++p;
  return p;
}

}  // namespace

bool endsInsert(KeyCode code) {
  switch (code) {
    case KeyCode::kLeft:
    case KeyCode::kRight:
    case KeyCode::kWordLeft:
    case KeyCode::kWordRight:
    case KeyCode::kHome:
    case KeyCode::kEnd:
    case KeyCode::kEraseToEnd:
    case KeyCode::kEraseLine:
    case KeyCode::kEnter:
    case KeyCode::kCtrlEnter:
    case KeyCode::kBreak:
      return true;
    default:
      return false;
  }
}

EditOutcome applyKey(LineEditor& e, Key key) {
  if (endsInsert(key.code)) e.insert = false;
  std::string& text = e.text;
  switch (key.code) {
    case KeyCode::kChar:
      return put(e, 1, static_cast<char>(key.byte));
    case KeyCode::kTab:
      // Fills to the next multiple of 8, so 1 to 8 blanks: 5 at cursor 3, 8 at cursor 8.
      return put(e, 8 - e.cursor % 8, ' ');
    case KeyCode::kEnter:
      return EditOutcome::kDone;
    case KeyCode::kBreak:
      return EditOutcome::kBreak;
    case KeyCode::kFunctionLine:
      return EditOutcome::kFunctionLine;
    case KeyCode::kLeft:
      if (e.cursor > 0) --e.cursor;
      return EditOutcome::kNone;
    case KeyCode::kRight:
      if (e.cursor < text.size()) {
        ++e.cursor;
        return EditOutcome::kNone;
      }
      // At the end of the text the move stores a blank, so on a full line it beeps.
      return put(e, 1, ' ');
    case KeyCode::kWordLeft:
      e.cursor = wordLeft(text, e.cursor);
      return EditOutcome::kNone;
    case KeyCode::kWordRight:
      e.cursor = wordRight(text, e.cursor);
      return EditOutcome::kNone;
    case KeyCode::kHome:
      e.cursor = 0;
      return EditOutcome::kNone;
    case KeyCode::kEnd:
      e.cursor = text.size();
      return EditOutcome::kNone;
    case KeyCode::kBackspace:
      if (e.cursor > 0) {
        text.erase(--e.cursor, 1);
      } else if (!text.empty()) {
        text.erase(0, 1);
      }
      return EditOutcome::kNone;
    case KeyCode::kDelete:
      if (e.cursor < text.size()) text.erase(e.cursor, 1);
      return EditOutcome::kNone;
    case KeyCode::kEraseToEnd:
      text.erase(e.cursor);
      return EditOutcome::kNone;
    case KeyCode::kEraseLine:
      text.clear();
      e.cursor = 0;
      return EditOutcome::kNone;
    case KeyCode::kInsert:
      e.insert = !e.insert;
      return EditOutcome::kNone;
    case KeyCode::kCtrlEnter:
    case KeyCode::kFunction:
    case KeyCode::kIgnored:
      return EditOutcome::kNone;
    case KeyCode::kBeep:
      return EditOutcome::kBeep;
  }
  return EditOutcome::kBeep;
}
