#include "io/keys/key_decoder.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "io/screen/code_page.h"

namespace {

constexpr uint8_t kEsc = 27;
constexpr uint8_t kBel = 7;
constexpr uint8_t kBackspaceByte = 8;

/// C1 controls: 0x80 to 0x9F, each the 7-bit form ESC and (code - 0x40).
constexpr uint8_t kFirstC1 = 0x80;
constexpr uint8_t kLastC1 = 0x9F;
constexpr uint8_t kC1Offset = 0x40;
constexpr uint8_t kStringTerminator = 0x9C;
/// The UTF-8 lead byte of U+0080 to U+00BF.
constexpr uint8_t kLatin1Lead = 0xC2;

/// xterm's mouse reports: X10's CSI M and three bytes, SGR's CSI < ... M or m.
constexpr size_t kX10ReportLength = 6;
/// kitty's event type (the sub-parameter after the modifiers) of a key released.
constexpr std::string_view kReleaseEvent = "3";

/// No key's sequence is longer: a longer one is a terminal's report.
constexpr size_t kMaxSequence = 32;

/// Of a sequence or control string still open, the first this many bytes
/// are kept (enough to tell what it is) and its last byte; the bytes between
/// are dropped as they come, however many there are.
constexpr size_t kMaxKept = 64;

/// Bytes held for a caller that feeds without taking keys; more are dropped.
constexpr size_t kMaxBuffered = 4096;

/// Bits of (m - 1) in xterm's modifier parameter.
constexpr int kShiftBit = 1;
constexpr int kCtrlBit = 4;

/// xterm's modifyOtherKeys form CSI 27;m;k~ is key k with modifier m.
constexpr int kModifyOtherKeys = 27;

/// Parameters are clamped here so that long digit runs cannot overflow.
constexpr int kMaxParameter = 9999;

/// How a sequence begins: ESC '[', ESC 'O', or the Linux console's ESC '[' '['.
enum class Intro : uint8_t { kCsi, kSs3, kLinux };

/// One key of the terminals' sequences. Letter keys have number 1 (the first
/// parameter of CSI 1;mX); '~' and 'u' keys are told apart by their number.
/// A kChar key stores `byte`.
struct SequenceKey {
  Intro intro;
  char final;
  int number;
  KeyCode plain;
  KeyCode withCtrl;
  char byte = 0;
};

using enum KeyCode;

/// The keys that do something here. A sequence not in the table beeps: so
/// do Up and Down (CSI and SS3 A, B; rxvt's a, b), keypad 5 (E), Page Up and
/// Page Down (CSI 5~, 6~) and the keypad's 2, 3, 5, 8 and 9 (SS3 r s u x y).
constexpr SequenceKey kSequenceKeys[] = {
    // Cursor keys, normal and application mode (xterm, VTE, kitty, tmux, screen).
    {Intro::kCsi, 'C', 1, kRight, kWordRight},
    {Intro::kCsi, 'D', 1, kLeft, kWordLeft},
    {Intro::kCsi, 'H', 1, kHome, kBeep},
    {Intro::kCsi, 'F', 1, kEnd, kEraseToEnd},
    {Intro::kSs3, 'C', 1, kRight, kWordRight},
    {Intro::kSs3, 'D', 1, kLeft, kWordLeft},
    {Intro::kSs3, 'H', 1, kHome, kBeep},
    {Intro::kSs3, 'F', 1, kEnd, kEraseToEnd},
    // rxvt: SS3 a-d are Ctrl+arrows, CSI a-d Shift+arrows.
    {Intro::kSs3, 'c', 1, kWordRight, kWordRight},
    {Intro::kSs3, 'd', 1, kWordLeft, kWordLeft},
    {Intro::kCsi, 'c', 1, kRight, kWordRight},
    {Intro::kCsi, 'd', 1, kLeft, kWordLeft},
    // The keypad in keypad transmit mode: Enter, the operators, and the keys
    // 0 to 9 and '.' as the editing keys they are on a PC keypad with Num
    // Lock off (with it on, terminals send the digits themselves).
    {Intro::kSs3, 'M', 1, kEnter, kCtrlEnter},
    {Intro::kSs3, 'I', 1, kTab, kTab},
    {Intro::kSs3, 'j', 1, kChar, kChar, '*'},
    {Intro::kSs3, 'k', 1, kChar, kChar, '+'},
    {Intro::kSs3, 'l', 1, kChar, kChar, ','},
    {Intro::kSs3, 'm', 1, kChar, kChar, '-'},
    {Intro::kSs3, 'o', 1, kChar, kChar, '/'},
    {Intro::kSs3, 'X', 1, kChar, kChar, '='},
    {Intro::kSs3, 'n', 1, kDelete, kDelete},    // .
    {Intro::kSs3, 'p', 1, kInsert, kInsert},    // 0
    {Intro::kSs3, 'q', 1, kEnd, kEraseToEnd},   // 1
    {Intro::kSs3, 't', 1, kLeft, kWordLeft},    // 4
    {Intro::kSs3, 'v', 1, kRight, kWordRight},  // 6
    {Intro::kSs3, 'w', 1, kHome, kBeep},        // 7
    // Editing keys, VT220 style (rxvt's ^ $ @ forms are looked up as '~').
    {Intro::kCsi, '~', 1, kHome, kBeep},
    {Intro::kCsi, '~', 2, kInsert, kInsert},
    {Intro::kCsi, '~', 3, kDelete, kDelete},
    {Intro::kCsi, '~', 4, kEnd, kEraseToEnd},
    {Intro::kCsi, '~', 7, kHome, kBeep},
    {Intro::kCsi, '~', 8, kEnd, kEraseToEnd},
    // F1 to F4 as SS3 (xterm) and CSI (xterm with modifiers).
    {Intro::kSs3, 'P', 1, kFunction, kFunction},
    {Intro::kSs3, 'Q', 1, kFunction, kFunction},
    {Intro::kSs3, 'R', 1, kFunction, kFunction},
    {Intro::kSs3, 'S', 1, kFunction, kFunction},
    {Intro::kCsi, 'P', 1, kFunction, kFunction},
    {Intro::kCsi, 'Q', 1, kFunction, kFunction},
    {Intro::kCsi, 'R', 1, kFunction, kFunction},
    {Intro::kCsi, 'S', 1, kFunction, kFunction},
    // F1 to F12 and the shifted F keys of rxvt and the Linux console.
    {Intro::kCsi, '~', 11, kFunction, kFunction},
    {Intro::kCsi, '~', 12, kFunction, kFunction},
    {Intro::kCsi, '~', 13, kFunction, kFunction},
    {Intro::kCsi, '~', 14, kFunction, kFunction},
    {Intro::kCsi, '~', 15, kFunction, kFunction},
    {Intro::kCsi, '~', 17, kFunction, kFunction},
    {Intro::kCsi, '~', 18, kFunction, kFunction},
    {Intro::kCsi, '~', 19, kFunction, kFunction},
    {Intro::kCsi, '~', 20, kFunction, kFunction},
    {Intro::kCsi, '~', 21, kFunction, kFunction},
    {Intro::kCsi, '~', 23, kFunction, kFunction},
    {Intro::kCsi, '~', 24, kFunction, kFunction},
    {Intro::kCsi, '~', 25, kFunction, kFunction},
    {Intro::kCsi, '~', 26, kFunction, kFunction},
    {Intro::kCsi, '~', 28, kFunction, kFunction},
    {Intro::kCsi, '~', 29, kFunction, kFunction},
    {Intro::kCsi, '~', 31, kFunction, kFunction},
    {Intro::kCsi, '~', 32, kFunction, kFunction},
    {Intro::kCsi, '~', 33, kFunction, kFunction},
    {Intro::kCsi, '~', 34, kFunction, kFunction},
    // Linux console F1 to F5.
    {Intro::kLinux, 'A', 1, kFunction, kFunction},
    {Intro::kLinux, 'B', 1, kFunction, kFunction},
    {Intro::kLinux, 'C', 1, kFunction, kFunction},
    {Intro::kLinux, 'D', 1, kFunction, kFunction},
    {Intro::kLinux, 'E', 1, kFunction, kFunction},
    // Enter by key code (kitty CSI 13;mu, xterm CSI 27;m;13~): Ctrl+Enter.
    {Intro::kCsi, 'u', 13, kEnter, kCtrlEnter},
};

/// CSI finals whose first parameter is the key number. rxvt marks modifiers
/// with the final instead of a parameter: ^ Ctrl, $ Shift, @ Ctrl+Shift.
struct NumberedFinal {
  char final;
  char lookUpAs;
  int modifierBits;
};

constexpr NumberedFinal kNumberedFinals[] = {
    {'~', '~', 0}, {'^', '~', kCtrlBit}, {'$', '~', kShiftBit}, {'@', '~', kCtrlBit | kShiftBit},
    {'u', 'u', 0},
};

/// A key read from the front of some bytes and how many bytes it took; or a
/// reply, which is no key.
struct KeyBytes {
  Key key;
  size_t length = 0;
  Reply reply = Reply::kNone;
  int shape = -1;  ///< for kShape: the cursor shape reported, -1 for none
};

constexpr Key kBeepKey{kBeep, 0};

/// A sequence read up to its final byte.
struct Sequence {
  Intro intro = Intro::kCsi;
  std::string_view parameters;
  std::string_view intermediates;
  char final = 0;
};

/// What scanning an escape sequence found: a whole sequence, the need for
/// more bytes, or bytes to drop as one unknown key (a malformed sequence, or
/// the part before a control byte that cut it short).
struct Scan {
  enum Outcome { kComplete, kNeedMore, kUnknown } outcome = kNeedMore;
  size_t length = 0;
  Sequence sequence;
};

bool isControl(uint8_t b) { return b < 0x20; }
bool isParameter(uint8_t b) { return b >= 0x30 && b <= 0x3F; }
bool isIntermediate(uint8_t b) { return b >= 0x20 && b <= 0x2F; }
bool isFinal(uint8_t b) { return b >= 0x40 && b <= 0x7E; }
bool isDigit(uint8_t b) { return b >= '0' && b <= '9'; }

Scan unknown(size_t length) { return Scan{Scan::kUnknown, length, {}}; }
Scan needMore() { return Scan{Scan::kNeedMore, 0, {}}; }

/// The Linux console's ESC '[' '[' X: one byte after the second '['.
Scan scanLinux(std::string_view bytes) {
  if (bytes.size() < 4) return needMore();
  uint8_t b = static_cast<uint8_t>(bytes[3]);
  if (isControl(b)) return unknown(3);
  if (!isFinal(b)) return unknown(4);
  return Scan{Scan::kComplete, 4, Sequence{Intro::kLinux, {}, {}, static_cast<char>(b)}};
}

/// ESC '[' or ESC 'O' (bytes[1] says which), parameter bytes, for CSI also
/// intermediate bytes, then a final byte. After digits alone, '$' is rxvt's
/// Shift final rather than an intermediate.
Scan scanSequence(std::string_view bytes) {
  const bool csi = bytes[1] == '[';
  if (csi && bytes.size() > 2 && bytes[2] == '[') return scanLinux(bytes);
  const size_t start = 2;
  size_t intermediatesStart = 0;  // 0 while none has come
  bool digitsOnly = true;
  for (size_t i = start;; ++i) {
    if (i == bytes.size()) return needMore();
    uint8_t b = static_cast<uint8_t>(bytes[i]);
    if (isControl(b)) return unknown(i);
    if (isParameter(b) && intermediatesStart == 0) {
      digitsOnly = digitsOnly && isDigit(b);
      continue;
    }
    const bool rxvtShift = csi && b == '$' && intermediatesStart == 0 && i > start && digitsOnly;
    if (isIntermediate(b) && csi && !rxvtShift) {
      if (intermediatesStart == 0) intermediatesStart = i;
      continue;
    }
    if (!isFinal(b) && !rxvtShift) return unknown(i + 1);
    const size_t parametersEnd = intermediatesStart != 0 ? intermediatesStart : i;
    Sequence s{csi ? Intro::kCsi : Intro::kSs3, bytes.substr(start, parametersEnd - start),
               bytes.substr(parametersEnd, i - parametersEnd), static_cast<char>(b)};
    return Scan{Scan::kComplete, i + 1, s};
  }
}

/// Up to three numeric parameters; -1 for one left empty. Sub-parameters
/// after ':' (kitty) are skipped.
struct Parameters {
  std::array<int, 3> values = {-1, -1, -1};
  size_t count = 0;
};

std::optional<Parameters> parseParameters(std::string_view text) {
  Parameters p;
  if (text.empty()) return p;
  p.count = 1;
  bool inSubParameter = false;
  for (char c : text) {
    if (c == ';') {
      if (p.count == p.values.size()) return std::nullopt;
      ++p.count;
      inSubParameter = false;
    } else if (c == ':') {
      inSubParameter = true;
    } else if (!isDigit(static_cast<uint8_t>(c))) {
      return std::nullopt;  // private parameters ('?', '>', ...) are not keys
    } else if (!inSubParameter) {
      int& v = p.values[p.count - 1];
      v = std::min(kMaxParameter, (v < 0 ? 0 : v * 10) + (c - '0'));
    }
  }
  return p;
}

/// The key a whole sequence stands for: kBeep when it is none of the table's.
Key lookUp(const Sequence& s) {
  std::optional<Parameters> p = parseParameters(s.parameters);
  if (!s.intermediates.empty() || !p) return kBeepKey;
  const NumberedFinal* numbered = nullptr;
  if (s.intro == Intro::kCsi) {
    for (const NumberedFinal& n : kNumberedFinals) {
      if (n.final == s.final) numbered = &n;
    }
  }
  char final = s.final;
  int number = 1;
  int modifier = 1;
  int modifierBits = 0;
  if (numbered) {
    // CSI n;m~ (and rxvt's CSI n^ ...): the number is required.
    if (p->count == 0 || p->values[0] < 0) return kBeepKey;
    final = numbered->lookUpAs;
    modifierBits = numbered->modifierBits;
    number = p->values[0];
    modifier = p->values[1];
    if (p->count == 3) {
      if (final != '~' || number != kModifyOtherKeys || p->values[2] < 0) return kBeepKey;
      final = 'u';
      number = p->values[2];
    }
  } else if (p->count > 2) {
    return kBeepKey;
  } else if (p->count == 2) {
    // CSI 1;mX; the first parameter may be left empty.
    number = p->values[0] < 0 ? 1 : p->values[0];
    modifier = p->values[1];
  } else if (p->count == 1) {
    // Old forms put the modifier alone: ESC O 5 P, ESC [ 5 D.
    modifier = p->values[0];
  }
  if (modifier > 1) modifierBits |= modifier - 1;
  const bool ctrl = (modifierBits & kCtrlBit) != 0;
  for (const SequenceKey& k : kSequenceKeys) {
    if (k.intro == s.intro && k.final == final && k.number == number) {
      const KeyCode code = ctrl ? k.withCtrl : k.plain;
      return Key{code, code == kChar ? static_cast<uint8_t>(k.byte) : uint8_t{0}};
    }
  }
  return kBeepKey;
}

/// The content of the terminal's answer to the cursor shape request
/// (DECRQSS for DECSCUSR): '0' or '1' (terminals differ on which means
/// valid) and "$r", then the shape's digits and " q", or nothing for a
/// request it refused. nullopt for a string of another form; -1 for an
/// answer that reports no shape.
std::optional<int> shapeReply(std::string_view content) {
  if (content.size() < 3 || (content[0] != '0' && content[0] != '1') ||
      content.substr(1, 2) != "$r") {
    return std::nullopt;
  }
  std::string_view rest = content.substr(3);
  constexpr std::string_view kShapeEnd = " q";
  if (rest.size() <= kShapeEnd.size() || !rest.ends_with(kShapeEnd)) return -1;
  rest.remove_suffix(kShapeEnd.size());
  int shape = 0;
  for (char c : rest) {
    if (!isDigit(static_cast<uint8_t>(c))) return -1;
    shape = std::min(kMaxParameter, shape * 10 + (c - '0'));
  }
  return shape;
}

/// What only a terminal sends and no key: nothing comes of it.
constexpr KeyBytes dropped(size_t length) {
  return KeyBytes{Key{kIgnored, 0}, length, Reply::kDropped};
}

/// What decoding the key at some position needs besides its bytes.
struct Context {
  const DecoderMode& mode;
  /// The bytes begin with an Esc and a control string's first byte that a
  /// later read found alone: a key typed with Alt, not a control string.
  bool bare = false;
  /// The byte before them is a stray byte of a broken UTF-8 character.
  bool afterStray = false;
};

/// In a UTF-8 locale, the C1 control at bytes[i]: a raw byte 0x80 to 0x9F
/// (unless it follows the broken start of a character: then it is one more
/// stray byte of it), or U+0080 to U+009F encoded. Its code and length;
/// length 0 for none (or for a lone 0xC2 that may begin one).
struct C1 {
  uint8_t code = 0;
  size_t length = 0;
};

bool isC1(uint8_t b) { return b >= kFirstC1 && b <= kLastC1; }

C1 c1At(std::string_view bytes, size_t i, bool afterStray = false) {
  const uint8_t b = static_cast<uint8_t>(bytes[i]);
  if (isC1(b)) return afterStray ? C1{} : C1{b, 1};
  if (b == kLatin1Lead && i + 1 < bytes.size() && isC1(static_cast<uint8_t>(bytes[i + 1]))) {
    return C1{static_cast<uint8_t>(bytes[i + 1]), 2};
  }
  return C1{};
}

/// How many continuation bytes follow the UTF-8 lead byte at bytes[i] (at
/// most as many as it asks for), so that none of them is taken for a C1.
size_t continuationsAt(std::string_view bytes, size_t i) {
  const uint8_t lead = static_cast<uint8_t>(bytes[i]);
  const size_t wanted = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
  size_t n = 0;
  while (n < wanted && i + 1 + n < bytes.size() &&
         (static_cast<uint8_t>(bytes[i + 1 + n]) & 0xC0) == 0x80) {
    ++n;
  }
  return n;
}

/// A control string, which starts with ESC at bytes[0] and P (DCS), ]
/// (OSC), _ (APC), ^ (PM) or X (SOS): its content up to ST (ESC '\\', and
/// in a UTF-8 locale its C1 form), or BEL for OSC. An ESC that is not ST
/// ends the string unfinished and begins what comes next. nullopt while the
/// string is open. Found alone by a later read, the two bytes are one
/// unknown key instead (Alt+Shift+P and the like).
std::optional<KeyBytes> decodeString(std::string_view bytes, const Context& ctx) {
  if (ctx.bare) return KeyBytes{kBeepKey, 2};
  const char kind = bytes[1];
  for (size_t i = 2; i < bytes.size(); ++i) {
    const uint8_t b = static_cast<uint8_t>(bytes[i]);
    if (kind == ']' && b == kBel) return dropped(i + 1);
    size_t terminator = 0;
    if (b == kEsc) {
      if (i + 1 == bytes.size()) return std::nullopt;
      if (bytes[i + 1] != '\\') return dropped(i);
      terminator = 2;
    } else if (ctx.mode.utf8 && b >= kFirstC1) {
      const C1 c = c1At(bytes, i);
      if (c.code != kStringTerminator) {
        i += c.length != 0 ? c.length - 1 : continuationsAt(bytes, i);
        continue;
      }
      terminator = c.length;
    } else {
      continue;
    }
    if (kind == 'P' && ctx.mode.shapeReply) {
      if (std::optional<int> shape = shapeReply(bytes.substr(2, i - 2))) {
        return KeyBytes{Key{kIgnored, 0}, i + terminator, Reply::kShape, *shape};
      }
    }
    return dropped(i + terminator);
  }
  return std::nullopt;
}

/// The byte after ESC that begins a control string. Only the 7-bit forms
/// are known: the program never asks a terminal for 8-bit controls, and
/// bytes 0x80 to 0x9F are continuation bytes on a UTF-8 terminal and code
/// page 437 letters (Ç to ƒ) typed on any other.
bool beginsString(uint8_t b) { return b == 'P' || b == ']' || b == '_' || b == '^' || b == 'X'; }

/// Primary Device Attributes, CSI ? ... c: only ever a terminal's answer.
bool isAttributesReply(const Sequence& s) {
  return s.intro == Intro::kCsi && s.final == 'c' && s.intermediates.empty() &&
         !s.parameters.empty() && s.parameters[0] == '?';
}

/// The second parameter's first sub-parameter: kitty's event type.
std::string_view eventType(std::string_view parameters) {
  const size_t second = parameters.find(';');
  if (second == std::string_view::npos) return {};
  std::string_view field = parameters.substr(second + 1);
  field = field.substr(0, field.find(';'));
  const size_t sub = field.find(':');
  if (sub == std::string_view::npos) return {};
  field = field.substr(sub + 1);
  return field.substr(0, field.find(':'));
}

/// What a terminal reports that is no key press: a change of focus (CSI I,
/// CSI O), a mouse report (SGR's CSI < b;x;y M or m, urxvt's CSI b;x;y M),
/// a key released (kitty's event type 3).
bool isReport(const Sequence& s) {
  if (s.intro != Intro::kCsi || !s.intermediates.empty()) return false;
  if (s.parameters.empty()) return s.final == 'I' || s.final == 'O';
  if (s.parameters[0] == '<') return s.final == 'M' || s.final == 'm';
  if (s.final == 'M') {
    std::optional<Parameters> p = parseParameters(s.parameters);
    return p && p->count == 3;
  }
  return eventType(s.parameters) == kReleaseEvent;
}

/// The key that begins with ESC at bytes[0]; nullopt while more bytes may
/// change it.
std::optional<KeyBytes> decodeEscape(std::string_view bytes, const Context& ctx) {
  if (bytes.size() < 2) return std::nullopt;
  uint8_t next = static_cast<uint8_t>(bytes[1]);
  if (beginsString(next)) return decodeString(bytes, ctx);
  // Only '[' and 'O' begin a key's sequence. After Esc, any other byte
  // (another ESC, a control byte, a letter typed quickly) is a key of its
  // own, and the Esc was the Esc key.
  if (next != '[' && next != 'O') return KeyBytes{keyForByte(kEsc), 1};
  Scan scan = scanSequence(bytes);
  switch (scan.outcome) {
    case Scan::kNeedMore:
      return std::nullopt;
    case Scan::kUnknown:
      return KeyBytes{kBeepKey, scan.length};
    case Scan::kComplete:
      break;
  }
  if (isAttributesReply(scan.sequence)) {
    return KeyBytes{Key{kIgnored, 0}, scan.length, Reply::kAttributes};
  }
  const Sequence& s = scan.sequence;
  if (s.intro == Intro::kCsi && s.final == 'M' && scan.length == 3) {
    // X10's mouse report: CSI M and three bytes of any value.
    if (bytes.size() < kX10ReportLength) return std::nullopt;
    return dropped(kX10ReportLength);
  }
  if (isReport(s)) return dropped(scan.length);
  if (scan.length > kMaxSequence) return dropped(scan.length);
  return KeyBytes{lookUp(scan.sequence), scan.length};
}

/// A character of a UTF-8 terminal: the code page 437 byte whose glyph it
/// is. A character the code page lacks is one kBeep for all its bytes; a
/// malformed sequence is one kBeep for the bytes up to where it went wrong
/// (a stray continuation byte, or a lead byte that a byte not continuing it
/// cut short). Overlong forms, surrogates and code points past U+10FFFF are
/// malformed.
std::optional<KeyBytes> decodeUtf8(std::string_view bytes) {
  const uint8_t lead = static_cast<uint8_t>(bytes[0]);
  size_t length = 0;
  char32_t c = 0;
  uint8_t secondLow = 0x80;
  uint8_t secondHigh = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    c = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    c = lead & 0x0F;
    if (lead == 0xE0) secondLow = 0xA0;   // overlong below
    if (lead == 0xED) secondHigh = 0x9F;  // surrogates above
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    c = lead & 0x07;
    if (lead == 0xF0) secondLow = 0x90;   // overlong below
    if (lead == 0xF4) secondHigh = 0x8F;  // past U+10FFFF above
  } else {
    return KeyBytes{kBeepKey, 1};
  }
  for (size_t i = 1; i < length; ++i) {
    if (i == bytes.size()) return std::nullopt;
    const uint8_t b = static_cast<uint8_t>(bytes[i]);
    const uint8_t low = i == 1 ? secondLow : 0x80;
    const uint8_t high = i == 1 ? secondHigh : 0xBF;
    if (b < low || b > high) return KeyBytes{kBeepKey, i};
    c = (c << 6) | (b & 0x3F);
  }
  std::optional<uint8_t> byte = typedByteOf(c);
  if (!byte) return KeyBytes{kBeepKey, length};
  return KeyBytes{Key{kChar, *byte}, length};
}

