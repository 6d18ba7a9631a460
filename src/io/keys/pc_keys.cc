#include "io/keys/pc_keys.h"

#include <cstddef>
#include <iterator>

#include "io/keys/console_keys.h"

namespace {

using enum KeyCode;

constexpr Key k(KeyCode code) { return Key{code, 0}; }
constexpr Key kBeepKey = k(kBeep);

/// Ctrl+Backspace stores code 127 like a printable character.
constexpr Key kCtrlBackspace{kChar, 127};

/// A PC key: its virtual key code (the first of a range, for the function
/// keys), and what it does alone, with Shift, with Ctrl and with Alt. Alt
/// with any of these keys, and Shift+Tab, Ctrl+Tab, Ctrl+Home, Ctrl+Ins and
/// Ctrl+Del, are extended codes of their own on the PC, without an effect
/// here: they beep. The function keys do nothing with any modifier.
struct PcKeyRow {
  PcKey key;
  uint16_t virtualKey;
  uint16_t lastVirtualKey;
  Key plain;
  Key withShift;
  Key withCtrl;
  Key withAlt;
};

constexpr PcKeyRow kPcKeys[] = {
    {PcKey::kBackspace, kVkBack, kVkBack, k(kBackspace), k(kBackspace), kCtrlBackspace, kBeepKey},
    {PcKey::kTab, kVkTab, kVkTab, k(kTab), kBeepKey, kBeepKey, kBeepKey},
    {PcKey::kEnter, kVkReturn, kVkReturn, k(kEnter), k(kEnter), k(kCtrlEnter), kBeepKey},
    {PcKey::kEscape, kVkEscape, kVkEscape, k(kEraseLine), k(kEraseLine), k(kEraseLine), kBeepKey},
    {PcKey::kLeft, kVkLeft, kVkLeft, k(kLeft), k(kLeft), k(kWordLeft), kBeepKey},
    {PcKey::kRight, kVkRight, kVkRight, k(kRight), k(kRight), k(kWordRight), kBeepKey},
    {PcKey::kUp, kVkUp, kVkUp, kBeepKey, kBeepKey, kBeepKey, kBeepKey},
    {PcKey::kDown, kVkDown, kVkDown, kBeepKey, kBeepKey, kBeepKey, kBeepKey},
    {PcKey::kHome, kVkHome, kVkHome, k(kHome), k(kHome), kBeepKey, kBeepKey},
    {PcKey::kEnd, kVkEnd, kVkEnd, k(kEnd), k(kEnd), k(kEraseToEnd), kBeepKey},
    {PcKey::kPageUp, kVkPrior, kVkPrior, kBeepKey, kBeepKey, kBeepKey, kBeepKey},
    {PcKey::kPageDown, kVkNext, kVkNext, kBeepKey, kBeepKey, kBeepKey, kBeepKey},
    {PcKey::kInsert, kVkInsert, kVkInsert, k(kInsert), k(kInsert), kBeepKey, kBeepKey},
    {PcKey::kDelete, kVkDelete, kVkDelete, k(kDelete), k(kDelete), kBeepKey, kBeepKey},
    {PcKey::kKeypad5, kVkClear, kVkClear, kBeepKey, kBeepKey, kBeepKey, kBeepKey},
    {PcKey::kMenu, kVkApps, kVkApps, kBeepKey, kBeepKey, kBeepKey, kBeepKey},
    {PcKey::kFunctionKey, kVkF1, kVkF12, k(kFunction), k(kFunction), k(kFunction), k(kFunction)},
    {PcKey::kHighFunctionKey, kVkF13, kVkF24, kBeepKey, kBeepKey, kBeepKey, kBeepKey},
};

// Each row stands at its key's place.
static_assert([] {
  for (size_t i = 0; i < std::size(kPcKeys); ++i) {
    if (static_cast<size_t>(kPcKeys[i].key) != i) return false;
  }
  return true;
}());

}  // namespace

Key pcKeyEffect(PcKey key, Modifiers modifiers) {
  const PcKeyRow& row = kPcKeys[static_cast<size_t>(key)];
  if (modifiers & kAltHeld) return row.withAlt;
  if (modifiers & kCtrlHeld) return row.withCtrl;
  if (modifiers & kShiftHeld) return row.withShift;
  return row.plain;
}

std::optional<PcKey> pcKeyOfVirtualKey(uint16_t virtualKey) {
  for (const PcKeyRow& row : kPcKeys) {
    if (virtualKey >= row.virtualKey && virtualKey <= row.lastVirtualKey) return row.key;
  }
  return std::nullopt;
}
