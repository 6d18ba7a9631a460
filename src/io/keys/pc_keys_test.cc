// Every PC key with every modifier, as a terminal sends it and as the
// Windows console reports it: both must give the same key, the PC's.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "io/keys/console_keys.h"
#include "io/keys/key_decoder.h"
#include "support/escaped.h"

namespace {

using enum KeyCode;

/// A PC key as both sides name it: its virtual key code, whether it is a
/// grey key (kEnhancedKey), the character the console reports with it
/// (without and with Ctrl), and its terminal spelling with xterm's
/// modifier parameter m: "CSI 1;m X" for a letter final X, "CSI n;m ~" for
/// a numbered key, "CSI k;m u" (kitty) for a key that is a control byte.
struct PcKeySpelling {
  const char* name;
  uint16_t virtualKey;
  bool grey;
  char16_t character;
  char16_t ctrlCharacter;
  char final;              ///< 'X' letter final, '~' numbered, 'u' character code
  int number;              ///< the letter itself for letter finals
  std::string plainBytes;  ///< what a terminal sends with no modifier
};

const PcKeySpelling kPcKeys[] = {
    {"Left", kVkLeft, true, 0, 0, 'X', 'D', "\033[D"},
    {"Right", kVkRight, true, 0, 0, 'X', 'C', "\033[C"},
    {"Up", kVkUp, true, 0, 0, 'X', 'A', "\033[A"},
    {"Down", kVkDown, true, 0, 0, 'X', 'B', "\033[B"},
    {"Home", kVkHome, true, 0, 0, 'X', 'H', "\033[H"},
    {"End", kVkEnd, true, 0, 0, 'X', 'F', "\033[F"},
    {"Keypad 5", kVkClear, false, 0, 0, 'X', 'E', "\033[E"},
    {"Ins", kVkInsert, true, 0, 0, '~', 2, "\033[2~"},
    {"Del", kVkDelete, true, 0, 0, '~', 3, "\033[3~"},
    {"Page Up", kVkPrior, true, 0, 0, '~', 5, "\033[5~"},
    {"Page Down", kVkNext, true, 0, 0, '~', 6, "\033[6~"},
    {"F1", kVkF1, false, 0, 0, 'X', 'P', "\033OP"},
    {"F5", kVkF1 + 4, false, 0, 0, '~', 15, "\033[15~"},
    {"F12", kVkF12, false, 0, 0, '~', 24, "\033[24~"},
    {"Backspace", kVkBack, false, 8, 127, 'u', 127, "\x7f"},
    {"Tab", kVkTab, false, 9, 0, 'u', 9, "\t"},
    {"Enter", kVkReturn, false, 13, 10, 'u', 13, "\r"},
};

struct Held {
  const char* name;
  bool shift, ctrl, alt;
};

const Held kModifiers[] = {
    {"", false, false, false},          {"Shift+", true, false, false},
    {"Ctrl+", false, true, false},      {"Alt+", false, false, true},
    {"Ctrl+Shift+", true, true, false}, {"Alt+Shift+", true, false, true},
    {"Ctrl+Alt+", false, true, true},   {"Ctrl+Alt+Shift+", true, true, true},
};

std::string name(const Key& key) {
  std::string out = keyName(key.code);
  if (key.code == kChar) {
    out += '(';
    out += std::to_string(key.byte);
    out += ')';
  }
  return out;
}

/// The keys the decoder makes of bytes that come in one read.
std::vector<std::string> terminalKeys(const std::string& bytes) {
  KeyDecoder d{DecoderMode{}};
  d.feed(std::string_view(bytes));
  std::vector<std::string> out;
  while (std::optional<Key> key = d.next()) out.push_back(name(*key));
  d.timeout();
  while (std::optional<Key> key = d.next()) out.push_back(name(*key));
  return out;
}

std::string withModifier(const PcKeySpelling& k, int m) {
  if (m == 1) return k.plainBytes;
  const std::string param = std::to_string(m);
  if (k.final == 'X') return "\033[1;" + param + static_cast<char>(k.number);
  return "\033[" + std::to_string(k.number) + ";" + param + k.final;
}

TEST(PcKeys, EveryKeyWithEveryModifierIsTheSameOnATerminalAndTheConsole) {
  for (const PcKeySpelling& k : kPcKeys) {
    for (const Held& held : kModifiers) {
      SCOPED_TRACE(std::string(held.name) + k.name);
      uint32_t state = k.grey ? kEnhancedKey : 0;
      if (held.shift) state |= kShiftPressed;
      if (held.ctrl) state |= kLeftCtrlPressed;
      if (held.alt) state |= kLeftAltPressed;
      // Alt and a key of the keypad spell a character's number on the PC.
      if (held.alt && k.virtualKey == kVkClear) continue;
      const std::optional<Key> console = keyForConsoleEvent(
          ConsoleKeyEvent{true, k.virtualKey, state, held.ctrl ? k.ctrlCharacter : k.character});
      ASSERT_TRUE(console.has_value());
      const int m = 1 + (held.shift ? 1 : 0) + (held.alt ? 2 : 0) + (held.ctrl ? 4 : 0);
      const std::string bytes = withModifier(k, m);
      EXPECT_EQ(terminalKeys(bytes), std::vector<std::string>{name(*console)})
          << "the terminal's " << escaped(bytes);
      if (held.alt && !held.shift && !held.ctrl) {
        // Alt sent as Esc before the key's own bytes, in one read.
        EXPECT_EQ(terminalKeys("\033" + k.plainBytes), std::vector<std::string>{name(*console)})
            << "Esc before " << escaped(k.plainBytes);
      }
    }
  }
}

TEST(PcKeys, CtrlAndAltGiveTheseKeysCodesWithoutAnEffect) {
  // The PC's extended codes for them: one beep, nothing changed.
  const std::vector<std::string> beep = {"Beep"};
  for (const char* bytes : {"\033[3;5~", "\033[3;3~", "\033[2;5~", "\033[1;3H", "\033[2;3~",
                            "\033[1;3D", "\033[1;3F", "\033[1;5H"}) {
    SCOPED_TRACE(escaped(bytes));
    EXPECT_EQ(terminalKeys(bytes), beep);
  }
}

}  // namespace
