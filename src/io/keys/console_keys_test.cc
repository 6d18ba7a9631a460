/*
 * Checks how console key events map to editor keys, with tables of cases in place of a real
 * keyboard. Each test hands its rows to expectKeys, which runs every event through
 * keyForConsoleEvent and compares the result with the expected key, both turned into text so that
 * a failure reads plainly. The tests are grouped by the branch of the mapping they mostly
 * exercise, and many rows pin the order in which those branches are tried. Nothing is kept between
 * rows or tests, so they can run in any order.
 */
#include "io/keys/console_keys.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace {

using enum KeyCode;

// Left Ctrl stands for Ctrl in general; rows that need the right one name its bit, because the
// mapping accepts either.
constexpr uint32_t kCtrl = kLeftCtrlPressed;
constexpr uint32_t kAlt = kLeftAltPressed;
// Windows reports AltGr as right Alt together with left Ctrl, so the mapping sees both alt and
// ctrl set.
constexpr uint32_t kAltGr = kRightAltPressed | kLeftCtrlPressed;
constexpr uint32_t kShift = kShiftPressed;
// Matters only together with Alt: it keeps a navigation key from counting as a digit of an
// Alt+number entry.
constexpr uint32_t kGrey = kEnhancedKey;

Key k(KeyCode code) { return Key{code, 0}; }
// Takes the code page 437 byte to be stored, not the Unicode value: é, U+00E9, is ch(0x82).
Key ch(uint8_t byte) { return Key{kChar, byte}; }

// One case of a table; the text in what serves only to name the row when it fails.
struct Row {
  const char* what;
  ConsoleKeyEvent event;
  std::optional<Key> key;  ///< none: the event is no key
};

// Builds presses only; rows for a release spell out ConsoleKeyEvent with down false. Leaving c at
// 0 means that the key types nothing, as a dead key does.
ConsoleKeyEvent press(uint16_t vk, uint32_t state = 0, char16_t c = 0) {
  return ConsoleKeyEvent{true, vk, state, c};
}

std::string shown(const ConsoleKeyEvent& e) {
  char out[96];
  // The arguments are widened to unsigned because %X expects that type. Even with every field at
  // its largest the text takes fewer than 50 characters, so it fits the buffer.
  std::snprintf(out, sizeof out, "%s vk 0x%02X state 0x%04X char U+%04X", e.down ? "down" : "up",
                unsigned{e.virtualKey}, unsigned{e.controlState}, unsigned{e.character});
  return out;
}

// Gives the text that expectKeys compares: ch(0x82) becomes Char(130), and an event without a key
// becomes "no key", which no key name equals. The byte is shown for kChar alone, the one key that
// stores it.
std::string shown(const std::optional<Key>& key) {
  if (!key) return "no key";
  std::string name = keyName(key->code);
  if (key->code == kChar) {
    name += '(';
    // to_string prints the byte as a number; appending it directly would add a raw character.
    name += std::to_string(key->byte);
    name += ')';
  }
  return name;
}

void expectKeys(const std::vector<Row>& rows) {
  for (const Row& row : rows) {
    // The trace lasts until the end of the loop body, so a failure is labelled with its own row
    // only.
    SCOPED_TRACE(std::string(row.what) + ": " + shown(row.event));
    // EXPECT_EQ does not stop the test, so the remaining rows still run after a mismatch.
    EXPECT_EQ(shown(keyForConsoleEvent(row.event)), shown(row.key));
  }
}

