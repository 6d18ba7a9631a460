#pragma once

#include <cstdint>
#include <optional>

#include "io/keys/key.h"

/// The keys of the PC keyboard that type no character, each named once. The
/// terminal's sequences (terminal_keys) and the Windows console's virtual
/// keys (console_keys) both name one of these and the modifiers held; what
/// the key then does is this table's alone.
enum class PcKey : uint8_t {
  kBackspace,
  kTab,
  kEnter,
  kEscape,
  kLeft,
  kRight,
  kUp,
  kDown,
  kHome,
  kEnd,
  kPageUp,
  kPageDown,
  kInsert,
  kDelete,
  kKeypad5,          ///< the keypad's 5 with Num Lock off
  kMenu,             ///< the context menu key
  kFunctionKey,      ///< F1 to F12
  kHighFunctionKey,  ///< F13 to F24, which the PC keyboard does not have
};

/// The modifiers held with a key, as bits.
using Modifiers = uint8_t;
inline constexpr Modifiers kNoModifiers = 0;
inline constexpr Modifiers kShiftHeld = 1;
inline constexpr Modifiers kCtrlHeld = 2;
inline constexpr Modifiers kAltHeld = 4;

/// What the PC key does with those modifiers. Alt wins over Ctrl, and Ctrl
/// over Shift, as the PC's keyboard routine reports them.
Key pcKeyEffect(PcKey key, Modifiers modifiers);

/// The PC key of a Windows virtual key code, if it is one of the table's.
std::optional<PcKey> pcKeyOfVirtualKey(uint16_t virtualKey);

/// What a typed character does with Alt held: on the PC, Alt and a
/// character key is an extended code without an effect here.
inline constexpr Key kAltCharacter{KeyCode::kBeep, 0};