/// The 7-bit form of what begins with a C1 control: ESC and (code - 0x40)
/// in place of its bytes.
std::string sevenBit(std::string_view bytes, const C1& c) {
  std::string out{static_cast<char>(kEsc), static_cast<char>(c.code - kC1Offset)};
  out.append(bytes.substr(c.length));
  return out;
}

/// A C1 control of a UTF-8 terminal: CSI, SS3 and the control strings' first
/// bytes are read as their 7-bit forms; every other one (ST outside a
/// string among them) is an unknown key, never a character.
std::optional<KeyBytes> decodeC1(std::string_view bytes, const C1& c, const Context& ctx) {
  const uint8_t form = c.code - kC1Offset;
  if (form != '[' && form != 'O' && !beginsString(form)) return KeyBytes{kBeepKey, c.length};
  std::optional<KeyBytes> decoded = decodeEscape(sevenBit(bytes, c), ctx);
  if (decoded) decoded->length = decoded->length - 2 + c.length;
  return decoded;
}

/// The key at the front of bytes; nullopt while more bytes may change it.
std::optional<KeyBytes> decodeKey(std::string_view bytes, const Context& ctx) {
  if (bytes.empty()) return std::nullopt;
  uint8_t b = static_cast<uint8_t>(bytes[0]);
  if (b == kEsc) return decodeEscape(bytes, ctx);
  if (b == kBackspaceByte || (ctx.mode.erase != 0 && b == ctx.mode.erase)) {
    return KeyBytes{Key{kBackspace, 0}, 1};
  }
  if (ctx.mode.utf8 && b >= 0x80) {
    const C1 c = c1At(bytes, 0, ctx.afterStray);
    if (c.length != 0) return decodeC1(bytes, c, ctx);
    return decodeUtf8(bytes);
  }
  return KeyBytes{keyForByte(b), 1};
}

