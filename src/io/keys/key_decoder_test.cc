#include "io/keys/key_decoder.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "support/escaped.h"

namespace {

using namespace std::string_literals;
using enum KeyCode;

struct Row {
  std::string bytes;
  std::vector<Key> keys;
};

Key k(KeyCode code) { return Key{code, 0}; }
Key ch(char c) { return Key{kChar, static_cast<uint8_t>(c)}; }

/// Keys as readable names, so that a failed comparison shows which ones.
std::vector<std::string> names(const std::vector<Key>& keys) {
  std::vector<std::string> out;
  for (const Key& key : keys) {
    std::string name = keyName(key.code);
    if (key.code == kChar) {
      name += '(';
      name += std::to_string(key.byte);
      name += ')';
    }
    out.push_back(name);
  }
  return out;
}

void feed(KeyDecoder& d, const std::string& bytes) {
  for (char c : bytes) d.feed(static_cast<uint8_t>(c));
}

void drain(KeyDecoder& d, std::vector<Key>& keys) {
  while (std::optional<Key> key = d.next()) keys.push_back(*key);
}

/// Checks that the bytes give the keys with no wait for more, whether they
/// come in one read, byte by byte, or in two reads split at any point.
void expectKeys(const std::vector<Row>& rows, DecoderMode mode = {}) {
  for (const Row& row : rows) {
    SCOPED_TRACE("bytes: " + escaped(row.bytes));
    {
      KeyDecoder d(mode);
      std::vector<Key> keys;
      feed(d, row.bytes);
      drain(d, keys);
      EXPECT_EQ(names(keys), names(row.keys)) << "in one read";
      EXPECT_FALSE(d.pending());
    }
    {
      KeyDecoder d(mode);
      std::vector<Key> keys;
      for (char c : row.bytes) {
        d.feed(static_cast<uint8_t>(c));
        drain(d, keys);
      }
      EXPECT_EQ(names(keys), names(row.keys)) << "byte by byte";
      EXPECT_FALSE(d.pending());
    }
    for (size_t split = 1; split < row.bytes.size(); ++split) {
      KeyDecoder d(mode);
      std::vector<Key> keys;
      feed(d, row.bytes.substr(0, split));
      drain(d, keys);
      feed(d, row.bytes.substr(split));
      drain(d, keys);
      EXPECT_EQ(names(keys), names(row.keys)) << "split after " << split << " bytes";
      EXPECT_FALSE(d.pending());
    }
  }
}

TEST(KeyDecoder, SingleBytes) {
  expectKeys({
      {"a", {ch('a')}},
      {"\x7f", {k(kBackspace)}},
      {"\x08", {k(kBackspace)}},
      {"\x03", {k(kBreak)}},
      {"\r", {k(kEnter)}},
      {"\n", {k(kIgnored)}},
      {"\t", {k(kTab)}},
      {"\x14", {k(kFunctionLine)}},
      {"\0"s, {k(kBeep)}},
      {"\xc8", {ch('\xc8')}},
      {"\xff", {ch('\xff')}},
      {"O[", {ch('O'), ch('[')}},
  });
}

TEST(KeyDecoder, EraseByteZeroStores127) {
  expectKeys({{"\x7f", {ch('\x7f')}}, {"\x08", {k(kBackspace)}}, {"a", {ch('a')}}}, DecoderMode{0});
}

TEST(KeyDecoder, OtherEraseByteIsBackspace) {
  expectKeys({{"#", {k(kBackspace)}}, {"\x7f", {ch('\x7f')}}, {"\x08", {k(kBackspace)}}},
             DecoderMode{'#'});
}

constexpr DecoderMode kUtf8{127, true};

TEST(KeyDecoder, Utf8CharacterIsOneKeyItsCodePageByte) {
  expectKeys(
      {
          {"Caf\xc3\xa9", {ch('C'), ch('a'), ch('f'), ch('\x82')}},  // é
          {"\xc2\xbd \xe2\x96\x91 \xc3\x9f",
           {ch('\xab'), ch(' '), ch('\xb0'), ch(' '), ch('\xe1')}},
          {"\xc3\x87\xc3\xbf", {ch('\x80'), ch('\x98')}},      // Ç ÿ
          {"\xe2\x96\xa0\xc2\xa0", {ch('\xfe'), ch('\xff')}},  // ■, no-break space
          // Characters code page 437 lacks: one beep each, all bytes taken.
          {"a\xe2\x80\x94"
           "b",
           {ch('a'), k(kBeep), ch('b')}},              // —
          {"\xe2\x82\xac", {k(kBeep)}},                // €
          {"\xf0\x9f\x98\x80x", {k(kBeep), ch('x')}},  // emoji
          {"\xe4\xb8\xad", {k(kBeep)}},                // CJK
          {"\xc2\x9b"
           "D",
           {k(kLeft)}},              // C1 CSI
          {"\xc2\x85", {k(kBeep)}},  // C1 control of no use
          // The pictures of control bytes and 127 are refused too.
          {"\xe2\x99\xa5", {k(kBeep)}},                        // ♥, byte 3
          {"\xe2\x98\xba\xe2\x8c\x82", {k(kBeep), k(kBeep)}},  // ☺ ⌂
          // Malformed: the bytes up to where it went wrong are one beep.
          {"\x80", {k(kBeep)}},  // stray continuation
          {"\xbf"
           "a",
           {k(kBeep), ch('a')}},
          {"\xc3"
           "a",
           {k(kBeep), ch('a')}},  // cut short
          {"\xe2\x96"
           "a",
           {k(kBeep), ch('a')}},
          {"\xc3\r", {k(kBeep), k(kEnter)}},
          {"\xc3\033[D", {k(kBeep), k(kLeft)}},
          {"\xc3\xc3\xa9", {k(kBeep), ch('\x82')}},
          {"\xc0\xaf", {k(kBeep), k(kBeep)}},  // overlong
          {"\xe0\x80\xaf", {k(kBeep), k(kBeep), k(kBeep)}},
          {"\xed\xa0\x80", {k(kBeep), k(kBeep), k(kBeep)}},                // surrogate
          {"\xf4\x90\x80\x80", {k(kBeep), k(kBeep), k(kBeep), k(kBeep)}},  // past U+10FFFF
          {"\xf5\xff", {k(kBeep), k(kBeep)}},
          // Esc before a character; sequences and control bytes as ever.
          {"\033\xc3\xa9", {k(kBeep)}},  // Alt with the character
          {"\033[3~\x7f\x03", {k(kDelete), k(kBackspace), k(kBreak)}},
      },
      kUtf8);
}

/// Feeds bytes that wait for more, lets the wait run out and returns the
/// keys they then give.
std::vector<Key> keysAfterTheWait(KeyDecoder& d, const std::string& bytes) {
  feed(d, bytes);
  EXPECT_FALSE(d.next());
  EXPECT_TRUE(d.pending());
  d.timeout();
  std::vector<Key> keys;
  drain(d, keys);
  EXPECT_FALSE(d.pending());
  return keys;
}

TEST(KeyDecoder, Utf8CutShortByTheWait) {
  for (const std::string bytes : {"\xc3", "\xe2\x96", "\xf0\x9f\x98"}) {
    SCOPED_TRACE("bytes: " + escaped(bytes));
    KeyDecoder d(kUtf8);
    EXPECT_EQ(names(keysAfterTheWait(d, bytes)), names({k(kBeep)}));
    std::vector<Key> keys;
    feed(d, "\xc3\xa9");
    drain(d, keys);
    EXPECT_EQ(names(keys), names({ch('\x82')}));
  }
}

TEST(KeyDecoder, BytesAsTheyComeWithoutUtf8) {
  expectKeys({{"\xc3\xa9", {ch('\xc3'), ch('\xa9')}},
              {"\xe2\x99\xa5", {ch('\xe2'), ch('\x99'), ch('\xa5')}}});
}

TEST(KeyDecoder, XtermArrows) {
  expectKeys({
      {"\033[A", {k(kBeep)}},
      {"\033[B", {k(kBeep)}},
      {"\033[C", {k(kRight)}},
      {"\033[D", {k(kLeft)}},
      {"\033OA", {k(kBeep)}},
      {"\033OB", {k(kBeep)}},
      {"\033OC", {k(kRight)}},
      {"\033OD", {k(kLeft)}},
      {"\033[E", {k(kBeep)}},
  });
}

TEST(KeyDecoder, HomeAndEndInEveryForm) {
  expectKeys({
      {"\033[H", {k(kHome)}},
      {"\033OH", {k(kHome)}},
      {"\033[1~", {k(kHome)}},
      {"\033[7~", {k(kHome)}},
      {"\033[F", {k(kEnd)}},
      {"\033OF", {k(kEnd)}},
      {"\033[4~", {k(kEnd)}},
      {"\033[8~", {k(kEnd)}},
  });
}

TEST(KeyDecoder, EditingKeys) {
  expectKeys({
      {"\033[2~", {k(kInsert)}},
      {"\033[3~", {k(kDelete)}},
      {"\033[5~", {k(kBeep)}},
      {"\033[6~", {k(kBeep)}},
  });
}

TEST(KeyDecoder, ModifierParameter) {
  expectKeys({
      // Ctrl alone.
      {"\033[1;5D", {k(kWordLeft)}},
      {"\033[1;5C", {k(kWordRight)}},
      {"\033[1;5F", {k(kEraseToEnd)}},
      {"\033[1;5H", {k(kBeep)}},
      {"\033[1;5A", {k(kBeep)}},
      {"\033[1;5B", {k(kBeep)}},
      {"\033O5D", {k(kWordLeft)}},
      {"\033[5D", {k(kWordLeft)}},
      {"\033[;5C", {k(kWordRight)}},
      {"\033[1~", {k(kHome)}},
      {"\033[1;5~", {k(kBeep)}},
      {"\033[7;5~", {k(kBeep)}},
      {"\033[4;5~", {k(kEraseToEnd)}},
      {"\033[8;5~", {k(kEraseToEnd)}},
      // Ctrl+Ins and Ctrl+Del are the PC's extended codes without an effect.
      {"\033[2;5~", {k(kBeep)}},
      {"\033[3;5~", {k(kBeep)}},
      {"\033[5;5~", {k(kBeep)}},
      {"\033[6;5~", {k(kBeep)}},
      // Ctrl with Shift (6) and Meta (13); with Alt (7, 8) Alt wins.
      {"\033[1;6D", {k(kWordLeft)}},
      {"\033[1;7C", {k(kBeep)}},
      {"\033[1;8D", {k(kBeep)}},
      {"\033[1;6F", {k(kEraseToEnd)}},
      {"\033[4;7~", {k(kBeep)}},
      {"\033[1;8H", {k(kBeep)}},
      {"\033[1;13D", {k(kWordLeft)}},
      // Shift and Meta without Ctrl: as the plain key.
      {"\033[1;2D", {k(kLeft)}},
      {"\033[1;2H", {k(kHome)}},
      {"\033[1;9D", {k(kLeft)}},
      {"\033[3;2~", {k(kDelete)}},
      // Alt with an editing key is an extended code without an effect.
      {"\033[1;3C", {k(kBeep)}},
      {"\033[1;4F", {k(kBeep)}},
      {"\033[4;3~", {k(kBeep)}},
      {"\033[3;3~", {k(kBeep)}},
      {"\033[1;3H", {k(kBeep)}},
      {"\033[1;1D", {k(kLeft)}},
  });
}

TEST(KeyDecoder, Rxvt) {
  expectKeys({
      {"\033Od", {k(kWordLeft)}},    {"\033Oc", {k(kWordRight)}}, {"\033Oa", {k(kBeep)}},
      {"\033Ob", {k(kBeep)}},        {"\033[a", {k(kBeep)}},      {"\033[b", {k(kBeep)}},
      {"\033[c", {k(kRight)}},       {"\033[d", {k(kLeft)}},      {"\033[8^", {k(kEraseToEnd)}},
      {"\033[7^", {k(kBeep)}},       {"\033[2^", {k(kBeep)}},     {"\033[3^", {k(kBeep)}},
      {"\033[5^", {k(kBeep)}},       {"\033[6^", {k(kBeep)}},     {"\033[7$", {k(kHome)}},
      {"\033[8$", {k(kEnd)}},        {"\033[2$", {k(kInsert)}},   {"\033[3$", {k(kDelete)}},
      {"\033[8@", {k(kEraseToEnd)}}, {"\033[7@", {k(kBeep)}},     {"\033[3@", {k(kBeep)}},
  });
}

TEST(KeyDecoder, LinuxConsole) {
  expectKeys({
      {"\033[[A", {k(kFunction)}},
      {"\033[[B", {k(kFunction)}},
      {"\033[[C", {k(kFunction)}},
      {"\033[[D", {k(kFunction)}},
      {"\033[[E", {k(kFunction)}},
      {"\033[[F", {k(kBeep)}},
      {"\033[1~", {k(kHome)}},
      {"\033[2~", {k(kInsert)}},
      {"\033[3~", {k(kDelete)}},
      {"\033[4~", {k(kEnd)}},
      {"\033[5~", {k(kBeep)}},
      {"\033[6~", {k(kBeep)}},
  });
}

TEST(KeyDecoder, FunctionKeysInEveryForm) {
  std::vector<Row> rows = {
      {"\033OP", {k(kFunction)}},     {"\033OQ", {k(kFunction)}},
      {"\033OR", {k(kFunction)}},     {"\033OS", {k(kFunction)}},
      {"\033[1;5P", {k(kFunction)}},  {"\033[1;5Q", {k(kFunction)}},
      {"\033[1;2R", {k(kFunction)}},  {"\033[1;5S", {k(kFunction)}},
      {"\033[P", {k(kFunction)}},     {"\033O5P", {k(kFunction)}},
      {"\033O2S", {k(kFunction)}},    {"\033[15;5~", {k(kFunction)}},
      {"\033[24;2~", {k(kFunction)}}, {"\033[11^", {k(kFunction)}},
      {"\033[23$", {k(kFunction)}},   {"\033[12@", {k(kFunction)}},
      {"\033[21;8~", {k(kFunction)}}, {"\033[34^", {k(kFunction)}},
  };
  for (int n : {11, 12, 13, 14, 15, 17, 18, 19, 20, 21, 23, 24, 25, 26, 28, 29, 31, 32, 33, 34}) {
    rows.push_back({"\033[" + std::to_string(n) + "~", {k(kFunction)}});
  }
  // Numbers in the gaps are no keys.
  for (int n : {9, 10, 16, 22, 27, 30, 35}) {
    rows.push_back({"\033[" + std::to_string(n) + "~", {k(kBeep)}});
  }
  expectKeys(rows);
}

TEST(KeyDecoder, CtrlEnter) {
  expectKeys({
      {"\033[27;5;13~", {k(kCtrlEnter)}},
      {"\033[13;5u", {k(kCtrlEnter)}},
      {"\033[13;6u", {k(kCtrlEnter)}},
      {"\033[13;5:1u", {k(kCtrlEnter)}},
      {"\033[13;2u", {k(kEnter)}},
      {"\033[27;2;13~", {k(kEnter)}},
      {"\033[13u", {k(kEnter)}},
      {"\033[27;5;9~", {k(kBeep)}},
      {"\033[28;5;13~", {k(kBeep)}},
      {"\033[97;5u", {k(kBeep)}},
  });
}

TEST(KeyDecoder, KeypadTransmitMode) {
  expectKeys({
      // The cursor keys' application forms.
      {"\033OA", {k(kBeep)}},
      {"\033OC", {k(kRight)}},
      {"\033OD", {k(kLeft)}},
      {"\033OH", {k(kHome)}},
      {"\033OF", {k(kEnd)}},
      {"\033OE", {k(kBeep)}},
      {"\033O5F", {k(kEraseToEnd)}},
      // Keypad Enter, Tab and the operators.
      {"\033OM", {k(kEnter)}},
      {"\033O5M", {k(kCtrlEnter)}},
      {"\033OI", {k(kTab)}},
      {"\033Oj\033Ok\033Ol\033Om\033Oo\033OX",
       {ch('*'), ch('+'), ch(','), ch('-'), ch('/'), ch('=')}},
      // The keypad's 0 to 9 and '.': the PC keypad's editing keys.
      {"\033Op", {k(kInsert)}},
      {"\033Oq", {k(kEnd)}},
      {"\033O5q", {k(kEraseToEnd)}},
      {"\033Or", {k(kBeep)}},
      {"\033Os", {k(kBeep)}},
      {"\033Ot", {k(kLeft)}},
      {"\033O5t", {k(kWordLeft)}},
      {"\033Ou", {k(kBeep)}},
      {"\033Ov", {k(kRight)}},
      {"\033O5v", {k(kWordRight)}},
      {"\033Ow", {k(kHome)}},
      {"\033Ox", {k(kBeep)}},
      {"\033Oy", {k(kBeep)}},
      {"\033On", {k(kDelete)}},
      // st with the mode on: Ins, Del, Ctrl+End, Home, End and their keypad twins.
      {"\033[2~", {k(kInsert)}},
      {"\033[3~", {k(kDelete)}},
      {"\033[1;5F", {k(kEraseToEnd)}},
      {"\033[1~", {k(kHome)}},
      {"\033[4~", {k(kEnd)}},
      {"\033[2;5~", {k(kBeep)}},
      {"\033[3;5~", {k(kBeep)}},
  });
}

TEST(KeyDecoder, UnknownSequenceIsOneBeep) {
  expectKeys({
      {"\033[99~ab", {k(kBeep), ch('a'), ch('b')}},
      {"\033[5xab", {k(kBeep), ch('a'), ch('b')}},
      {"\033[1;5Zq", {k(kBeep), ch('q')}},
      // Answers to another program's requests are no keys at all.
      {"\033[>0;95;0cq", {ch('q')}},
      {"\033[2026;2$yq", {ch('q')}},
      {"\033[1 qz", {k(kBeep), ch('z')}},
      {"\033[1;2;3;4Dz", {k(kBeep), ch('z')}},
      {"\033[~z", {k(kBeep), ch('z')}},
      {"\033[$z", {k(kBeep)}},
      {"\033[99999999999999999~z", {k(kBeep), ch('z')}},
      {"\033[200~hi\033[201~", {k(kBeep), ch('h'), ch('i'), k(kBeep)}},
      {"\033Ozq", {k(kBeep), ch('q')}},
      {"\033O1;5Dq", {k(kWordLeft), ch('q')}},
      // Bytes that no sequence may hold end it as unknown.
      {"\033[1\x7fq", {k(kBeep), ch('q')}},
      {"\033[\xe9q", {k(kBeep), ch('q')}},
      {"\033O q", {k(kBeep), ch('q')}},
      {"\033[1 2Dq", {k(kBeep), ch('D'), ch('q')}},
      {"\033[[\xe9q", {k(kBeep), ch('q')}},
  });
}

TEST(KeyDecoder, LongSequencesAndControlStringsAreNoKeys) {
  expectKeys({
      // 32 bytes are still a key's length (an unknown one); 33 are a report.
      {"\033[" + std::string(29, '1') + "~a", {k(kBeep), ch('a')}},
      {"\033[" + std::string(30, '1') + "~a", {ch('a')}},
      {"\033[" + std::string(200, '1') + "Da", {ch('a')}},
      {"\033[1;5" + std::string(100, '0') + "Da", {ch('a')}},
      {"\033[" + std::string(50, ';') + " $qa", {ch('a')}},
      // A long sequence cut short by a control byte is still one unknown key.
      {"\033[" + std::string(40, '1') + "\ra", {k(kBeep), k(kEnter), ch('a')}},
      // Control strings: DCS, OSC (ended by ST or BEL), APC, PM, SOS.
      {"\033P1+r544e=787465726d\033\\a", {ch('a')}},
      {"\033]11;rgb:0000/0000/0000\033\\a", {ch('a')}},
      {"\033]11;rgb:ffff/ffff/ffff\aa", {ch('a')}},
      {"\033_Gi=1;OK\033\\a", {ch('a')}},
      {"\033^privacy\033\\a", {ch('a')}},
      {"\033Xstart of string\033\\a", {ch('a')}},
      {"\033P\033\\a", {ch('a')}},
      // Their content is anything up to the terminator: control bytes, BEL
      // outside OSC, bytes past 127.
      {"\033P\r\x03\a\x7f\xe9\033\\a", {ch('a')}},
      {"\033_" + std::string(300, 'x') + "\033\\a", {ch('a')}},
      // An ESC that is not ST ends the string; it begins the next key.
      {"\033]0;title\033[Da", {k(kLeft), ch('a')}},
      {"\033^x\033[?6c\r", {k(kEnter)}},
      // Other Esc pairs are Alt and a key.
      {"\033pa", {k(kBeep), ch('a')}},
      {"\033\\a", {k(kBeep), ch('a')}},
  });
}

/// Feeds bytes the way the terminal gives them, in reads of `chunk` bytes,
/// taking the keys after each read (chunk 0: all of them before any key is
/// taken), and returns the keys.
std::vector<Key> keysInReads(const std::string& bytes, size_t chunk, DecoderMode mode = {}) {
  KeyDecoder d(mode);
  std::vector<Key> keys;
  if (chunk == 0) {
    feed(d, bytes);
  } else {
    for (size_t pos = 0; pos < bytes.size(); pos += chunk) {
      feed(d, bytes.substr(pos, chunk));
      drain(d, keys);
    }
  }
  drain(d, keys);
  EXPECT_FALSE(d.pending());
  return keys;
}

TEST(KeyDecoder, SequencesOfAnyLengthAreTakenToTheirEnd) {
  struct LongRow {
    std::string name;
    std::string bytes;
  };
  const std::string many(100000, '1');
  const LongRow rows[] = {
      {"CSI", "\033[" + many + "~"},
      {"CSI with intermediates", "\033[1" + std::string(9000, ' ') + "q"},
      {"attributes", "\033[?" + many + "c"},
      {"DCS", "\033P" + many + "\033\\"},
      {"OSC by BEL", "\033]" + many + "\a"},
      {"OSC by ST", "\033]" + many + "\033\\"},
      {"APC", "\033_" + many + "\033\\"},
      {"PM", "\033^" + many + "\033\\"},
      {"SOS", "\033X" + many + "\033\\"},
  };
  for (const LongRow& row : rows) {
    for (size_t chunk : {size_t{0}, size_t{1}, size_t{256}, size_t{4095}}) {
      SCOPED_TRACE(row.name + ", reads of " + std::to_string(chunk));
      // Typed keys before and after it stay keys, in order, also when all
      // of it comes before any key is taken: the buffer keeps only its start.
      EXPECT_EQ(names(keysInReads("ab" + row.bytes + "cd\033[D", chunk)),
                names({ch('a'), ch('b'), ch('c'), ch('d'), k(kLeft)}));
    }
  }
}

TEST(KeyDecoder, ControlByteCutsASequenceShort) {
  expectKeys({
      {"\033[1;\x03", {k(kBeep), k(kBreak)}},
      {"\033[1\r", {k(kBeep), k(kEnter)}},
      {"\033[\033[D", {k(kBeep), k(kLeft)}},
      {"\033O\rx", {k(kBeep), k(kEnter), ch('x')}},
      {"\033[[\x03", {k(kBeep), k(kBreak)}},
      {"\033[1;5\x7f", {k(kBeep)}},
      {"\033[1;5\x08", {k(kBeep), k(kBackspace)}},
  });
}

TEST(KeyDecoder, EscAndAKeyTogetherAreAltWithThatKey) {
  // Esc and the bytes of a key in the same read (a person cannot type them
  // so fast) are Alt with that key: a PC key's Alt code, or Alt with a
  // character, without an effect here. A control byte that is no PC key,
  // and Esc before a sequence that is no key, leave the Esc the Esc key.
  expectKeys({
      {"\033\033[D", {k(kBeep)}},
      {"\033\033[1;5D", {k(kBeep)}},
      {"\033\033[Ia", {k(kEraseLine), ch('a')}},
      {"\033x", {k(kBeep)}},
      {"\033xy", {k(kBeep), ch('y')}},
      {"\033p", {k(kBeep)}},
      {"\033 ", {k(kBeep)}},
      {"\0331", {k(kBeep)}},
      {"\033\x7f", {k(kBeep)}},
      {"\033\xe9", {k(kBeep)}},
      {"\033\r", {k(kBeep)}},
      {"\033\x03", {k(kEraseLine), k(kBreak)}},
      {"\033\x01", {k(kEraseLine), ch('\x01')}},
      {"\033\t", {k(kBeep)}},
      {"a\033\033b", {ch('a'), k(kBeep), ch('b')}},
  });
  expectKeys({{"\033\xc3\xa9"
               "a",
               {k(kBeep), ch('a')}},
              {"\033\x9b"
               "Da",
               {k(kEraseLine), k(kLeft), ch('a')}}},
             DecoderMode{127, true});
}

constexpr DecoderMode kAwaitingShape{127, false, true};

TEST(KeyDecoder, TerminalRepliesAreNoKeys) {
  struct ReplyRow {
    std::string bytes;
    bool awaiting;  ///< the cursor shape was asked for
    std::vector<Key> keys;
    int shape;  ///< reported afterwards
    bool answered;
  };
  const ReplyRow rows[] = {
      {"\033P1$r2 q\033\\", true, {}, 2, false},
      {"\033P0$r4 q\033\\", true, {}, 4, false},  // the other meaning of 0 and 1
      {"\033P1$r q\033\\", true, {}, -1, false},
      {"\033P0$r\033\\", true, {}, -1, false},  // refused
      {"\033P1$r6 q\033\\\033[?62;22c", true, {}, 6, true},
      {"\033[?1;2c", true, {}, -1, true},
      {"\033[?1;2c", false, {}, -1, true},
      {"ab\033P1$r3 q\033\\cd\033[?6cef",
       true,
       {ch('a'), ch('b'), ch('c'), ch('d'), ch('e'), ch('f')},
       3,
       true},
      // Keys typed around the replies stay keys.
      {"\033\033P1$r1 q\033\\\033[D", true, {k(kEraseLine), k(kLeft)}, 1, false},
      // Answers of other forms: a DCS of another kind is no shape answer,
      // an odd DECRQSS answer reports no shape; the shape is not checked here.
      {"x\033P2$r\033\\y", true, {ch('x'), ch('y')}, -1, false},
      {"\033P1$r2 x\033\\", true, {}, -1, false},
      {"\033P1$r123 q\033\\", true, {}, 123, false},
      {"\033P1$r" + std::string(500, '2') + " q\033\\", true, {}, 9999, false},
      // Not asked for, or answered once already: nothing.
      {"\033P1$r2 q\033\\", false, {}, -1, false},
      {"\033P1$r2 q\033\\\033P1$r4 q\033\\", true, {}, 2, false},
      // Device attributes of any length and any parameters.
      {"\033[?" + std::string(3000, '9') + ";1c", false, {}, -1, true},
      {"\033[?c", false, {}, -1, true},
  };
  for (const ReplyRow& row : rows) {
    SCOPED_TRACE("bytes: " + escaped(row.bytes) + (row.awaiting ? " awaiting the shape" : ""));
    for (bool takeFirst : {false, true}) {
      SCOPED_TRACE(takeFirst ? "replies taken first" : "keys taken");
      KeyDecoder d(DecoderMode{127, false, row.awaiting});
      std::vector<Key> keys;
      feed(d, row.bytes);
      if (takeFirst) d.takeReplies();
      if (takeFirst) {
        EXPECT_EQ(d.answered(), row.answered);
      }
      drain(d, keys);
      EXPECT_EQ(names(keys), names(row.keys));
      EXPECT_EQ(d.reportedShape(), row.shape);
      EXPECT_EQ(d.answered(), row.answered);
      EXPECT_FALSE(d.pending());
    }
  }
}

/// What each terminal answers the requests sent at start (the cursor shape,
/// then device attributes), byte for byte.
struct TerminalReply {
  std::string terminal;
  std::string bytes;
  int shape;  ///< the shape it reports, -1 for none
};

const TerminalReply kTerminalReplies[] = {
    {"xterm 379", "\033P1$r2 q\033\\\033[?64;1;2;6;9;15;16;17;18;21;22;28c", 2},
    {"xterm 379, bar cursor", "\033P1$r6 q\033\\\033[?64;1;2;6;9;15;16;17;18;21;22;28c", 6},
    {"xterm, request refused", "\033P0$r\033\\\033[?64;1;2;6;9;15;16;17;18;21;22;28c", -1},
    {"kitty", "\033[?62;c", -1},
    {"st", "\033[?6c", -1},
    {"urxvt", "\033[?1;2c", -1},
    {"alacritty", "\033[?6c", -1},
    {"VTE", "\033[?65;1;9c", -1},
    {"tmux 3.3a", "\033[?1;2c", -1},
    {"screen", "\033[?1;2c", -1},
    {"Linux console", "\033[?6c", -1},
};

TEST(KeyDecoder, WhatRealTerminalsAnswerIsNoKey) {
  for (const TerminalReply& row : kTerminalReplies) {
    SCOPED_TRACE(row.terminal + ": " + escaped(row.bytes));
    // While the start waits: read as it comes, split at any point, the
    // answers taken out after each read.
    for (size_t split = 0; split < row.bytes.size(); ++split) {
      SCOPED_TRACE("split after " + std::to_string(split) + " bytes");
      KeyDecoder d(kAwaitingShape);
      feed(d, row.bytes.substr(0, split));
      d.takeReplies();
      EXPECT_FALSE(d.answered());
      feed(d, row.bytes.substr(split));
      d.takeReplies();
      EXPECT_TRUE(d.answered());
      EXPECT_EQ(d.reportedShape(), row.shape);
      EXPECT_FALSE(d.pending());
      EXPECT_FALSE(d.next());
    }
    // Late, in the middle of typing, in reads of any size: the keys typed
    // before, between and after stay keys, in order.
    const size_t half = row.bytes.find("\033[?");
    const std::string typed =
        "Ti" + row.bytes.substr(0, half) + "t\033[Dl" + row.bytes.substr(half) + "e\r";
    for (size_t chunk : {size_t{0}, size_t{1}, size_t{2}, size_t{3}, size_t{7}, size_t{256}}) {
      SCOPED_TRACE("reads of " + std::to_string(chunk));
      EXPECT_EQ(names(keysInReads(typed, chunk, kAwaitingShape)),
                names({ch('T'), ch('i'), ch('t'), k(kLeft), ch('l'), ch('e'), k(kEnter)}));
    }
  }
}

TEST(KeyDecoder, ReplyCutShortByTheWaitIsDroppedWhole) {
  for (const std::string& bytes : std::vector<std::string>{
           "\033P", "\033P1", "\033P1$r2", "\033P1$r2 q\033",
           "\033[?64;1;2;6;9;15;16;17;18;21;22;2", "\033[?" + std::string(5000, '1'),
           "\033P" + std::string(5000, 'x'), "\033]11;rgb:0000/00", "\033_", "\033^a", "\033Xb",
           "\033[", "\033O"}) {
    SCOPED_TRACE("bytes: " + escaped(bytes.substr(0, 40)));
    KeyDecoder d(kAwaitingShape);
    std::vector<Key> keys = keysAfterTheWait(d, bytes);
    EXPECT_EQ(names(keys), names({}));
    EXPECT_EQ(d.reportedShape(), -1);
    EXPECT_FALSE(d.answered());
    // Still awaited: the real answer is taken when it comes.
    feed(d, "x\033P1$r5 q\033\\y");
    keys.clear();
    drain(d, keys);
    EXPECT_EQ(names(keys), names({ch('x'), ch('y')}));
    EXPECT_EQ(d.reportedShape(), 5);
  }
}

TEST(KeyDecoder, TakingRepliesLeavesPendingKeysAlone) {
  KeyDecoder d(kAwaitingShape);
  feed(d, "a\033P1$r2 q\033\\\033[1;");
  d.takeReplies();
  EXPECT_EQ(d.reportedShape(), 2);
  EXPECT_FALSE(d.answered());
  EXPECT_TRUE(d.pending());
  feed(d, "5D");
  std::vector<Key> keys;
  drain(d, keys);
  EXPECT_EQ(names(keys), names({ch('a'), k(kWordLeft)}));
}

TEST(KeyDecoder, AnswersTakenOutFirstLeaveTheKeysAroundThemAsTheyWere) {
  // The wait for the answers takes them out of what was typed ahead; the
  // keys before and after an answer must read as they would with it there.
  for (const std::string& around : {std::string("\033"), std::string("\xe4"), std::string("\xc2"),
                                    std::string("\xe0"), std::string("a\033")}) {
    for (const std::string& answer :
         {std::string("\033[?62;22c"), std::string("\033P1$r2 q\033\\"), std::string("\x9b?6c")}) {
      const std::string bytes = around + answer +
                                "\x9b"
                                "Dx\033[D";
      SCOPED_TRACE(escaped(bytes));
      std::vector<Key> kept;
      {
        KeyDecoder d(DecoderMode{127, true, true});
        feed(d, bytes);
        drain(d, kept);
      }
      KeyDecoder d(DecoderMode{127, true, true});
      feed(d, bytes);
      d.takeReplies();
      std::vector<Key> keys;
      drain(d, keys);
      EXPECT_EQ(names(keys), names(kept));
    }
  }
}

TEST(KeyDecoder, SeveralKeysInOneRead) {
  expectKeys({
      {"ab\033[Dc\033[3~\r", {ch('a'), ch('b'), k(kLeft), ch('c'), k(kDelete), k(kEnter)}},
      {"\033[1;5D\033[1;5C\033OF\x7f", {k(kWordLeft), k(kWordRight), k(kEnd), k(kBackspace)}},
      {"\033[[A\033[A\033[8^x", {k(kFunction), k(kBeep), k(kEraseToEnd), ch('x')}},
  });
}

TEST(KeyDecoder, SequenceSplitAcrossReads) {
  KeyDecoder d;
  feed(d, "\033[1;");
  EXPECT_FALSE(d.next());
  EXPECT_TRUE(d.pending());
  feed(d, "5D");
  EXPECT_FALSE(d.pending());
  std::optional<Key> key = d.next();
  ASSERT_TRUE(key);
  EXPECT_EQ(key->code, kWordLeft);
  EXPECT_FALSE(d.next());
}

TEST(KeyDecoder, WaitRunningOut) {
  struct TimeoutRow {
    std::string bytes;
    std::vector<Key> before;  ///< keys out before the wait ran out
    std::vector<Key> after;   ///< keys out after it
  };
  const TimeoutRow rows[] = {
      {"\033", {}, {k(kEraseLine)}},
      // A sequence cut short is dropped whole, with no beep.
      {"\033[", {}, {}},
      {"\033O", {}, {}},
      {"\033[1;", {}, {}},
      {"\033[1;5", {}, {}},
      {"\033[[", {}, {}},
      {"\033O5", {}, {}},
      {"a\033]0;ti", {ch('a')}, {}},
      {"ab\033", {ch('a'), ch('b')}, {k(kEraseLine)}},
      {"\033\033", {}, {k(kEraseLine), k(kEraseLine)}},
      {"\033[1;5\033", {k(kBeep)}, {k(kEraseLine)}},
      {"\033x\033", {k(kBeep)}, {k(kEraseLine)}},
      {"\033[" + std::string(29, '1'), {}, {}},
      {"\033[" + std::string(5000, '1'), {}, {}},
  };
  for (const TimeoutRow& row : rows) {
    SCOPED_TRACE("bytes: " + escaped(row.bytes));
    KeyDecoder d;
    std::vector<Key> keys;
    feed(d, row.bytes);
    drain(d, keys);
    EXPECT_EQ(names(keys), names(row.before));
    EXPECT_TRUE(d.pending());
    d.timeout();
    EXPECT_FALSE(d.pending());
    keys.clear();
    drain(d, keys);
    EXPECT_EQ(names(keys), names(row.after));
    EXPECT_FALSE(d.pending());
    // What comes next decodes from scratch.
    feed(d, "\033[Dz");
    keys.clear();
    drain(d, keys);
    EXPECT_EQ(names(keys), names({k(kLeft), ch('z')}));
  }
}

TEST(KeyDecoder, WaitRunsOutOnTheBytesThatWereThere) {
  // Bytes fed after the wait ran out do not complete the sequence before it.
  KeyDecoder d;
  std::vector<Key> keys;
  feed(d, "\033");
  d.timeout();
  feed(d, "[D");
  drain(d, keys);
  EXPECT_EQ(names(keys), names({k(kEraseLine), ch('['), ch('D')}));

  // Keys complete before the wait are not changed by it, nor is a later Esc.
  KeyDecoder e;
  keys.clear();
  feed(e, "a\033[D");
  e.timeout();
  feed(e, "\033");
  drain(e, keys);
  EXPECT_EQ(names(keys), names({ch('a'), k(kLeft)}));
  EXPECT_TRUE(e.pending());
}

TEST(KeyDecoder, TimeoutWithNothingPendingChangesNothing) {
  KeyDecoder d;
  d.timeout();
  EXPECT_FALSE(d.pending());
  EXPECT_FALSE(d.next());
  feed(d, "\033");
  EXPECT_TRUE(d.pending());
  EXPECT_FALSE(d.next());
  feed(d, "OC");
  std::optional<Key> key = d.next();
  ASSERT_TRUE(key);
  EXPECT_EQ(key->code, kRight);
}

TEST(KeyDecoder, PendingOnlyForAnUnfinishedEnd) {
  KeyDecoder d;
  EXPECT_FALSE(d.pending());
  feed(d, "a");
  EXPECT_FALSE(d.pending());
  feed(d, "\033[");
  EXPECT_TRUE(d.pending());  // after the 'a' still to be taken
  std::optional<Key> key = d.next();
  ASSERT_TRUE(key);
  EXPECT_EQ(*key, ch('a'));
  EXPECT_FALSE(d.next());
  EXPECT_TRUE(d.pending());
}

TEST(KeyDecoder, ClearForgetsEverything) {
  KeyDecoder d;
  feed(d, "ab\033[1;");
  d.clear();
  EXPECT_FALSE(d.pending());
  EXPECT_FALSE(d.next());
  feed(d, "\033[D");
  std::optional<Key> key = d.next();
  ASSERT_TRUE(key);
  EXPECT_EQ(key->code, kLeft);

  // A wait that ran out before clear() does not apply to what comes after.
  feed(d, "\033");
  d.timeout();
  d.clear();
  feed(d, "\033");
  EXPECT_FALSE(d.next());
  EXPECT_TRUE(d.pending());
}

TEST(KeyDecoder, RandomBytesNeverLeaveItStuck) {
  // Bytes that make sequences likely, and any byte now and then.
  const std::string common = "\033\033\033[[[OOO0123456789;;:~^$@ABCDFHPQRSabcdu \r\x03\x7f";
  std::mt19937 random(12345);
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    KeyDecoder d(round % 2 == 0 ? 127 : 0);
    size_t fed = 0;
    size_t taken = 0;
    while (fed < 3000) {
      size_t chunk = 1 + random() % 8;
      for (size_t i = 0; i < chunk; ++i, ++fed) {
        uint8_t byte = random() % 4 == 0 ? static_cast<uint8_t>(random() % 256)
                                         : static_cast<uint8_t>(common[random() % common.size()]);
        d.feed(byte);
      }
      while (d.next()) ++taken;
      if (random() % 4 == 0) {
        d.timeout();
        while (d.next()) ++taken;
        EXPECT_FALSE(d.pending());
      }
    }
    d.timeout();
    while (d.next()) ++taken;
    EXPECT_FALSE(d.pending());
    EXPECT_FALSE(d.next());
    EXPECT_GT(taken, 0u);
    EXPECT_LE(taken, fed);
  }
}