// These keys are found in the virtual key table before their character is looked at. Ctrl+Enter
// shows why that order counts: its character 10 would give kIgnored through keyForByte, but the
// table gives kCtrlEnter.
TEST(WinKeys, EditingKeys) {
  expectKeys({
      {"Left", press(kVkLeft, kGrey), k(kLeft)},
      {"Right", press(kVkRight, kGrey), k(kRight)},
      {"Ctrl+Left", press(kVkLeft, kGrey | kCtrl), k(kWordLeft)},
      {"Ctrl+Right", press(kVkRight, kGrey | kRightCtrlPressed), k(kWordRight)},
      {"Shift+Left", press(kVkLeft, kGrey | kShift), k(kLeft)},
      {"Home", press(kVkHome, kGrey), k(kHome)},
      {"End", press(kVkEnd, kGrey), k(kEnd)},
      {"Ctrl+End", press(kVkEnd, kGrey | kCtrl), k(kEraseToEnd)},
      {"Ctrl+Home beeps", press(kVkHome, kGrey | kCtrl), k(kBeep)},
      {"Ins", press(kVkInsert, kGrey), k(kInsert)},
      {"Ctrl+Ins beeps", press(kVkInsert, kGrey | kCtrl), k(kBeep)},
      {"Del", press(kVkDelete, kGrey), k(kDelete)},
      {"Ctrl+Del beeps", press(kVkDelete, kGrey | kCtrl), k(kBeep)},
      {"Backspace", press(kVkBack, 0, 8), k(kBackspace)},
      {"Shift+Backspace", press(kVkBack, kShift, 8), k(kBackspace)},
      {"Ctrl+Backspace stores 127", press(kVkBack, kCtrl, 127), ch(127)},
      {"Tab", press(kVkTab, 0, 9), k(kTab)},
      {"Shift+Tab beeps", press(kVkTab, kShift, 9), k(kBeep)},
      {"Ctrl+Tab beeps", press(kVkTab, kCtrl), k(kBeep)},
      {"Esc", press(kVkEscape, 0, 27), k(kEraseLine)},
      {"Enter", press(kVkReturn, 0, 13), k(kEnter)},
      {"Ctrl+Enter", press(kVkReturn, kCtrl, 10), k(kCtrlEnter)},
      {"keypad Enter", press(kVkReturn, kGrey, 13), k(kEnter)},
      {"Ctrl+keypad Enter", press(kVkReturn, kGrey | kRightCtrlPressed, 10), k(kCtrlEnter)},
      {"Up beeps", press(kVkUp, kGrey), k(kBeep)},
      {"Down beeps", press(kVkDown, kGrey), k(kBeep)},
      {"Page Up beeps", press(kVkPrior, kGrey), k(kBeep)},
      {"Ctrl+Page Down beeps", press(kVkNext, kGrey | kCtrl), k(kBeep)},
      {"Menu key beeps", press(kVkApps, kGrey), k(kBeep)},
  });
}

// Without Alt, a keypad key with Num Lock off shares the table row of its grey twin. With Num Lock
// on, a digit has its own code, such as 0x67 for 7, which is not in the table, so its character
// decides.
TEST(WinKeys, Keypad) {
  expectKeys({
      // Num Lock off: the keys are the editing keys they are marked with.
      {"keypad 4", press(kVkLeft), k(kLeft)},
      {"keypad 6", press(kVkRight), k(kRight)},
      {"Ctrl+keypad 4", press(kVkLeft, kCtrl), k(kWordLeft)},
      {"keypad 7", press(kVkHome), k(kHome)},
      {"keypad 1", press(kVkEnd), k(kEnd)},
      {"Ctrl+keypad 1", press(kVkEnd, kCtrl), k(kEraseToEnd)},
      {"keypad 0", press(kVkInsert), k(kInsert)},
      {"keypad .", press(kVkDelete), k(kDelete)},
      {"keypad 8", press(kVkUp), k(kBeep)},
      {"keypad 5", press(kVkClear), k(kBeep)},
      // Num Lock on: digits; the operators are characters either way.
      {"keypad 7, Num Lock", press(kVkNumpad0 + 7, kNumLockOn, '7'), ch('7')},
      {"keypad 0, Num Lock", press(kVkNumpad0, kNumLockOn, '0'), ch('0')},
      {"keypad ., Num Lock", press(kVkDecimal, kNumLockOn, '.'), ch('.')},
      {"Shift+keypad 4, Num Lock", press(kVkLeft, kNumLockOn | kShift), k(kLeft)},
      {"keypad *", press(kVkMultiply, 0, '*'), ch('*')},
      {"keypad +", press(kVkAdd, 0, '+'), ch('+')},
      {"keypad -", press(kVkSubtract, 0, '-'), ch('-')},
      {"keypad /", press(kVkDivide, kGrey, '/'), ch('/')},
  });
}

