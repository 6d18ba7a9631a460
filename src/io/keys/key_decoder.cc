#include "io/keys/key_decoder.h"

#include <algorithm>
#include <string_view>

#include "io/keys/pc_keys.h"
#include "io/keys/sequence.h"
#include "io/keys/terminal_keys.h"
#include "io/screen/code_page.h"

namespace {

/// xterm's X10 mouse report: CSI M and three bytes.
constexpr size_t kX10IntroLength = 3;

/// No key's sequence is longer: a longer one is a terminal's report.
constexpr size_t kMaxSequence = 32;

/// Of a sequence or control string still open, the first this many bytes
/// are kept (enough to tell what it is) and its last byte; the bytes between
/// are dropped as they come, however many there are.
constexpr size_t kMaxKept = 64;

/// Bytes held for a caller that feeds without taking keys; more are dropped.
constexpr size_t kMaxBuffered = 4096;

using enum KeyCode;

/// A key read from the front of some bytes and how many bytes it took; or a
/// reply, which is no key.
struct KeyBytes {
  Key key;
  size_t length = 0;
  Reply reply = Reply::kNone;
  int shape = -1;  ///< for kShape: the cursor shape reported, -1 for none
};

constexpr Key kBeepKey{kBeep, 0};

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
  /// The bytes begin with an Esc that came alone in its read: the Esc key.
  bool loneEsc = false;
  /// The byte before them is a stray byte of a broken UTF-8 character.
  bool afterStray = false;
  /// Where the scan of a control string's text goes on: what is before
  /// was read before and ends nothing.
  size_t textFrom = 2;
};

AnswerMode answerMode(const Context& ctx, bool awaitedOnly = false) {
  return AnswerMode{ctx.mode.utf8, ctx.mode.shapeReply, awaitedOnly, ctx.afterStray};
}

/// Where the element of a control string's text that begins at bytes[i]
/// ends: one byte, or on a UTF-8 terminal a C1 control or a character with
/// the continuation bytes that follow its lead byte. The text is read from
/// its start forwards only, element by element.
size_t textElementEnd(std::string_view bytes, size_t i, bool utf8) {
  if (!utf8 || static_cast<uint8_t>(bytes[i]) < kFirstC1) return i + 1;
  const C1 c = c1At(bytes, i);
  return i + (c.length != 0 ? c.length : 1 + continuationsAt(bytes, i));
}

/// Whether the element ending at `end` would take a continuation byte that
/// came right after it: a lead byte with fewer than it asks for.
bool takesMore(std::string_view bytes, size_t start, size_t end, bool utf8) {
  if (!utf8 || c1At(bytes, start).length != 0) return false;
  return end - start - 1 < leadWants(static_cast<uint8_t>(bytes[start]));
}

/// Where the text of the control string at bytes[0] begins, or 0 when the
/// bytes begin none.
size_t stringTextStart(std::string_view bytes, bool utf8) {
  if (bytes.size() >= 2 && static_cast<uint8_t>(bytes[0]) == kEsc &&
      beginsString(static_cast<uint8_t>(bytes[1]))) {
    return 2;
  }
  if (!utf8 || bytes.empty()) return 0;
  const C1 c = c1At(bytes, 0);
  return c.length != 0 && beginsString(static_cast<uint8_t>(c.code - kC1Offset)) ? c.length : 0;
}