/// Whether bytes begin an escape sequence or control string, in its 7-bit
/// form or (in a UTF-8 locale) a C1 form.
bool beginsSequence(std::string_view bytes, const Context& ctx) {
  return static_cast<uint8_t>(bytes[0]) == kEsc ||
         (ctx.mode.utf8 && c1At(bytes, 0, ctx.afterStray).length != 0);
}

/// Whether the bytes before `end` end in a stray byte of a broken UTF-8
/// character: a lead byte cut short, or a continuation byte after one.
/// Continuation bytes after an ASCII byte are C1 controls of their own.
bool endsInStray(std::string_view bytes, size_t end) {
  if (end == 0 || static_cast<uint8_t>(bytes[end - 1]) < 0x80) return false;
  for (size_t lead = end; lead > 0 && end - lead < 4;) {
    --lead;
    const uint8_t b = static_cast<uint8_t>(bytes[lead]);
    if ((b & 0xC0) == 0x80) continue;
    if (b < 0x80) return false;
    std::optional<KeyBytes> c = decodeUtf8(bytes.substr(lead, end - lead));
    return !c || c->length != end - lead || c->key.code != kChar;
  }
  return false;
}

/// Whether bytes match `form` as far as they go; '#' in the form stands for
/// any run of digits (maybe none), '@' for '0' or '1'. Returns the bytes of
/// the form matched, or npos where they depart from it.
size_t matchForm(std::string_view bytes, std::string_view form) {
  size_t i = 0;
  for (char f : form) {
    if (f == '#') {
      while (i < bytes.size() && isDigit(static_cast<uint8_t>(bytes[i]))) ++i;
      continue;
    }
    if (i == bytes.size()) return i;
    const char b = bytes[i];
    if (f == '@' ? b != '0' && b != '1' : b != f) return std::string_view::npos;
    ++i;
  }
  return i;
}

