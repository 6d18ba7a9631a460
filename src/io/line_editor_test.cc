/*
 * Checks the line editor through tables of keys and expected results, starting every row from a
 * fresh or copied LineEditor so that no row depends on another. Most keys are made from bytes by
 * keyForByte, so the rows cover the mapping from byte to key as well as the edit; the others are
 * built directly from a KeyCode. Separate tests look at the text and cursor, the insert mode, the
 * outcome returned and the length limit.
 */
#include "io/line_editor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/escaped.h"

namespace {

// Logical keys for the table rows; bytes of `typed` are keys through keyForByte.
constexpr char kHomeB = 11, kEndB = 14, kIns = 18, kLeftB = 29, kRightB = 28, kBs = 8, kTabB = 9,
               kEsc = 27, kEraseEnd = 5, kWordL = 2, kWordR = 6;

// One case of the editing table: typed is fed first, then keys, and the last three fields are the
// state expected after both.
struct Row {
  const char* name;
  std::string typed;      ///< bytes fed one at a time, as in redirected input
  std::vector<Key> keys;  ///< keys fed after the bytes
  std::string text;
  size_t cursor;
  bool insert;
};

// The byte is left at 0 because applyKey reads it for kChar alone.
Key key(KeyCode code) { return Key{code, 0}; }

/// Applies a key for what it does to the line; what it asks of the caller
/// is checked by OutcomesTellTheCaller and LineNeverPassesTheLimit.
void press(LineEditor& e, Key k) { (void)applyKey(e, k); }

TEST(LineEditor, KeysActOnTheLine) {
  // Rows that start with Home or Left do so because typing leaves the cursor at the end. For
  // example, after "abcdef" two Lefts put it at 4, so erasing to the end leaves "abcd". The row
  // holding a zero byte passes its length, 7, since a plain literal would end at that byte.
  const Row rows[] = {
      {"overwrite at home", std::string("abc") + kHomeB + "X", {}, "Xbc", 1, false},
      {"insert at home", std::string("abc") + kHomeB + kIns + "X", {}, "Xabc", 1, true},
      {"right at end adds blank", std::string("abc") + kRightB, {}, "abc ", 4, false},
      {"left stops at start", std::string("a") + kLeftB + kLeftB, {}, "a", 0, false},
      {"tab at 3 gives 5 blanks", std::string("abc") + kTabB, {}, "abc     ", 8, false},
      {"tab at 8 gives 8 blanks",
       std::string("abcdefgh") + kTabB,
       {},
       "abcdefgh        ",
       16,
       false},
      {"tab overwrites", std::string("abcdefghij") + kHomeB + kTabB, {}, "        ij", 8, false},
      {"tab inserts", std::string("ab") + kHomeB + kIns + kTabB, {}, "        ab", 8, true},
      {"backspace at 0 deletes under cursor",
       std::string("abc") + kHomeB + kBs,
       {},
       "bc",
       0,
       false},
      {"backspace deletes left", std::string("abc") + kBs, {}, "ab", 2, false},
      {"backspace on empty line", std::string(1, kBs), {}, "", 0, false},
      {"del under cursor", std::string("abc") + kHomeB, {key(KeyCode::kDelete)}, "bc", 0, false},
      {"del at end does nothing", "abc", {key(KeyCode::kDelete)}, "abc", 3, false},
      {"esc erases all", std::string("abc") + kEsc, {}, "", 0, false},
      {"byte 21 erases all", "abc\x15", {}, "", 0, false},
      {"ctrl+end erases to end",
       std::string("abcdef") + kLeftB + kLeftB + kEraseEnd,
       {},
       "abcd",
       4,
       false},
      {"word left", std::string("one, two") + kWordL, {}, "one, two", 5, false},
      {"word left twice", std::string("one, two") + kWordL + kWordL, {}, "one, two", 0, false},
      {"word left from within", std::string("one two") + kLeftB + kWordL, {}, "one two", 4, false},
      {"word right", std::string("one, two") + kHomeB + kWordR, {}, "one, two", 5, false},
      {"word right to end",
       std::string("one, two") + kHomeB + kWordR + kWordR,
       {},
       "one, two",
       8,
       false},
      {"words are letters and digits", std::string("a1_b2") + kWordL, {}, "a1_b2", 3, false},
      {"end", std::string("abc") + kHomeB + kEndB, {}, "abc", 3, false},
      {"stored control bytes",
       "\x01\x04\x0f\x10\x11\x13\x16\x17\x18\x19\x1a\x7f\xff",
       {},
       "\x01\x04\x0f\x10\x11\x13\x16\x17\x18\x19\x1a\x7f\xff",
       13,
       false},
      {"line feed ignored", "a\nb", {}, "ab", 2, false},
      {"beeping bytes change nothing",
       std::string("ab\x00\x07\x0c\x1e\x1f", 7),
       {},
       "ab",
       2,
       false},
      {"function keys and ctrl+enter do nothing",
       "ab",
       {key(KeyCode::kFunction), key(KeyCode::kCtrlEnter)},
       "ab",
       2,
       false},
  };
  // Outcomes are not looked at here, so a key that beeps passes as long as text, cursor and mode
  // are as expected.
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.name) + ": " + escaped(row.typed));
    LineEditor e;
    // Reading each char as unsigned makes byte 0xFF the value 255 whether or not plain char is
    // signed.
    for (unsigned char b : row.typed) press(e, keyForByte(b));
    for (Key k : row.keys) press(e, k);
    EXPECT_EQ(e.text, row.text);
    EXPECT_EQ(e.cursor, row.cursor);
    EXPECT_EQ(e.insert, row.insert);
  }
}

