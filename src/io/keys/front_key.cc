#include "io/keys/front_key.h"

#include <algorithm>
#include <string>

#include "io/keys/pc_keys.h"
#include "io/keys/sequence.h"
#include "io/keys/terminal_keys.h"
#include "io/screen/code_page.h"

using enum KeyCode;

namespace {

/// xterm's X10 mouse report: CSI M and three bytes.
constexpr size_t kX10IntroLength = 3;

/// No key's sequence is longer: a longer one is a terminal's report.
constexpr size_t kMaxSequence = 32;

constexpr Key kBeepKey{kBeep, 0};

}  // namespace

AnswerMode answerMode(const KeyContext& ctx, bool awaitedOnly) {
  return AnswerMode{ctx.mode.utf8, ctx.mode.shapeReply, awaitedOnly, ctx.afterStray};
}

size_t textElementEnd(std::string_view bytes, size_t i, bool utf8) {
  if (!utf8 || static_cast<uint8_t>(bytes[i]) < kFirstC1) return i + 1;
  const C1 c = c1At(bytes, i);
  return i + (c.length != 0 ? c.length : 1 + continuationsAt(bytes, i));
}

bool takesMore(std::string_view bytes, size_t start, size_t end, bool utf8) {
  if (!utf8 || c1At(bytes, start).length != 0) return false;
  return end - start - 1 < leadWants(static_cast<uint8_t>(bytes[start]));
}

size_t stringTextStart(std::string_view bytes, bool utf8) {
  if (bytes.size() >= 2 && static_cast<uint8_t>(bytes[0]) == kEsc &&
      beginsString(static_cast<uint8_t>(bytes[1]))) {
    return 2;
  }
  if (!utf8 || bytes.empty()) return 0;
  const C1 c = c1At(bytes, 0);
  return c.length != 0 && beginsString(static_cast<uint8_t>(c.code - kC1Offset)) ? c.length : 0;
}