TEST(KeyDecoder, RandomBytesFedWithoutTakingKeys) {
  std::mt19937 random(777);
  KeyDecoder d;
  for (int i = 0; i < 5000; ++i) d.feed(static_cast<uint8_t>(random() % 256));
  d.timeout();
  EXPECT_FALSE(d.pending());
  int taken = 0;
  while (d.next()) ++taken;
  EXPECT_GT(taken, 0);
  EXPECT_LE(taken, 5000);
  EXPECT_FALSE(d.pending());
}

TEST(KeyDecoder, C1ControlsOfAUtf8TerminalAreTheir7BitForms) {
  expectKeys(
      {
          // The device attributes as a terminal sends them with 8-bit controls.
          {"ab\x9b?62;22ccd", {ch('a'), ch('b'), ch('c'), ch('d')}},
          {"ab\xc2\x9b?62;22ccd", {ch('a'), ch('b'), ch('c'), ch('d')}},
          // CSI and SS3 keys.
          {"\x9b"
           "D\xc2\x9b"
           "3~\x8f"
           "C\xc2\x8f"
           "F",
           {k(kLeft), k(kDelete), k(kRight), k(kEnd)}},
          // Control strings, ended by ST in either form, or BEL for OSC.
          {"\x90"
           "1$r2 q\x9c"
           "a",
           {ch('a')}},
          {"\xc2\x90"
           "1+r544e\xc2\x9c"
           "a",
           {ch('a')}},
          {"\033P1$r2 q\x9c"
           "a",
           {ch('a')}},
          {"\x9d"
           "11;rgb:0000/0000/0000\x07"
           "a",
           {ch('a')}},
          {"\x9d"
           "0;caf\xc3\xa9 \xc5\x9c\x9c"
           "a",
           {ch('a')}},  // text in the string: its continuation bytes are no ST
          {"\xc2\x9f"
           "Gi=1;OK\xc2\x9c"
           "a",
           {ch('a')}},
          {"\x9e"
           "x\x9c\x98"
           "y\x9c"
           "a",
           {ch('a')}},
          // Other C1 controls, ST outside a string among them: one beep.
          {"a\x9c"
           "b\x85\xc2\x80",
           {ch('a'), k(kBeep), ch('b'), k(kBeep), k(kBeep)}},
          // After a whole character a C1 control is one; after a broken one,
          // a stray byte.
          {"\xc3\xa9\x9b"
           "D",
           {ch('\x82'), k(kLeft)}},
          {"\xe0\x9b"
           "D",
           {k(kBeep), k(kBeep), ch('D')}},
      },
      kUtf8);
}