// Starts each key with insert mode on, so a mode found off afterwards can only have been switched
// off by that key. The Insert key is not in the table, as it toggles the mode rather than ending
// it; it is checked after the loop.
TEST(LineEditor, InsertModeSwitchedOffOnlyByMovesAndErases) {
  struct ModeRow {
    KeyCode code;
    bool staysInsert;
  };
  const ModeRow rows[] = {
      {KeyCode::kLeft, false},       {KeyCode::kRight, false},     {KeyCode::kWordLeft, false},
      {KeyCode::kWordRight, false},  {KeyCode::kHome, false},      {KeyCode::kEnd, false},
      {KeyCode::kEraseToEnd, false}, {KeyCode::kEraseLine, false}, {KeyCode::kEnter, false},
      {KeyCode::kCtrlEnter, false},  {KeyCode::kBreak, false},     {KeyCode::kBackspace, true},
      {KeyCode::kDelete, true},      {KeyCode::kTab, true},        {KeyCode::kFunctionLine, true},
      {KeyCode::kChar, true},        {KeyCode::kBeep, true},       {KeyCode::kFunction, true},
  };
  for (const ModeRow& row : rows) {
    SCOPED_TRACE(keyName(row.code));
    // Cursor 2 of 4 leaves text on both sides, so the moves and the erases all have something to
    // act on.
    LineEditor e{"abcd", 2, true};
    // The 'x' is used by the kChar row only; the other codes ignore the byte.
    press(e, Key{row.code, 'x'});
    EXPECT_EQ(e.insert, row.staysInsert);
  }
  // Two presses are needed to show a toggle: the first turns the mode off, the second on again.
  LineEditor e{"ab", 1, true};
  press(e, key(KeyCode::kInsert));
  EXPECT_FALSE(e.insert);
  press(e, key(KeyCode::kInsert));
  EXPECT_TRUE(e.insert);
}

