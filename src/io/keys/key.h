#pragma once

#include <cstdint>

/// The keys of the line editor, as the PC keyboard names them. Terminal byte
/// sequences (key_decoder) and single input bytes (keyForByte) both become
/// one of these before the editor sees them.
enum class KeyCode : uint8_t {
  kChar,   ///< a byte stored in the line (printable, 127, 128-255, some control codes)
  kEnter,  ///< ends the line
  kLeft,
  kRight,
  kWordLeft,   ///< Ctrl+Left
  kWordRight,  ///< Ctrl+Right
  kHome,
  kEnd,
  kBackspace,
  kDelete,
  kEraseToEnd,  ///< Ctrl+End
  kEraseLine,   ///< Esc
  kTab,
  kInsert,        ///< toggles insert and overwrite
  kBreak,         ///< Ctrl+C
  kFunctionLine,  ///< Ctrl+T: shows or hides the function-key line
  kCtrlEnter,     ///< ignored, but switches insert mode off
  kFunction,      ///< F1 to F12: no effect at all
  kIgnored,       ///< a byte with no effect and no beep (line feed)
  kBeep,          ///< a key without an effect here: beeps (the last key: keyName counts on it)
};

struct Key {
  KeyCode code = KeyCode::kBeep;
  uint8_t byte = 0;  ///< the byte to store, for kChar

  friend bool operator==(const Key&, const Key&) = default;
};

/// The key that a single byte stands for, in redirected input and for the
/// control bytes a terminal sends for itself (byte 27 here is Esc).
Key keyForByte(uint8_t byte);

/// A readable name for a key, for test failure messages.
const char* keyName(KeyCode code);