TEST(KeyDecoder, C1AnswersAreTakenWhileAwaited) {
  KeyDecoder d(DecoderMode{127, true, true});
  feed(d,
       "x\x90"
       "1$r4 q\x9c\x9b?64;1c"
       "y");
  std::vector<Key> keys;
  drain(d, keys);
  EXPECT_EQ(names(keys), names({ch('x'), ch('y')}));
  EXPECT_EQ(d.reportedShape(), 4);
  EXPECT_TRUE(d.answered());
}

TEST(KeyDecoder, BytesPast127StayCodePageCharactersWithoutUtf8) {
  expectKeys({{"a\x9b?6c", {ch('a'), ch('\x9b'), ch('?'), ch('6'), ch('c')}},
              {"\x90\x9c\x9d", {ch('\x90'), ch('\x9c'), ch('\x9d')}}});
}

TEST(KeyDecoder, ReportsThatAreNoKeyPresses) {
  for (const DecoderMode mode : {DecoderMode{}, kUtf8}) {
    SCOPED_TRACE(mode.utf8 ? "UTF-8" : "bytes");
    expectKeys(
        {
            // Focus in and out.
            {"a\033[Ib\033[Oc", {ch('a'), ch('b'), ch('c')}},
            // X10 mouse: CSI M and three bytes of any value.
            {"a\033[M !!b", {ch('a'), ch('b')}},
            {"a\033[M\x20\x9b\xc2"
             "b",
             {ch('a'), ch('b')}},
            {"a\033[M\033[Db", {ch('a'), ch('b')}},
            // SGR and urxvt mouse.
            {"a\033[<0;10;5M\033[<0;10;5mb", {ch('a'), ch('b')}},
            {"a\033[<64;300;200Mb", {ch('a'), ch('b')}},
            {"a\033[32;10;5Mb", {ch('a'), ch('b')}},
            // Keys released (kitty's event type 3); pressed (1) and repeated
            // (2) are keys.
            {"a\033[97;1:3ub", {ch('a'), ch('b')}},
            {"\033[13;1:3u\033[1;1:3D\033[3;5:3~\033[1;5:3C", {}},
            {"\033[1;1:1D\033[1;5:2C\033[13;5:1u", {k(kLeft), k(kWordRight), k(kCtrlEnter)}},
        },
        mode);
  }
}

