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
  // Sixteen bytes at a time in one vector: a lane of the compare is all ones
  // where its byte is below 32. The first such byte stops the run unless it
  // is a stored control byte, and the scan goes on after it.
  typedef unsigned char Bytes16 __attribute__((vector_size(16)));
  const Bytes16 kSpace = {32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32};
  size_t n = 0;
  while (n + 16 <= bytes.size()) {
    Bytes16 v;
    std::memcpy(&v, bytes.data() + n, 16);
#if defined(__SSE2__)
    // The top bit of each lane gathered in one word, the first byte's lowest.
    typedef char Chars16 __attribute__((vector_size(16)));
    const auto lanes =
        static_cast<unsigned>(__builtin_ia32_pmovmskb128(reinterpret_cast<Chars16>(v < kSpace)));
    if (lanes == 0) {
      n += 16;
      continue;
    }
    n += static_cast<size_t>(std::countr_zero(lanes));
#else
    // The two halves read as little-endian words: the lowest set bit is the
    // first byte's.
    typedef uint64_t Words2 __attribute__((vector_size(16)));
    const Words2 below = reinterpret_cast<Words2>(v < kSpace);
    uint64_t low = below[0];
    uint64_t high = below[1];
    if constexpr (std::endian::native == std::endian::big) {
      low = __builtin_bswap64(low);
      high = __builtin_bswap64(high);
    }
    if ((low | high) == 0) {
      n += 16;
      continue;
    }
    n += low != 0 ? static_cast<size_t>(std::countr_zero(low)) / 8
                  : 8 + static_cast<size_t>(std::countr_zero(high)) / 8;
#endif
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