/// A control string, which starts with ESC at bytes[0] and P (DCS), ]
/// (OSC), _ (APC), ^ (PM) or X (SOS): its content up to ST (ESC '\\', and
/// in a UTF-8 locale its C1 form), or BEL for OSC; which answer it is, the
/// table of answers says. An ESC that is not ST ends the string unfinished
/// and begins what comes next. nullopt while the string is open. Found
/// alone by a later read, the two bytes are one unknown key instead
/// (Alt+Shift+P and the like).
std::optional<KeyBytes> decodeString(std::string_view bytes, const Context& ctx) {
  if (ctx.bare) return KeyBytes{kBeepKey, 2};
  const char kind = bytes[1];
  for (size_t i = std::max<size_t>(2, ctx.textFrom); i < bytes.size(); ++i) {
    const uint8_t b = static_cast<uint8_t>(bytes[i]);
    size_t terminator = 0;
    if (kind == ']' && b == kBel) {
      terminator = 1;
    } else if (b == kEsc) {
      if (i + 1 == bytes.size()) return std::nullopt;
      if (bytes[i + 1] != '\\') return dropped(i);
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
    return dropped(length);
  }
  return std::nullopt;
}

/// A whole escape sequence: a terminal's answer or report if the table of
/// answers has it (unless its bytes are also a key's and the table lets the
/// key have them), else a key of the table, with `held` besides.
std::optional<KeyBytes> decodeSequence(std::string_view bytes, const Scan& scan, const Context& ctx,
                                       Modifiers held) {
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
  if (scan.length > kMaxSequence) return dropped(scan.length);
  return KeyBytes{key.value_or(kBeepKey), scan.length};
}

std::optional<KeyBytes> decodeUtf8(std::string_view bytes);

/// Esc and, in the same read, the bytes of another key: Alt with that key.
/// A control byte that is no PC key, a control string or an answer after
/// it leaves the Esc the Esc key.
std::optional<KeyBytes> decodeAlt(std::string_view bytes, const Context& ctx) {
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
std::optional<KeyBytes> decodeEscape(std::string_view bytes, const Context& ctx) {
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
std::optional<KeyBytes> decodeC1(std::string_view bytes, const C1& c, const Context& ctx) {
  const uint8_t form = c.code - kC1Offset;
  if (form != '[' && form != 'O' && !beginsString(form)) return KeyBytes{kBeepKey, c.length};
  Context inner = ctx;
  inner.loneEsc = false;
  if (inner.textFrom > c.length) inner.textFrom += 2 - c.length;
  std::optional<KeyBytes> decoded = decodeEscape(sevenBit(bytes, c), inner);
  if (decoded) decoded->length = decoded->length - 2 + c.length;
  return decoded;
}

/// The key at the front of bytes; nullopt while more bytes may change it.
std::optional<KeyBytes> decodeKey(std::string_view bytes, const Context& ctx) {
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

/// Whether bytes begin an escape sequence or control string, in its 7-bit
/// form or (in a UTF-8 locale) a C1 form, or may still begin one.
bool beginsSequence(std::string_view bytes, const Context& ctx) {
  return static_cast<uint8_t>(bytes[0]) == kEsc ||
         (ctx.mode.utf8 &&
          (c1At(bytes, 0, ctx.afterStray).length != 0 || endsInLatin1Lead(bytes, 0)));
}

/// How the keys at each position are read: the decoder's state.
struct Decoding {
  const DecoderMode& mode;
  size_t timedOutEnd;  ///< how many bytes were there when the wait ran out
  size_t bareAt;       ///< where a later read found a control string's first bytes alone
  size_t loneEscAt;    ///< where an Esc came alone in its read
  size_t textAt;       ///< where a control string stands whose text was read in part
  size_t textFrom;     ///< how far, from its start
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
  const bool held = d.awaiting && beginsSequence(rest, ctx) &&
                    scanAnswer(rest, answerMode(ctx, true)).outcome != AnswerScan::kNone;
  const bool timedOut = pos < d.timedOutEnd && !held;
  if (timedOut) rest = rest.substr(0, d.timedOutEnd - pos);
  ctx.bare = pos == d.bareAt && !held;
  ctx.loneEsc = pos == d.loneEscAt && !held;
  if (pos == d.textAt && !timedOut) ctx.textFrom = d.textFrom;
  std::optional<KeyBytes> decoded = decodeKey(rest, ctx);
  if (decoded || !timedOut) return decoded;
  if (!beginsSequence(rest, ctx)) return KeyBytes{kBeepKey, rest.size()};
  const uint8_t first = static_cast<uint8_t>(rest[0]);
  const uint8_t second = rest.size() > 1 ? static_cast<uint8_t>(rest[1]) : 0;
  // An Esc that no sequence follows is the Esc key, and what is after it
  // is decided on its own.
  if (first == kEsc &&
      (rest.size() == 1 || (second != '[' && second != 'O' && !beginsString(second)))) {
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

/// Whether a read that comes a while after a lone Esc may go on with it:
/// the rest of an escape sequence or control string after its Esc, which a
/// slow link may send apart; a key typed after Esc is a key of its own.
bool continuesSequence(std::string_view bytes) {
  const uint8_t b = static_cast<uint8_t>(bytes[0]);
  return b == '[' || b == 'O' || beginsString(b);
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
      const std::string_view tail = std::string_view(buffer_).substr(open);
      if (isBareIntroducer(tail, mode_)) bareAt_ = open;
      if (tail.size() == 1 && static_cast<uint8_t>(tail[0]) == kEsc && !continuesSequence(bytes)) {
        loneEscAt_ = open;
      }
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
  const Decoding d{mode_,   timedOutEnd_, bareAt_,    loneEscAt_,
                   textAt_, textFrom_,    awaiting(), strayBefore_};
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

void KeyDecoder::shortenSequence(size_t pos) {
  // An open escape sequence holds parameter bytes, then maybe intermediate
  // bytes. Of the bytes after its head, one stands for the rest of its
  // kind: the first parameter byte other than a digit (which makes '$' an
  // intermediate rather than rxvt's final), and the first intermediate; its
  // last byte stays too.
  const size_t head = pos + kMaxKept;
  const size_t last = buffer_.size() - 1;
  bool digitsOnly = true;
  bool intermediate = false;
  for (size_t i = pos + 2; i < head; ++i) {
    const uint8_t b = static_cast<uint8_t>(buffer_[i]);
    if (isParameter(b) && !isDigit(b)) digitsOnly = false;
    if (isIntermediate(b)) intermediate = true;
  }
  std::string kept;
  for (size_t i = head; i < last; ++i) {
    const uint8_t b = static_cast<uint8_t>(buffer_[i]);
    if (isIntermediate(b) && !intermediate) {
      kept += static_cast<char>(b);
      intermediate = true;
    } else if (isParameter(b) && !isDigit(b) && digitsOnly && !intermediate) {
      kept += static_cast<char>(b);
      digitsOnly = false;
    }
  }
  buffer_.replace(head, last - head, kept);
}

void KeyDecoder::shortenOpen(size_t pos) {
  // What is open holds no byte that ends it but maybe its last element (an
  // ESC that ST or the next sequence may follow); the ones before are all
  // alike.
  const size_t open = buffer_.size() - pos;
  if (open <= kMaxKept + 1) return;
  const std::string_view bytes = std::string_view(buffer_).substr(pos);
  const size_t text = stringTextStart(bytes, mode_.utf8);
  if (text == 0) {
    shortenSequence(pos);
    return;
  }
  // A text is cut between its elements only (on a UTF-8 terminal after one
  // that takes no continuation byte) and keeps its last element whole:
  // read from its start, the shortened text then ends where the whole one
  // would.
  size_t last = text;
  size_t from = text;
  size_t closedCut = std::string::npos;  // after an element that takes no more
  size_t anyCut = std::string::npos;
  if (textAt_ == pos && textFrom_ > text && textFrom_ < bytes.size()) {
    // The head was cut before, after an element that takes no more: only
    // the elements after it are read again.
    closedCut = anyCut = from = textFrom_;
  }
  for (size_t i = from; i < bytes.size();) {
    const size_t end = textElementEnd(bytes, i, mode_.utf8);
    if (end >= kMaxKept && end < bytes.size()) {
      if (anyCut == std::string::npos) anyCut = end;
      if (closedCut == std::string::npos && !takesMore(bytes, i, end, mode_.utf8)) closedCut = end;
    }
    last = i;
    i = end;
  }
  // A last element that begins with a continuation byte must not follow a
  // lead byte that would take it.
  const bool continues = mode_.utf8 && (static_cast<uint8_t>(bytes[last]) & 0xC0) == 0x80;
  const size_t cut = continues ? closedCut : anyCut;
  if (cut == std::string::npos) return;
  if (cut < last) buffer_.erase(pos + cut, last - cut);
  textAt_ = cut == closedCut ? pos : std::string::npos;
  textFrom_ = cut;
}

std::optional<Key> KeyDecoder::next() {
  for (;;) {
    std::optional<KeyBytes> decoded = keyAt(buffer_, 0,
                                            Decoding{mode_, timedOutEnd_, bareAt_, loneEscAt_,
                                                     textAt_, textFrom_, awaiting(), strayBefore_});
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
    std::optional<KeyBytes> decoded = keyAt(buffer_, pos,
                                            Decoding{mode_, timedOutEnd_, bareAt_, loneEscAt_,
                                                     textAt_, textFrom_, awaiting(), strayBefore_});
    if (!decoded) {
      shortenOpen(pos);
      return;
    }
    if (decoded->reply == Reply::kNone) {
      // An Esc decided as the Esc key stays one when what follows it is
      // taken out.
      if (decoded->length == 1 && static_cast<uint8_t>(buffer_[pos]) == kEsc) loneEscAt_ = pos;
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
  for (size_t* at : {&bareAt_, &loneEscAt_, &textAt_}) {
    if (*at != std::string::npos && *at >= pos) {
      *at = *at >= pos + length ? *at - length : std::string::npos;
    }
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
  loneEscAt_ = std::string::npos;
  textAt_ = std::string::npos;
  strayBefore_ = false;
}