/// The clock the timed rows run on.
int64_t gNow = 0;
int64_t fakeClock() { return gNow; }

/// One step of a timed row: at `at` ms, one read of `bytes`, or (none) the
/// wait for more running out.
struct Step {
  int64_t at;
  std::string bytes;
};

struct TimedRow {
  std::string name;
  bool asked;  ///< the answers were asked for at time 0
  std::vector<Step> steps;
  std::vector<Key> keys;
  int shape = -1;
  bool answered = false;
};

void expectTimedKeys(const std::vector<TimedRow>& rows, bool utf8 = false) {
  for (const TimedRow& row : rows) {
    SCOPED_TRACE(row.name);
    gNow = 0;
    KeyDecoder d(DecoderMode{127, utf8, false, fakeClock});
    if (row.asked) d.expectReplies();
    std::vector<Key> keys;
    for (const Step& step : row.steps) {
      gNow = step.at;
      if (step.bytes.empty()) {
        d.timeout();
      } else {
        d.feed(std::string_view(step.bytes));
      }
      drain(d, keys);
    }
    // Long after: whatever is left is decided.
    gNow += 2 * kReplyWindowMs;
    d.timeout();
    drain(d, keys);
    EXPECT_EQ(names(keys), names(row.keys));
    EXPECT_EQ(d.reportedShape(), row.shape);
    EXPECT_EQ(d.answered(), row.answered);
    EXPECT_FALSE(d.pending());
  }
}