/// Whether bytes (in 7-bit form) begin with one of the answers awaited, or
/// are all the beginning of one: the device attributes, CSI ? then digits
/// and ';' then c; the cursor shape, DECRQSS's answer for DECSCUSR.
bool fitsAwaited(std::string_view bytes, const DecoderMode& mode) {
  constexpr std::string_view kAttributesLead = "\033[?";
  const size_t lead = matchForm(bytes, kAttributesLead);
  if (lead == bytes.size()) return true;
  if (lead == kAttributesLead.size()) {
    size_t i = lead;
    while (i < bytes.size() && (isDigit(static_cast<uint8_t>(bytes[i])) || bytes[i] == ';')) ++i;
    if (i == bytes.size() || bytes[i] == 'c') return true;
  }
  if (!mode.shapeReply) return false;
  // '0' or '1', "$r", the shape's digits, " q" unless refused, ST.
  if (matchForm(bytes, "\033P@$r#\033\\") != std::string_view::npos) return true;
  return matchForm(bytes, "\033P@$r# q\033\\") != std::string_view::npos;
}

/// How the keys at each position are read: the decoder's state.
struct Decoding {
  const DecoderMode& mode;
  size_t timedOutEnd;  ///< how many bytes were there when the wait ran out
  size_t bareAt;       ///< where a later read found a control string's first bytes alone
  bool awaiting;       ///< answers are outstanding, within their time
  bool strayBefore;    ///< the last byte taken out was a stray byte of a broken character
};

