#include "io/keys/console_keys.h"

#include "io/keys/pc_keys.h"
#include "io/keys/utf16.h"
#include "io/screen/code_page.h"

namespace {

using enum KeyCode;

constexpr Key kBeepKey{kBeep, 0};

/// Ctrl+Backspace stores code 127 like a printable character.
constexpr uint8_t kDeleteByte = 127;

/// Keys that are no key of their own: modifiers and locks, the system's
/// Windows keys, Pause, and Ctrl+Break, which arrives as a control event.
constexpr uint16_t kNoKeys[] = {
    kVkShift,   kVkControl, kVkMenu, kVkPause, kVkCapital,
    kVkNumLock, kVkScroll,  kVkLWin, kVkRWin,  kVkCancel,
};

bool isNoKey(uint16_t code) {
  if (code >= kVkLShift && code <= kVkRMenu) return true;  // left and right Shift, Ctrl, Alt
  for (uint16_t c : kNoKeys) {
    if (c == code) return true;
  }
  return false;
}

/// The keys of the keypad's digits with Num Lock on or off: with Alt held
/// they spell the number of a character.
bool isKeypadDigit(const ConsoleKeyEvent& e) {
  if (e.virtualKey >= kVkNumpad0 && e.virtualKey <= kVkNumpad9) return true;
  if (e.controlState & kEnhancedKey) return false;  // the grey keys beside the keypad
  switch (e.virtualKey) {
    case kVkInsert:
    case kVkEnd:
    case kVkDown:
    case kVkNext:
    case kVkLeft:
    case kVkClear:
    case kVkRight:
    case kVkHome:
    case kVkUp:
    case kVkPrior:
      return true;
    default:
      return false;
  }
}

/// The key of a typed UTF-16 unit: ASCII as its own byte (a control code as
/// the key it stands for), any other character as its code page 437 byte.
/// The first half of a pair is no key yet; the second half beeps, since no
/// character beyond U+FFFF is in the code page.
std::optional<Key> typed(char16_t c) {
  if (isHighSurrogate(c)) return std::nullopt;
  if (isLowSurrogate(c)) return kBeepKey;
  if (c < 0x80) return keyForByte(static_cast<uint8_t>(c));
  std::optional<uint8_t> byte = typedByteOf(c);
  if (!byte) return kBeepKey;
  return Key{kChar, *byte};
}

}  // namespace

std::optional<Key> keyForConsoleEvent(const ConsoleKeyEvent& e) {
  if (!e.down) {
    // The release of Alt after an Alt+number entry carries its character.
    if (e.virtualKey == kVkMenu && e.character != 0) return typed(e.character);
    return std::nullopt;
  }
  if (isNoKey(e.virtualKey)) return std::nullopt;
  const bool alt = (e.controlState & (kLeftAltPressed | kRightAltPressed)) != 0;
  const bool ctrl = (e.controlState & (kLeftCtrlPressed | kRightCtrlPressed)) != 0;
  const bool shift = (e.controlState & kShiftPressed) != 0;
  if (alt && isKeypadDigit(e)) return std::nullopt;
  // AltGr is Ctrl and Alt together: what it types is a character like any.
  if (alt && ctrl && e.character >= 0x20 && e.character != kDeleteByte) return typed(e.character);
  if (const std::optional<PcKey> key = pcKeyOfVirtualKey(e.virtualKey)) {
    return pcKeyEffect(*key, static_cast<Modifiers>((alt ? kAltHeld : 0) | (ctrl ? kCtrlHeld : 0) |
                                                    (shift ? kShiftHeld : 0)));
  }
  if (alt) return kAltCharacter;
  // Ctrl and a letter is its control code whatever the keyboard's layout.
  if (ctrl && e.virtualKey >= 'A' && e.virtualKey <= 'Z') {
    return keyForByte(static_cast<uint8_t>(e.virtualKey - 'A' + 1));
  }
  if (e.character == 0) {
    // Ctrl with a key that has no control code (Ctrl+2 is code 0) beeps; a
    // key without a character and without Ctrl is a dead key or one of the
    // input method, whose character comes with a later event.
    if (ctrl) return kBeepKey;
    return std::nullopt;
  }
  return typed(e.character);
}