TEST(KeyDecoder, KeysTypedAfterAnAltKeyThatBeginsAControlString) {
  std::vector<TimedRow> rows;
  for (const std::string alt : {"\033P", "\033]", "\033_", "\033^", "\033X"}) {
    const std::string name = escaped(alt);
    rows.push_back({name + ", then typing",
                    false,
                    {{0, "a"}, {30, alt}, {60, "b"}, {90, "c"}},
                    {ch('a'), k(kBeep), ch('b'), ch('c')}});
    std::vector<Step> held = {{0, alt}};
    std::vector<Key> heldKeys = {k(kBeep)};
    for (int i = 1; i <= 20; ++i) {
      held.push_back({30 * i, "x"});
      heldKeys.push_back(ch('x'));
    }
    rows.push_back({name + ", then a key held", false, held, heldKeys});
    rows.push_back({name + ", then Enter", false, {{0, alt}, {20, "\r"}}, {k(kBeep), k(kEnter)}});
    rows.push_back(
        {name + ", then Ctrl+C", false, {{0, alt}, {20, "\x03"}}, {k(kBeep), k(kBreak)}});
    rows.push_back(
        {name + ", then an arrow key", false, {{0, alt}, {20, "\033[D"}}, {k(kBeep), k(kLeft)}});
    // Nothing follows: the wait runs out on it, and it is nothing.
    rows.push_back({name + ", then a pause", false, {{0, alt}, {40, ""}, {100, "a"}}, {ch('a')}});
    // While the answers are outstanding too.
    rows.push_back({name + ", then typing, answers outstanding",
                    true,
                    {{5, alt}, {40, "a"}, {70, "b"}},
                    {k(kBeep), ch('a'), ch('b')}});
  }
  rows.push_back({"Alt+Shift+P, then what may begin the shape's answer",
                  true,
                  {{5, "\033P"}, {40, "1"}, {70, "$"}, {100, "a"}},
                  {k(kBeep), ch('1'), ch('$'), ch('a')}});
  // What a terminal sends comes in one read, or in reads close together.
  rows.push_back({"a control string in one read",
                  false,
                  {{0, "\033P1+r544e=787465726d\033\\"}, {30, "a"}},
                  {ch('a')}});
  rows.push_back({"a control string in reads close together",
                  false,
                  {{0, "\033]"}, {3, "11;rgb:0000/00"}, {6, "00/0000\a"}, {30, "a"}},
                  {ch('a')}});
  rows.push_back({"a control string cut after its start",
                  false,
                  {{0, "\033]11;rgb:00"}, {50, "00/0000/0000\033\\"}, {80, "a"}},
                  {ch('a')}});
  expectTimedKeys(rows);
  // The C1 forms of a UTF-8 terminal alike.
  expectTimedKeys(
      {{"C1 DCS, then typing", false, {{0, "\x90"}, {30, "a"}}, {k(kBeep), ch('a')}},
       {"C1 OSC encoded, then typing", false, {{0, "\xc2\x9d"}, {30, "a"}}, {k(kBeep), ch('a')}}},
      true);
}