// The range F1 to F12 is tested before the general beep for Alt, which is why Alt+F2 is still
// kFunction. F13, just past the range, beeps.
TEST(WinKeys, FunctionKeys) {
  expectKeys({
      {"F1", press(kVkF1), k(kFunction)},
      {"F10", press(kVkF1 + 9), k(kFunction)},
      {"F12", press(kVkF12), k(kFunction)},
      {"Shift+F3", press(kVkF1 + 2, kShift), k(kFunction)},
      {"Ctrl+F5", press(kVkF1 + 4, kCtrl), k(kFunction)},
      {"Alt+F2", press(kVkF1 + 1, kAlt), k(kFunction)},
      {"F13 beeps", press(kVkF13), k(kBeep)},
      {"F24 beeps", press(kVkF24), k(kBeep)},
  });
}

// The control code is worked out from the virtual key, not the character: 'C' - 'A' + 1 is 3, and
// keyForByte(3) is kBreak. Ctrl+[ is no letter, so its typed character 27 is used instead.
TEST(WinKeys, CtrlLetters) {
  expectKeys({
      {"Ctrl+A is stored", press('A', kCtrl, 1), ch(1)},
      {"Ctrl+B", press('B', kCtrl, 2), k(kWordLeft)},
      {"Ctrl+C", press('C', kCtrl, 3), k(kBreak)},
      {"Ctrl+D is stored", press('D', kCtrl, 4), ch(4)},
      {"Ctrl+E", press('E', kCtrl, 5), k(kEraseToEnd)},
      {"Ctrl+F", press('F', kCtrl, 6), k(kWordRight)},
      {"Ctrl+G beeps", press('G', kCtrl, 7), k(kBeep)},
      {"Ctrl+H", press('H', kCtrl, 8), k(kBackspace)},
      {"Ctrl+I", press('I', kCtrl, 9), k(kTab)},
      {"Ctrl+J", press('J', kCtrl, 10), k(kIgnored)},
      {"Ctrl+K", press('K', kCtrl, 11), k(kHome)},
      {"Ctrl+L beeps", press('L', kCtrl, 12), k(kBeep)},
      {"Ctrl+M", press('M', kCtrl, 13), k(kEnter)},
      {"Ctrl+N", press('N', kCtrl, 14), k(kEnd)},
      {"Ctrl+R", press('R', kCtrl, 18), k(kInsert)},
      {"Ctrl+T", press('T', kCtrl, 20), k(kFunctionLine)},
      {"Ctrl+U", press('U', kCtrl, 21), k(kEraseLine)},
      {"Ctrl+Z is stored", press('Z', kCtrl, 26), ch(26)},
      {"right Ctrl+C", press('C', kRightCtrlPressed, 3), k(kBreak)},
      {"Ctrl+Shift+C", press('C', kCtrl | kShift, 3), k(kBreak)},
      // A layout whose letters are not Latin still sends the letter's key
      // code; the control code follows from it.
      {"Ctrl+C without its code", press('C', kCtrl), k(kBreak)},
      {"Ctrl+[ is Esc", press(kVkOem4, kCtrl, 27), k(kEraseLine)},
      {"Ctrl+2 is code 0 and beeps", press('2', kCtrl), k(kBeep)},
  });
}

// None of these keys has a table row, so the character decides, whatever Shift or Caps Lock say.
// The halves of a pair are judged separately, with nothing remembered: 0xD83D gives no key and
// 0xDE00 beeps, so the pair beeps once.
TEST(WinKeys, TypedCharacters) {
  expectKeys({
      {"a", press('A', 0, 'a'), ch('a')},
      {"A with Shift", press('A', kShift, 'A'), ch('A')},
      {"A with Caps Lock", press('A', kCapsLockOn, 'A'), ch('A')},
      {"blank", press(' ', 0, ' '), ch(' ')},
      {"e acute", press('E', 0, u'é'), ch(0x82)},
      {"pound sign", press(kVkOem1, kShift, u'£'), ch(0x9C)},
      {"no-break space", press(' ', 0, u'\u00A0'), ch(0xFF)},
      {"euro sign: not in the code page", press('E', kAltGr, u'€'), k(kBeep)},
      {"heart: the picture of byte 3", press(kVkPacket, 0, u'♥'), k(kBeep)},
      {"house: the picture of 127", press(kVkPacket, 0, u'⌂'), k(kBeep)},
      {"a character sent without a key", press(kVkPacket, 0, u'ü'), ch(0x81)},
      {"the first half of a pair waits", press(kVkPacket, 0, 0xD83D), std::nullopt},
      {"the second half beeps", press(kVkPacket, 0, 0xDE00), k(kBeep)},
  });
}