// Checks the returned outcome, and with it that a key which finishes, breaks off, beeps or is
// ignored leaves the text alone.
TEST(LineEditor, OutcomesTellTheCaller) {
  struct OutcomeRow {
    Key key;
    EditOutcome outcome;
  };
  const OutcomeRow rows[] = {
      {keyForByte(13), EditOutcome::kDone},          {keyForByte(3), EditOutcome::kBreak},
      {keyForByte(20), EditOutcome::kFunctionLine},  {keyForByte(0), EditOutcome::kBeep},
      {keyForByte(7), EditOutcome::kBeep},           {keyForByte(12), EditOutcome::kBeep},
      {keyForByte(30), EditOutcome::kBeep},          {keyForByte(31), EditOutcome::kBeep},
      {key(KeyCode::kBeep), EditOutcome::kBeep},     {keyForByte(10), EditOutcome::kNone},
      {key(KeyCode::kFunction), EditOutcome::kNone}, {keyForByte('a'), EditOutcome::kNone},
  };
  for (const OutcomeRow& row : rows) {
    SCOPED_TRACE(std::string(keyName(row.key.code)) + " " + std::to_string(row.key.byte));
    // The cursor stands at the end, so a typed character is appended.
    LineEditor e{"ab", 2, false};
    EXPECT_EQ(applyKey(e, row.key), row.outcome);
    // The table's one character key is 'a', which turns "ab" into "aba"; the other rows must leave
    // "ab".
    EXPECT_EQ(e.text, row.key.code == KeyCode::kChar ? "aba" : "ab");
  }
}

// Tries the limit from a full line and from one with a little room left, in both modes.
TEST(LineEditor, LineNeverPassesTheLimit) {
  LineEditor full;
  // The last of these keys takes the line from 254 to 255 bytes, which is still allowed.
  for (int i = 0; i < 255; ++i) press(full, keyForByte('x'));
  // Stops the test on a wrong length, because the rows below take their cursors and lengths from a
  // line of exactly 255.
  ASSERT_EQ(full.text.size(), 255u);

  struct LimitRow {
    const char* name;
    size_t cursor;
    bool insert;
    Key key;
    EditOutcome outcome;
    size_t length;
  };
  // The two tabs show how the length is worked out when overwriting. At 250 a tab is 6 blanks and
  // would end at 256, so it is refused; at 240 it is 8 blanks ending at 248, inside the text, so
  // the length stays 255.
  const LimitRow rows[] = {
      {"256th character", 255, false, keyForByte('y'), EditOutcome::kBeep, 255},
      {"insert into full line", 10, true, keyForByte('y'), EditOutcome::kBeep, 255},
      {"overwrite in full line", 10, false, keyForByte('y'), EditOutcome::kNone, 255},
      {"right at end of full line", 255, false, keyForByte(28), EditOutcome::kBeep, 255},
      {"tab past the limit", 250, false, keyForByte(9), EditOutcome::kBeep, 255},
      {"tab within the text", 240, false, keyForByte(9), EditOutcome::kNone, 255},
  };
  for (const LimitRow& row : rows) {
    SCOPED_TRACE(row.name);
    // A copy, so that the full line is unchanged for the next row.
    LineEditor e = full;
    e.cursor = row.cursor;
    e.insert = row.insert;
    std::string before = e.text;
    EXPECT_EQ(applyKey(e, row.key), row.outcome);
    EXPECT_EQ(e.text.size(), row.length);
    // The length alone would not show a refused key that had already overwritten part of the text,
    // so the bytes are compared too.
    if (row.outcome == EditOutcome::kBeep) {
      EXPECT_EQ(e.text, before);
    }
  }

  // Five more bytes would still fit here, but the tab needs 8: it must be refused whole, not cut
  // to the room left.
  LineEditor nearly;
  nearly.text = std::string(250, 'x');
  nearly.cursor = 248;  // tab to 256 in insert mode would make 258 bytes
  nearly.insert = true;
  EXPECT_EQ(applyKey(nearly, keyForByte(9)), EditOutcome::kBeep);
  EXPECT_EQ(nearly.text.size(), 250u);
}

}  // namespace