/// Takes keys, at most `limit` of them: a decoder that gives keys without
/// end must fail the test, not hang it.
void drainAtMost(KeyDecoder& d, std::vector<Key>& keys, size_t limit) {
  for (size_t n = 0; n < limit; ++n) {
    std::optional<Key> key = d.next();
    if (!key) return;
    keys.push_back(*key);
  }
}

TEST(KeyDecoder, ALongAwaitedAnswerCutShortAfterTheWaitEnds) {
  // The beginning of the device attributes, longer than what is kept of an
  // open sequence, held across the wait and shortened as it grows, then
  // bytes that depart from it: it ends, and so do the keys.
  for (bool utf8 : {false, true}) {
    gNow = 0;
    KeyDecoder d(DecoderMode{127, utf8, false, fakeClock});
    d.expectReplies();
    std::vector<Key> keys;
    feed(d, "\033[?" + std::string(200, '1'));
    gNow = 45;
    d.timeout();
    drainAtMost(d, keys, 400);
    for (char c : std::string(100, '2') + "x") {
      d.feed(static_cast<uint8_t>(c));
      drainAtMost(d, keys, 400);
    }
    gNow = 2 * kReplyWindowMs;
    d.timeout();
    drainAtMost(d, keys, 400);
    EXPECT_LE(keys.size(), 302u);
    EXPECT_FALSE(d.pending());
    ASSERT_FALSE(keys.empty());
    EXPECT_EQ(names({keys.back()}), names({ch('x')}));
  }
}

