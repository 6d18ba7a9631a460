/*
 * Maps a single input byte to a key and a key code to its name, each by a table lookup. No state
 * is kept between calls, so a byte's key never depends on the bytes before it.
 */
#include "io/key.h"

#include <array>

namespace {

/// What each control byte 0 to 31 does; every other byte is stored.
constexpr std::array<KeyCode, 32> kControlKeys = {
    KeyCode::kBeep,          // 0
    KeyCode::kChar,          // 1
    KeyCode::kWordLeft,      // 2
    KeyCode::kBreak,         // 3
    KeyCode::kChar,          // 4
    KeyCode::kEraseToEnd,    // 5
    KeyCode::kWordRight,     // 6
    KeyCode::kBeep,          // 7
    KeyCode::kBackspace,     // 8
    KeyCode::kTab,           // 9
    KeyCode::kIgnored,       // 10
    KeyCode::kHome,          // 11
    KeyCode::kBeep,          // 12
    KeyCode::kEnter,         // 13
    KeyCode::kEnd,           // 14
    KeyCode::kChar,          // 15
    KeyCode::kChar,          // 16
    KeyCode::kChar,          // 17
    KeyCode::kInsert,        // 18
    KeyCode::kChar,          // 19
    KeyCode::kFunctionLine,  // 20
    KeyCode::kEraseLine,     // 21
    KeyCode::kChar,          // 22
    KeyCode::kChar,          // 23
    KeyCode::kChar,          // 24
    KeyCode::kChar,          // 25
    KeyCode::kChar,          // 26
    KeyCode::kEraseLine,     // 27
    KeyCode::kRight,         // 28
    KeyCode::kLeft,          // 29
    KeyCode::kBeep,          // 30
    KeyCode::kBeep,          // 31
};

}  // namespace

// The size test keeps bytes from 32 up out of the table. Only a kChar key carries its byte: 1
// gives kChar with 1, 8 gives kBackspace with 0, and 127 gives kChar with 127.
Key keyForByte(uint8_t byte) {
  KeyCode code = byte < kControlKeys.size() ? kControlKeys[byte] : KeyCode::kChar;
  return Key{code, code == KeyCode::kChar ? byte : uint8_t{0}};
}

// The code's numeric value is the index, so the names must stand in the order of KeyCode's values;
// a code added there needs its name at the same position here.
const char* keyName(KeyCode code) {
  static constexpr const char* kNames[] = {
      "Char",  "Enter",        "Left",      "Right",      "WordLeft",  "WordRight", "Home",
      "End",   "Backspace",    "Delete",    "EraseToEnd", "EraseLine", "Tab",       "Insert",
      "Break", "FunctionLine", "CtrlEnter", "Function",   "Ignored",   "Beep"};
  return kNames[static_cast<int>(code)];
}