/// The key whose bytes start at bytes[pos]. The first timedOutEnd bytes were
/// all there was when the wait ran out, so a sequence still incomplete at
/// that point is decided: a lone Esc is the Esc key; an escape sequence or
/// control string is dropped whole, with no beep (a terminal's answer cut
/// off, or one still coming, is no key); a character cut short beeps. While
/// answers are outstanding, the beginning of one waits for its rest instead,
/// however long the wait; bytes that depart from the answer's form end that.
std::optional<KeyBytes> keyAt(std::string_view bytes, size_t pos, const Decoding& d) {
  std::string_view rest = bytes.substr(pos);
  Context ctx{d.mode};
  ctx.afterStray = d.mode.utf8 && (pos == 0 ? d.strayBefore : endsInStray(bytes, pos));
  bool held = false;
  if (d.awaiting && beginsSequence(rest, ctx)) {
    const C1 c = d.mode.utf8 ? c1At(rest, 0, ctx.afterStray) : C1{};
    held = c.length != 0 ? fitsAwaited(sevenBit(rest, c), d.mode) : fitsAwaited(rest, d.mode);
  }
  const bool timedOut = pos < d.timedOutEnd && !held;
  if (timedOut) rest = rest.substr(0, d.timedOutEnd - pos);
  ctx.bare = pos == d.bareAt && !held;
  std::optional<KeyBytes> decoded = decodeKey(rest, ctx);
  if (decoded || !timedOut) return decoded;
  if (!beginsSequence(rest, ctx)) return KeyBytes{kBeepKey, rest.size()};
  if (rest.size() == 1 && static_cast<uint8_t>(rest[0]) == kEsc) {
    return KeyBytes{keyForByte(kEsc), 1};
  }
  return dropped(rest.size());
}