TEST(KeyDecoder, AnAwaitedAnswerWaitsForItsRestForASecond) {
  expectTimedKeys({
      {"device attributes in two parts",
       true,
       {{5, "\033[?62;"}, {45, ""}, {85, ""}, {300, "22c"}, {350, "ab"}},
       {ch('a'), ch('b')},
       -1,
       true},
      {"cursor shape split before its ST",
       true,
       {{5, "xy\033P1$r2 q"}, {45, ""}, {300, "\033\\\033[?62;22c"}, {350, "cd"}},
       {ch('x'), ch('y'), ch('c'), ch('d')},
       2,
       true},
      {"cursor shape split inside its ST",
       true,
       {{5, "\033P1$r2 q\033"}, {45, ""}, {300, "\\"}, {340, ""}, {600, "\033[?6c"}},
       {},
       2,
       true},
      {"split after the ESC",
       true,
       {{5, "\033"}, {45, ""}, {200, "[?6"}, {240, ""}, {500, "4;1c"}},
       {},
       -1,
       true},
      {"refused, in parts", true, {{5, "\033P0$"}, {45, ""}, {900, "r\033\\"}}, {}, -1, false},
      // A string that departs from the awaited forms waits no longer.
      {"an answer of another content, left open",
       true,
       {{5, "\033P1$r garbage 28c"}, {45, ""}, {300, "ab"}},
       {ch('a'), ch('b')}},
      // Typed meanwhile, and no answer: the keys come once they depart from
      // the answer's form.
      {"Esc, then a letter",
       true,
       {{5, "ab\033"}, {45, ""}, {100, "x"}},
       {ch('a'), ch('b'), k(kEraseLine), ch('x')}},
      {"Esc, then nothing", true, {{5, "\033"}, {45, ""}, {1005, ""}}, {k(kEraseLine)}},
      {"an arrow key", true, {{5, "\033[D"}}, {k(kLeft)}},
      // Once the second has passed, the beginning of an answer is dropped
      // at the wait.
      {"past the second", true, {{5, "\033[?6"}, {45, ""}, {1000, ""}, {1100, "a"}}, {ch('a')}},
      // Once the device attributes have come, nothing more is outstanding.
      {"after the answers",
       true,
       {{5, "\033[?6c"}, {10, "\033"}, {50, ""}, {60, "x"}},
       {k(kEraseLine), ch('x')},
       -1,
       true},
      // Not asked for: the wait decides at once.
      {"not asked", false, {{5, "\033[?6"}, {45, ""}, {300, "2c"}}, {ch('2'), ch('c')}},
  });
}

}  // namespace

