/// Fuzz target: runs a stream of keys through the line editor and checks,
/// after every key, the bounds of the line and the rules of insert mode.

#include <cstddef>
#include <cstdint>
#include <string>

#include "io/keys/key.h"
#include "io/line_editor.h"

namespace {

/// Input byte that introduces an explicit key: the next byte picks the code
/// and the one after it the byte. Every other input byte is keyForByte(b).
constexpr uint8_t kEscapeByte = 0xFF;
constexpr unsigned kKeyCodeCount = static_cast<unsigned>(KeyCode::kBeep) + 1;

void check(bool ok) {
  if (!ok) __builtin_trap();
}

/// The insert flag a key leaves, given the flag before it.
bool expectedInsert(KeyCode code, bool before) {
  if (endsInsert(code)) return false;
  return code == KeyCode::kInsert ? !before : before;
}

/// Keys that must leave the text as it is.
bool keepsText(KeyCode code) {
  switch (code) {
    case KeyCode::kEnter:
    case KeyCode::kBreak:
    case KeyCode::kFunctionLine:
    case KeyCode::kLeft:
    case KeyCode::kWordLeft:
    case KeyCode::kWordRight:
    case KeyCode::kHome:
    case KeyCode::kEnd:
    case KeyCode::kInsert:
    case KeyCode::kCtrlEnter:
    case KeyCode::kFunction:
    case KeyCode::kIgnored:
    case KeyCode::kBeep:
      return true;
    default:
      return false;
  }
}

void checkKey(LineEditor& e, Key key) {
  const std::string before = e.text;
  const size_t cursorBefore = e.cursor;
  const bool insertBefore = e.insert;
  const EditOutcome outcome = applyKey(e, key);

  check(e.text.size() <= kMaxLineLength);
  check(e.cursor <= e.text.size());
  check(e.insert == expectedInsert(key.code, insertBefore));
  if (outcome == EditOutcome::kBeep) check(e.text == before);
  if (keepsText(key.code)) check(e.text == before);

  switch (key.code) {
    case KeyCode::kChar:
      check(e.text.size() == before.size() || e.text.size() == before.size() + 1);
      if (outcome != EditOutcome::kBeep) {
        check(e.cursor == cursorBefore + 1);
        check(e.text[cursorBefore] == static_cast<char>(key.byte));
      }
      break;
    case KeyCode::kTab:
      check(e.text.size() >= before.size() && e.text.size() <= before.size() + 8);
      if (outcome != EditOutcome::kBeep) check(e.cursor % 8 == 0);
      break;
    case KeyCode::kRight:
      // Past the end it adds one blank; otherwise the text stays.
      check(e.text == before || e.text == before + ' ');
      break;
    case KeyCode::kEnter:
      check(outcome == EditOutcome::kDone);
      break;
    case KeyCode::kBreak:
      check(outcome == EditOutcome::kBreak);
      break;
    case KeyCode::kFunctionLine:
      check(outcome == EditOutcome::kFunctionLine);
      break;
    case KeyCode::kBeep:
      check(outcome == EditOutcome::kBeep);
      break;
    case KeyCode::kBackspace:
    case KeyCode::kDelete:
      check(e.text.size() == before.size() || e.text.size() + 1 == before.size());
      break;
    case KeyCode::kEraseLine:
      check(e.text.empty() && e.cursor == 0);
      break;
    case KeyCode::kEraseToEnd:
      check(e.text == before.substr(0, cursorBefore) && e.cursor == cursorBefore);
      break;
    case KeyCode::kHome:
      check(e.cursor == 0);
      break;
    case KeyCode::kEnd:
      check(e.cursor == e.text.size());
      break;
    default:
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  LineEditor editor;
  for (size_t i = 0; i < size;) {
    Key key;
    if (data[i] == kEscapeByte && i + 2 < size) {
      key.code = static_cast<KeyCode>(data[i + 1] % kKeyCodeCount);
      key.byte = data[i + 2];
      i += 3;
    } else {
      key = keyForByte(data[i]);
      i += 1;
    }
    checkKey(editor, key);
  }
  return 0;
}