/// Whether bytes are only an Esc and a control string's first byte (or its
/// C1 form), which a key typed with Alt sends too.
bool isBareIntroducer(std::string_view bytes, const DecoderMode& mode) {
  if (bytes.size() == 2 && static_cast<uint8_t>(bytes[0]) == kEsc) {
    return beginsString(static_cast<uint8_t>(bytes[1]));
  }
  if (!mode.utf8 || bytes.empty()) return false;
  const C1 c = c1At(bytes, 0);
  return c.length == bytes.size() && beginsString(static_cast<uint8_t>(c.code - kC1Offset));
}

}  // namespace

void KeyDecoder::feed(uint8_t byte) {
  if (buffer_.size() == kMaxBuffered) shortenOpenEnd();
  if (buffer_.size() < kMaxBuffered) buffer_ += static_cast<char>(byte);
}

void KeyDecoder::feed(std::string_view bytes) {
  if (bytes.empty()) return;
  if (mode_.clock) {
    const int64_t now = mode_.clock();
    if (lastRead_ >= 0 && now - lastRead_ >= kReadGapMs) {
      const size_t open = openStart();
      if (isBareIntroducer(std::string_view(buffer_).substr(open), mode_)) bareAt_ = open;
    }
    lastRead_ = now;
  }
  for (char c : bytes) feed(static_cast<uint8_t>(c));
}

