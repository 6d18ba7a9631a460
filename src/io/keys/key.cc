/*
 * Turns single bytes into editor keys and gives keys printable names, both by direct table lookup
 * with no state kept between calls. A byte below 32 takes its key from a table indexed by the
 * byte, and any higher byte is stored as a character. Names come from a second table indexed by
 * the key's enumeration value, so its row order must match the enumeration, which compile-time
 * checks enforce.
 */
#include "io/keys/key.h"

#include <array>
#include <cstddef>
#include <iterator>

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

Key keyForByte(uint8_t byte) {
  // The size test keeps the index in range: byte 13 gives kEnter, while 32 and up, 127 included,
  // skip the table and give kChar.
  KeyCode code = byte < kControlKeys.size() ? kControlKeys[byte] : KeyCode::kChar;
  // Only kChar carries its byte, so byte 4 gives {kChar, 4} but byte 13 gives {kEnter, 0}, which
  // compares equal to any other plain kEnter. The typed zero keeps the conditional a uint8_t; a
  // plain 0 would make it an int, which the braces reject as narrowing.
  return Key{code, code == KeyCode::kChar ? byte : uint8_t{0}};
}

namespace {

struct KeyNameRow {
  KeyCode code;
  const char* name;
};

/// A name for every key, in the order of the enumeration.
constexpr KeyNameRow kKeyNames[] = {
    {KeyCode::kChar, "Char"},
    {KeyCode::kEnter, "Enter"},
    {KeyCode::kLeft, "Left"},
    {KeyCode::kRight, "Right"},
    {KeyCode::kWordLeft, "WordLeft"},
    {KeyCode::kWordRight, "WordRight"},
    {KeyCode::kHome, "Home"},
    {KeyCode::kEnd, "End"},
    {KeyCode::kBackspace, "Backspace"},
    {KeyCode::kDelete, "Delete"},
    {KeyCode::kEraseToEnd, "EraseToEnd"},
    {KeyCode::kEraseLine, "EraseLine"},
    {KeyCode::kTab, "Tab"},
    {KeyCode::kInsert, "Insert"},
    {KeyCode::kBreak, "Break"},
    {KeyCode::kFunctionLine, "FunctionLine"},
    {KeyCode::kCtrlEnter, "CtrlEnter"},
    {KeyCode::kFunction, "Function"},
    {KeyCode::kIgnored, "Ignored"},
    {KeyCode::kBeep, "Beep"},
};

// Each row stands at its key's place, and kBeep, the last key, ends the table.
static_assert([] {
  for (size_t i = 0; i < std::size(kKeyNames); ++i) {
    if (static_cast<size_t>(kKeyNames[i].code) != i) return false;
  }
  return true;
}());
// The loop above checks only rows that exist, so a missing last row would pass it; kBeep is 19, so
// 20 rows are required. A new key must go before kBeep to be covered.
static_assert(std::size(kKeyNames) == static_cast<size_t>(KeyCode::kBeep) + 1);

}  // namespace

// The index is not checked at run time, so code must be a declared enumerator. The result is a
// string literal, which the caller must not free.
const char* keyName(KeyCode code) { return kKeyNames[static_cast<size_t>(code)].name; }
