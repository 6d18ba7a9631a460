#pragma once

#include <cstdint>
#include <optional>

#include "io/keys/key.h"

/// A key event of the Windows console (its KEY_EVENT_RECORD), in plain types
/// so that the table of keys builds and is tested on every platform. The
/// repeat count is the reader's: it takes the key that many times.
struct ConsoleKeyEvent {
  bool down = true;           ///< pressed, not released
  uint16_t virtualKey = 0;    ///< the virtual key code
  uint32_t controlState = 0;  ///< the modifier and lock bits below
  char16_t character = 0;     ///< the UTF-16 unit the key types, 0 for none
};

/// Virtual key codes, with the values of the Windows headers.
inline constexpr uint16_t kVkCancel = 0x03;  ///< Ctrl+Break
inline constexpr uint16_t kVkBack = 0x08;
inline constexpr uint16_t kVkTab = 0x09;
inline constexpr uint16_t kVkClear = 0x0C;  ///< keypad 5 with Num Lock off
inline constexpr uint16_t kVkReturn = 0x0D;
inline constexpr uint16_t kVkShift = 0x10;
inline constexpr uint16_t kVkControl = 0x11;
inline constexpr uint16_t kVkMenu = 0x12;  ///< Alt
inline constexpr uint16_t kVkPause = 0x13;
inline constexpr uint16_t kVkCapital = 0x14;  ///< Caps Lock
inline constexpr uint16_t kVkEscape = 0x1B;
inline constexpr uint16_t kVkPrior = 0x21;  ///< Page Up
inline constexpr uint16_t kVkNext = 0x22;   ///< Page Down
inline constexpr uint16_t kVkEnd = 0x23;
inline constexpr uint16_t kVkHome = 0x24;
inline constexpr uint16_t kVkLeft = 0x25;
inline constexpr uint16_t kVkUp = 0x26;
inline constexpr uint16_t kVkRight = 0x27;
inline constexpr uint16_t kVkDown = 0x28;
inline constexpr uint16_t kVkInsert = 0x2D;
inline constexpr uint16_t kVkDelete = 0x2E;
inline constexpr uint16_t kVkLWin = 0x5B;
inline constexpr uint16_t kVkRWin = 0x5C;
inline constexpr uint16_t kVkApps = 0x5D;
inline constexpr uint16_t kVkNumpad0 = 0x60;
inline constexpr uint16_t kVkNumpad9 = 0x69;
inline constexpr uint16_t kVkMultiply = 0x6A;
inline constexpr uint16_t kVkAdd = 0x6B;
inline constexpr uint16_t kVkSubtract = 0x6D;
inline constexpr uint16_t kVkDecimal = 0x6E;
inline constexpr uint16_t kVkDivide = 0x6F;
inline constexpr uint16_t kVkF1 = 0x70;
inline constexpr uint16_t kVkF12 = 0x7B;
inline constexpr uint16_t kVkF13 = 0x7C;
inline constexpr uint16_t kVkF24 = 0x87;
inline constexpr uint16_t kVkNumLock = 0x90;
inline constexpr uint16_t kVkScroll = 0x91;
inline constexpr uint16_t kVkLShift = 0xA0;
inline constexpr uint16_t kVkRMenu = 0xA5;
inline constexpr uint16_t kVkOem1 = 0xBA;        ///< ';' on a US keyboard; a dead key on many
inline constexpr uint16_t kVkOem4 = 0xDB;        ///< '['
inline constexpr uint16_t kVkProcessKey = 0xE5;  ///< a key the input method takes
inline constexpr uint16_t kVkPacket = 0xE7;      ///< a character sent without a key

/// The bits of the control key state.
inline constexpr uint32_t kRightAltPressed = 0x0001;
inline constexpr uint32_t kLeftAltPressed = 0x0002;
inline constexpr uint32_t kRightCtrlPressed = 0x0004;
inline constexpr uint32_t kLeftCtrlPressed = 0x0008;
inline constexpr uint32_t kShiftPressed = 0x0010;
inline constexpr uint32_t kNumLockOn = 0x0020;
inline constexpr uint32_t kScrollLockOn = 0x0040;
inline constexpr uint32_t kCapsLockOn = 0x0080;
inline constexpr uint32_t kEnhancedKey = 0x0100;  ///< a grey key, not one of the keypad

/// The editor's key for a console key event, as the PC keyboard has it, or
/// none for an event that is no key: a release, a modifier or lock key alone,
/// Ctrl+Break (which the console's control handler takes), a dead key or a
/// key of the input method still making its character, the keypad digits of
/// an Alt+number entry. The character that entry makes comes with the release
/// of Alt and is a key.
///
/// A typed character becomes its code page 437 byte as on a UTF-8 terminal: a
/// character the code page lacks, or the picture of a control byte, beeps. A
/// character beyond U+FFFF comes as two events and beeps once.
std::optional<Key> keyForConsoleEvent(const ConsoleKeyEvent& event);