void KeyDecoder::expectReplies() {
  mode_.shapeReply = true;
  wholeKeys_ = 0;
  awaiting_ = mode_.clock != nullptr;
  if (awaiting_) askedAt_ = mode_.clock();
}

bool KeyDecoder::awaiting() const {
  if (awaiting_ && (answered_ || mode_.clock() - askedAt_ >= kReplyWindowMs)) awaiting_ = false;
  return awaiting_;
}

size_t KeyDecoder::openStart() const {
  const Decoding d{mode_, timedOutEnd_, bareAt_, awaiting(), strayBefore_};
  size_t pos = wholeKeys_;
  while (pos < buffer_.size()) {
    std::optional<KeyBytes> decoded = keyAt(buffer_, pos, d);
    if (!decoded) break;
    pos += decoded->length;
  }
  wholeKeys_ = pos;
  return pos;
}

void KeyDecoder::shortenOpenEnd() { shortenOpen(openStart()); }

void KeyDecoder::shortenOpen(size_t pos) {
  // What is open holds no byte that ends it but maybe its last (an ESC that
  // ST or the next sequence may follow); the ones before are all alike.
  const size_t open = buffer_.size() - pos;
  if (open > kMaxKept + 1) buffer_.erase(pos + kMaxKept, open - kMaxKept - 1);
}

