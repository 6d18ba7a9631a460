#include "io/keys/key.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstring>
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
  KeyCode code = byte < kControlKeys.size() ? kControlKeys[byte] : KeyCode::kChar;
  return Key{code, code == KeyCode::kChar ? byte : uint8_t{0}};
}

size_t storedPrefix(std::string_view bytes) {
  static_assert(kControlKeys.size() == 32, "every byte from 32 up is stored");
  size_t n = 0;
  // Eight bytes at a time: the first byte below 32 sets the top bit of its
  // lane in (w - 0x20 in each lane) & ~w, and no byte before it does (a
  // borrow reaches only the lanes above). Read as little-endian, the lowest
  // set bit is that byte's; it stops the run unless it is stored too.
  constexpr uint64_t kLow = 0x2020202020202020u;
  constexpr uint64_t kHigh = 0x8080808080808080u;
  // Sixteen at a time while none of them is below 32.
  for (; n + 16 <= bytes.size(); n += 16) {
    uint64_t a;
    uint64_t b;
    std::memcpy(&a, bytes.data() + n, 8);
    std::memcpy(&b, bytes.data() + n + 8, 8);
    if ((((a - kLow) & ~a) | ((b - kLow) & ~b)) & kHigh) break;
  }
  while (n + 8 <= bytes.size()) {
    uint64_t w;
    std::memcpy(&w, bytes.data() + n, 8);
    if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
    const uint64_t below = (w - kLow) & ~w & kHigh;
    if (below == 0) {
      n += 8;
      continue;
    }
    n += static_cast<size_t>(std::countr_zero(below)) / 8;
    if (kControlKeys[static_cast<uint8_t>(bytes[n])] != KeyCode::kChar) return n;
    ++n;
  }
  for (; n < bytes.size(); ++n) {
    const auto b = static_cast<uint8_t>(bytes[n]);
    if (b < kControlKeys.size() && kControlKeys[b] != KeyCode::kChar) break;
  }
  return n;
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
static_assert(std::size(kKeyNames) == static_cast<size_t>(KeyCode::kBeep) + 1);

}  // namespace

const char* keyName(KeyCode code) { return kKeyNames[static_cast<size_t>(code)].name; }