namespace {

/// Every answer of the terminals' kinds, spelt with 7-bit controls.
struct AnswerRow {
  std::string what;
  std::string bytes;
  bool awaited = false;  ///< one the program asks for
  int shape = -1;        ///< the shape it reports while asked for
};

const AnswerRow kAnswerRows[] = {
    {"cursor shape", "\033P1$r2 q\033\\", true, 2},
    {"cursor shape, the other 1", "\033P0$r6 q\033\\", true, 6},
    {"cursor shape refused", "\033P0$r\033\\", true, -1},
    {"device attributes", "\033[?62;22c", true},
    {"device control string", "\033P1+r544e=787465726d\033\\"},
    {"operating system command", "\033]11;rgb:0000/0000/0000\033\\"},
    {"operating system command ended by BEL", "\033]11;rgb:ffff/ffff/ffff\a"},
    {"application program command", "\033_Gi=1;OK\033\\"},
    {"privacy message", "\033^secret\033\\"},
    {"start of string", "\033Xtext\033\\"},
    {"focus in", "\033[I"},
    {"focus out", "\033[O"},
    {"mouse, modes 9 and 1000", "\033[M !!"},
    {"mouse pressed, mode 1006", "\033[<0;10;5M"},
    {"mouse released, mode 1006", "\033[<0;10;5m"},
    {"mouse, mode 1015", "\033[32;10;5M"},
    {"key released (kitty)", "\033[97;1:3u"},
    {"arrow released (kitty)", "\033[1;5:3D"},
    {"secondary device attributes", "\033[>0;95;0c"},
    {"cursor position", "\033[12;40R"},
    {"private mode report", "\033[?2026;2$y"},
    {"mode report", "\033[4;2$y"},
    {"colour scheme report", "\033[?997;1n"},
};

/// The answer with its controls as one byte each (`prefix` empty) or as
/// UTF-8 characters (`prefix` 0xC2): ESC and x become x + 0x40.
std::string withC1(const std::string& bytes, const std::string& prefix) {
  std::string out;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\033' && i + 1 < bytes.size()) {
      out += prefix;
      out += static_cast<char>(bytes[i + 1] + 0x40);
      ++i;
    } else {
      out += bytes[i];
    }
  }
  return out;
}

struct Form {
  const char* name;
  std::string prefix;  ///< "\033" for 7-bit controls
  bool utf8;
};

const Form kForms[] = {
    {"7-bit", "\033", false},
    {"7-bit, UTF-8 terminal", "\033", true},
    {"8-bit", "", true},
    {"UTF-8 C1", "\xc2", true},
};

std::string inForm(const std::string& bytes, const Form& form) {
  return form.prefix == "\033" ? bytes : withC1(bytes, form.prefix);
}

TEST(KeyDecoder, AnswersInEveryFormSplitAnywhereAreNoKeys) {
  for (const Form& form : kForms) {
    for (const AnswerRow& row : kAnswerRows) {
      const std::string bytes = inForm(row.bytes, form);
      const bool attributes = row.what == "device attributes";
      std::vector<TimedRow> rows;
      for (size_t split = 0; split < bytes.size(); ++split) {
        std::string first = "a";
        first.append(bytes, 0, split);
        const std::string second = bytes.substr(split) + "b";
        std::string at = " split after ";
        at += std::to_string(split);
        // Unasked, in reads close together as a terminal's write comes.
        rows.push_back({row.what + at + ", unasked",
                        false,
                        {{0, first}, {3, second}},
                        {ch('a'), ch('b')},
                        -1,
                        attributes});
        // Asked for: the answers awaited hold across the wait for a lone
        // Esc; the others come in reads close together.
        if (row.awaited) {
          rows.push_back({row.what + at + ", awaited, 60 ms apart",
                          true,
                          {{5, first}, {45, ""}, {65, second}},
                          {ch('a'), ch('b')},
                          row.shape,
                          attributes});
        } else {
          rows.push_back({row.what + at + ", while answers are awaited",
                          true,
                          {{5, first}, {8, second}},
                          {ch('a'), ch('b')},
                          -1,
                          attributes});
        }
      }
      SCOPED_TRACE(std::string(form.name) + ": " + escaped(bytes));
      expectTimedKeys(rows, form.utf8);
    }
  }
}

TEST(KeyDecoder, AltWithEveryPrintableByteInOneReadIsOneKey) {
  for (int b = 0x20; b <= 0x7e; ++b) {
    const char c = static_cast<char>(b);
    // '[' and 'O' begin sequences; Esc and a control string's first byte
    // are Alt only when a later read finds them alone.
    if (std::string("[OP]_^X").find(c) != std::string::npos) continue;
    SCOPED_TRACE(escaped(std::string(1, c)));
    expectKeys({{"x\033" + std::string(1, c) + "y", {ch('x'), k(kBeep), ch('y')}}});
    expectKeys({{"x\033" + std::string(1, c) + "y", {ch('x'), k(kBeep), ch('y')}}}, kUtf8);
    // A lone Esc in a read of its own, the key a while after: Esc erases.
    expectTimedKeys({{"Esc, then the key 20 ms after",
                      false,
                      {{0, "x\033"}, {20, std::string(1, c)}},
                      {ch('x'), k(kEraseLine), ch(c)}},
                     {"Esc, the wait, then the key",
                      false,
                      {{0, "x\033"}, {40, ""}, {90, std::string(1, c)}},
                      {ch('x'), k(kEraseLine), ch(c)}}});
  }
}

/// The keys of bytes fed all at once, and byte by byte with the keys taken
/// after each byte, must be the same.
void expectSameKeysHoweverSplit(const std::string& bytes, DecoderMode mode) {
  KeyDecoder whole(mode);
  std::vector<Key> wholeKeys;
  feed(whole, bytes);
  whole.timeout();
  drain(whole, wholeKeys);
  KeyDecoder single(mode);
  std::vector<Key> singleKeys;
  for (char c : bytes) {
    single.feed(static_cast<uint8_t>(c));
    drain(single, singleKeys);
  }
  single.timeout();
  drain(single, singleKeys);
  EXPECT_EQ(names(singleKeys), names(wholeKeys));
}

TEST(KeyDecoder, LongOpenStringsAndSequencesEndAsTheyWouldWhole) {
  // A control string left open, then bytes that are not UTF-8: cut short
  // in the middle, its text must still end at the same byte.
  const std::string found = "\x21\x80\x83\x1b\x1b\x5b\x24\xc2\xa0\x3b\x1b\x50\xac" +
                            std::string(14, '\0') + "\x08" + std::string(39, '\0') + "\x19" +
                            std::string(18, '\xff') + "\x76\x9d\x9c\xec\xe4";
  expectSameKeysHoweverSplit(found, DecoderMode{8, true});
  for (const DecoderMode mode : {DecoderMode{}, kUtf8}) {
    SCOPED_TRACE(mode.utf8 ? "UTF-8" : "bytes");
    for (const std::string& text : {std::string(100, 'x') + "\xc5", std::string(100, 'x') + "\xe4",
                                    std::string(100, '\xff'), std::string(100, 'x') + "\xc2"}) {
      expectSameKeysHoweverSplit("\033P" + text + "\x9c" + "ab\033\\cd", mode);
      expectSameKeysHoweverSplit("\033]" + text + "\x9c\x9c" + "ab\acd", mode);
    }
    // A string ended by the raw C1 terminator after text of stray bytes:
    // what follows is read afresh, shortened or not.
    expectSameKeysHoweverSplit("\x98" + std::string(20, 'a') + std::string(50, '\xff') +
                                   std::string(10, '\x98') +
                                   "\x9c\x9b"
                                   "Dx",
                               mode);
    // An intermediate byte or a parameter other than a digit far into a
    // sequence still counts: '$' after it is no rxvt final.
    expectSameKeysHoweverSplit("\033[" + std::string(100, '1') + "&$r+02", mode);
    expectSameKeysHoweverSplit("\033[" + std::string(100, '1') + ";2$yq", mode);
    expectSameKeysHoweverSplit("\033[" + std::string(100, '1') + "$q", mode);
  }
}

}  // namespace