std::optional<Key> KeyDecoder::next() {
  for (;;) {
    std::optional<KeyBytes> decoded =
        keyAt(buffer_, 0, Decoding{mode_, timedOutEnd_, bareAt_, awaiting(), strayBefore_});
    if (!decoded) {
      shortenOpen(0);
      return std::nullopt;
    }
    drop(0, decoded->length);
    if (decoded->reply == Reply::kNone) return decoded->key;
    noteReply(decoded->reply, decoded->shape);
  }
}

void KeyDecoder::takeReplies() {
  for (size_t pos = 0; pos < buffer_.size();) {
    std::optional<KeyBytes> decoded =
        keyAt(buffer_, pos, Decoding{mode_, timedOutEnd_, bareAt_, awaiting(), strayBefore_});
    if (!decoded) {
      shortenOpen(pos);
      return;
    }
    if (decoded->reply == Reply::kNone) {
      pos += decoded->length;
    } else {
      drop(pos, decoded->length);
      noteReply(decoded->reply, decoded->shape);
    }
  }
}

void KeyDecoder::drop(size_t pos, size_t length) {
  if (pos == 0 && mode_.utf8) strayBefore_ = endsInStray(buffer_, length);
  buffer_.erase(pos, length);
  wholeKeys_ = 0;
  if (timedOutEnd_ > pos) timedOutEnd_ -= std::min(length, timedOutEnd_ - pos);
  if (bareAt_ != std::string::npos && bareAt_ >= pos) {
    bareAt_ = bareAt_ >= pos + length ? bareAt_ - length : std::string::npos;
  }
}

void KeyDecoder::noteReply(Reply reply, int shape) {
  if (reply == Reply::kAttributes) {
    answered_ = true;
  } else if (reply == Reply::kShape && mode_.shapeReply) {
    mode_.shapeReply = false;
    shape_ = shape;
  }
}

bool KeyDecoder::pending() const { return openStart() < buffer_.size(); }

void KeyDecoder::timeout() {
  timedOutEnd_ = buffer_.size();
  wholeKeys_ = 0;
}

void KeyDecoder::clear() {
  buffer_.clear();
  timedOutEnd_ = 0;
  wholeKeys_ = 0;
  bareAt_ = std::string::npos;
  strayBefore_ = false;
}