namespace {

/// A control string, which starts with ESC at bytes[0] and P (DCS), ]
/// (OSC), _ (APC), ^ (PM) or X (SOS): its content up to ST (ESC '\\', and
/// in a UTF-8 locale its C1 form), or BEL for OSC; which answer it is, the
/// table of answers says. An ESC that is not ST ends the string unfinished
/// and begins what comes next. nullopt while the string is open. Found
/// alone by a later read, the two bytes are one unknown key instead
/// (Alt+Shift+P and the like).
std::optional<KeyBytes> decodeString(std::string_view bytes, const KeyContext& ctx) {
  if (ctx.bare) return KeyBytes{kBeepKey, 2};
  const char kind = bytes[1];
  for (size_t i = std::max<size_t>(2, ctx.textFrom); i < bytes.size(); ++i) {
    const uint8_t b = static_cast<uint8_t>(bytes[i]);
    size_t terminator = 0;
    if (kind == ']' && b == kBel) {
      terminator = 1;
    } else if (b == kEsc) {
      if (i + 1 == bytes.size()) return std::nullopt;
      if (bytes[i + 1] != '\\') return droppedBytes(i);
      terminator = 2;
    } else if (ctx.mode.utf8 && b >= kFirstC1) {
      const C1 c = c1At(bytes, i);
      if (c.code != kStringTerminator) {
        i = textElementEnd(bytes, i, true) - 1;
        continue;
      }
      terminator = c.length;
    } else {
      continue;
    }
    const size_t length = i + terminator;
    const AnswerScan answer = scanAnswer(bytes.substr(0, length), answerMode(ctx));
    if (answer.outcome == AnswerScan::kWhole && answer.length == length) {
      return KeyBytes{Key{kIgnored, 0}, length, answer.reply, answer.shape};
    }
    return droppedBytes(length);
  }
  return std::nullopt;
}

/// A whole escape sequence: a terminal's answer or report if the table of
/// answers has it (unless its bytes are also a key's and the table lets the
/// key have them), else a key of the table, with `held` besides.
std::optional<KeyBytes> decodeSequence(std::string_view bytes, const Scan& scan,
                                       const KeyContext& ctx, Modifiers held) {
  const AnswerScan answer = scanAnswer(bytes, answerMode(ctx));
  const std::optional<Key> key = keyOfSequence(scan.sequence, held);
  if (answer.outcome == AnswerScan::kWhole && !(answer.yieldsToKey && key)) {
    return KeyBytes{Key{kIgnored, 0}, answer.length, answer.reply, answer.shape};
  }
  // Only a mouse report goes on past its final byte.
  if (answer.outcome == AnswerScan::kPrefix && scan.length == kX10IntroLength &&
      scan.sequence.final == 'M') {
    return std::nullopt;
  }
  if (scan.length > kMaxSequence) return droppedBytes(scan.length);
  return KeyBytes{key.value_or(kBeepKey), scan.length};
}

std::optional<KeyBytes> decodeUtf8(std::string_view bytes);

/// Esc and, in the same read, the bytes of another key: Alt with that key.
/// A control byte that is no PC key, a control string or an answer after
/// it leaves the Esc the Esc key.
std::optional<KeyBytes> decodeAlt(std::string_view bytes, const KeyContext& ctx) {
  const KeyBytes escKey{keyForByte(kEsc), 1};
  const uint8_t next = static_cast<uint8_t>(bytes[1]);
  if (next == kEsc) {
    if (bytes.size() < 3) return std::nullopt;
    const uint8_t third = static_cast<uint8_t>(bytes[2]);
    if (beginsString(third)) return escKey;
    if (third != '[' && third != 'O') return KeyBytes{pcKeyEffect(PcKey::kEscape, kAltHeld), 2};
    const std::string_view rest = bytes.substr(1);
    const Scan scan = scanSequence(rest);
    if (scan.outcome == Scan::kNeedMore) return std::nullopt;
    if (scan.outcome == Scan::kUnknown) return escKey;
    const std::optional<KeyBytes> inner = decodeSequence(rest, scan, ctx, kAltHeld);
    if (!inner) return std::nullopt;
    if (inner->reply != Reply::kNone) return escKey;
    return KeyBytes{inner->key, inner->length + 1};
  }
  if (next >= 0x80) {
    if (ctx.mode.utf8) {
      if (endsInLatin1Lead(bytes, 1)) return std::nullopt;
      if (c1At(bytes, 1).length != 0) return escKey;
      const std::optional<KeyBytes> c = decodeUtf8(bytes.substr(1));
      if (!c) return std::nullopt;
      return KeyBytes{kAltCharacter, c->length + 1};
    }
    return KeyBytes{kAltCharacter, 2};
  }
  const std::optional<Key> key = keyOfByte(next, ctx.mode.erase, kAltHeld);
  if (!key) return escKey;
  return KeyBytes{*key, 2};
}

/// The key that begins with ESC at bytes[0]; nullopt while more bytes may
/// change it.
std::optional<KeyBytes> decodeEscape(std::string_view bytes, const KeyContext& ctx) {
  if (ctx.loneEsc) return KeyBytes{keyForByte(kEsc), 1};
  if (bytes.size() < 2) return std::nullopt;
  const uint8_t next = static_cast<uint8_t>(bytes[1]);
  if (beginsString(next)) return decodeString(bytes, ctx);
  if (next != '[' && next != 'O') return decodeAlt(bytes, ctx);
  const Scan scan = scanSequence(bytes);
  switch (scan.outcome) {
    case Scan::kNeedMore:
      return std::nullopt;
    case Scan::kUnknown:
      return KeyBytes{kBeepKey, scan.length};
    case Scan::kComplete:
      break;
  }
  return decodeSequence(bytes, scan, ctx, kNoModifiers);
}

/// A character of a UTF-8 terminal: the code page 437 byte whose glyph it
/// is. A character the code page lacks is one kBeep for all its bytes; a
/// malformed sequence is one kBeep for the bytes up to where it went wrong.
std::optional<KeyBytes> decodeUtf8(std::string_view bytes) {
  const Utf8Char c = scanUtf8(bytes);
  if (c.outcome == Utf8Char::kNeedMore) return std::nullopt;
  if (c.outcome == Utf8Char::kMalformed) return KeyBytes{kBeepKey, c.length};
  std::optional<uint8_t> byte = typedByteOf(c.code);
  if (!byte) return KeyBytes{kBeepKey, c.length};
  return KeyBytes{Key{kChar, *byte}, c.length};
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
std::optional<KeyBytes> decodeC1(std::string_view bytes, const C1& c, const KeyContext& ctx) {
  const uint8_t form = c.code - kC1Offset;
  if (form != '[' && form != 'O' && !beginsString(form)) return KeyBytes{kBeepKey, c.length};
  KeyContext inner = ctx;
  inner.loneEsc = false;
  if (inner.textFrom > c.length) inner.textFrom += 2 - c.length;
  std::optional<KeyBytes> decoded = decodeEscape(sevenBit(bytes, c), inner);
  if (decoded) decoded->length = decoded->length - 2 + c.length;
  return decoded;
}

}  // namespace

std::optional<KeyBytes> keyAtFront(std::string_view bytes, const KeyContext& ctx) {
  if (bytes.empty()) return std::nullopt;
  uint8_t b = static_cast<uint8_t>(bytes[0]);
  if (b == kEsc) return decodeEscape(bytes, ctx);
  if (ctx.mode.utf8 && b >= 0x80) {
    const C1 c = c1At(bytes, 0, ctx.afterStray);
    if (c.length != 0) return decodeC1(bytes, c, ctx);
    return decodeUtf8(bytes);
  }
  return KeyBytes{*keyOfByte(b, ctx.mode.erase), 1};
}

bool beginsSequence(std::string_view bytes, const KeyContext& ctx) {
  return static_cast<uint8_t>(bytes[0]) == kEsc ||
         (ctx.mode.utf8 &&
          (c1At(bytes, 0, ctx.afterStray).length != 0 || endsInLatin1Lead(bytes, 0)));
}