// Pins the order of the Alt checks: keypad digits first, then AltGr characters, then the table,
// then a beep for the rest. AltGr+Q carries '@' and is typed, while Ctrl+Alt+A carries 0, fails
// the AltGr check and beeps.
TEST(WinKeys, AltAndAltGr) {
  expectKeys({
      {"Alt+A beeps", press('A', kAlt, 'a'), k(kBeep)},
      {"right Alt alone is Alt", press('A', kRightAltPressed, 'a'), k(kBeep)},
      {"Alt+Left beeps", press(kVkLeft, kGrey | kAlt), k(kBeep)},
      {"Alt+Backspace beeps", press(kVkBack, kAlt, 8), k(kBeep)},
      {"Alt+Enter beeps", press(kVkReturn, kAlt, 13), k(kBeep)},
      {"AltGr+Q on a German keyboard", press('Q', kAltGr, '@'), ch('@')},
      {"AltGr+7 on a German keyboard", press('7', kAltGr, '{'), ch('{')},
      {"Ctrl+Alt+A without a character", press('A', kCtrl | kAlt), k(kBeep)},
      {"Ctrl+Alt+Del", press(kVkDelete, kGrey | kCtrl | kAlt), k(kBeep)},
      // Alt+1, 3, 0 on the keypad types byte 130 on the PC; the console
      // sends the character when Alt is let go.
      {"Alt+keypad 1", press(kVkNumpad0 + 1, kAlt | kNumLockOn), std::nullopt},
      {"Alt+keypad 3, Num Lock off", press(kVkNext, kAlt), std::nullopt},
      {"Alt+grey Page Down beeps", press(kVkNext, kAlt | kGrey), k(kBeep)},
      {"Alt let go with the character", ConsoleKeyEvent{false, kVkMenu, 0, u'é'}, ch(0x82)},
      {"Alt let go with a picture", ConsoleKeyEvent{false, kVkMenu, 0, u'☺'}, k(kBeep)},
  });
}

// Covers releases, codes that isNoKey lists, and presses with neither character nor Ctrl.
// Ctrl+Break carries character 3, so without its place in that list it would come out as kBreak.
TEST(WinKeys, EventsThatAreNoKeys) {
  expectKeys({
      {"a released", ConsoleKeyEvent{false, 'A', 0, 'a'}, std::nullopt},
      {"Enter released", ConsoleKeyEvent{false, kVkReturn, 0, 13}, std::nullopt},
      {"Alt released alone", ConsoleKeyEvent{false, kVkMenu, 0, 0}, std::nullopt},
      {"Shift", press(kVkShift, kShift), std::nullopt},
      {"Ctrl", press(kVkControl, kCtrl), std::nullopt},
      {"Alt", press(kVkMenu, kAlt), std::nullopt},
      {"right Alt", press(kVkRMenu, kRightAltPressed), std::nullopt},
      {"left Shift", press(kVkLShift, kShift), std::nullopt},
      {"Caps Lock", press(kVkCapital, kCapsLockOn), std::nullopt},
      {"Num Lock", press(kVkNumLock, kNumLockOn | kGrey), std::nullopt},
      {"Scroll Lock", press(kVkScroll, kScrollLockOn), std::nullopt},
      {"Pause", press(kVkPause), std::nullopt},
      {"Windows key", press(kVkLWin, kGrey), std::nullopt},
      {"Ctrl+Break: the control handler's", press(kVkCancel, kCtrl | kGrey, 3), std::nullopt},
      {"a dead key", press(kVkOem1, 0), std::nullopt},
      {"the input method's key", press(kVkProcessKey), std::nullopt},
  });
}

}  // namespace
