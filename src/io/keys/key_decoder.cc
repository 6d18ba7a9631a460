#include "io/keys/key_decoder.h"

#include <algorithm>
#include <string_view>

#include "io/keys/sequence.h"

namespace {

/// Of a sequence or control string still open, the first this many bytes
/// are kept (enough to tell what it is) and its last byte; the bytes between
/// are dropped as they come, however many there are.
constexpr size_t kMaxKept = 64;

/// Bytes held for a caller that feeds without taking keys; more are dropped.
constexpr size_t kMaxBuffered = 4096;

using enum KeyCode;

constexpr Key kBeepKey{kBeep, 0};

/// How the keys at each position are read: the decoder's state.
struct Decoding {
  const DecoderMode& mode;
  size_t timedOutEnd;  ///< how many bytes were there when the wait ran out
  size_t bareAt;       ///< where a later read found a control string's first bytes alone
  size_t loneEscAt;    ///< where an Esc came alone in its read
  size_t textAt;       ///< where a control string stands whose text was read in part
  size_t textFrom;     ///< how far, from its start
  bool awaiting;       ///< answers are outstanding, within their time
};

/// The key whose bytes start at bytes[pos]. The first timedOutEnd bytes were
/// all there was when the wait ran out, so a sequence still incomplete at
/// that point is decided: a lone Esc is the Esc key; an escape sequence or
/// control string is dropped whole, with no beep (a terminal's answer cut
/// off, or one still coming, is no key); a character cut short beeps. While
/// answers are outstanding, the beginning of one waits for its rest instead,
/// however long the wait; bytes that depart from the answer's form end that.
std::optional<KeyBytes> keyAt(std::string_view bytes, size_t pos, const Decoding& d,
                              bool strayBefore) {
  if (pos >= bytes.size()) return std::nullopt;
  std::string_view rest = bytes.substr(pos);
  KeyContext ctx{d.mode};
  ctx.afterStray = d.mode.utf8 && strayBefore;
  const bool held = d.awaiting && beginsSequence(rest, ctx) &&
                    scanAnswer(rest, answerMode(ctx, true)).outcome != AnswerScan::kNone;
  const bool timedOut = pos < d.timedOutEnd && !held;
  if (timedOut) rest = rest.substr(0, d.timedOutEnd - pos);
  ctx.bare = pos == d.bareAt && !held;
  ctx.loneEsc = pos == d.loneEscAt && !held;
  if (pos == d.textAt && !timedOut) ctx.textFrom = d.textFrom;
  std::optional<KeyBytes> decoded = keyAtFront(rest, ctx);
  if (decoded || !timedOut) return decoded;
  const uint8_t first = static_cast<uint8_t>(rest[0]);
  // A lone 0xC2 the wait cut off is a character cut short, not a C1 control.
  if (first != kEsc && !(d.mode.utf8 && c1At(rest, 0, ctx.afterStray).length != 0)) {
    return KeyBytes{kBeepKey, rest.size()};
  }
  const uint8_t second = rest.size() > 1 ? static_cast<uint8_t>(rest[1]) : 0;
  // An Esc that no sequence follows is the Esc key, and what is after it
  // is decided on its own.
  if (first == kEsc &&
      (rest.size() == 1 || (second != '[' && second != 'O' && !beginsString(second)))) {
    return KeyBytes{keyForByte(kEsc), 1};
  }
  return droppedBytes(rest.size());
}

/// Whether what the key at bytes[pos], `length` bytes, leaves behind is a
/// stray byte of a broken UTF-8 character, so that a byte 0x80 to 0x9F
/// after it is one more. A sequence or control string ends in a byte of its
/// own, never in a broken character: what follows it is read afresh.
bool leavesStray(std::string_view bytes, size_t pos, size_t length, bool strayBefore) {
  const bool sequence =
      static_cast<uint8_t>(bytes[pos]) == kEsc || c1At(bytes, pos, strayBefore).length != 0;
  return !sequence && endsInStray(bytes, pos + length);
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
  const Decoding d{mode_, timedOutEnd_, bareAt_, loneEscAt_, textAt_, textFrom_, awaiting()};
  size_t pos = wholeKeys_;
  bool stray = wholeKeys_ == 0 ? strayBefore_ : wholeKeysStray_;
  while (pos < buffer_.size()) {
    std::optional<KeyBytes> decoded = keyAt(buffer_, pos, d, stray);
    if (!decoded) break;
    if (mode_.utf8) stray = leavesStray(buffer_, pos, decoded->length, stray);
    pos += decoded->length;
  }
  wholeKeys_ = pos;
  wholeKeysStray_ = stray;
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
  eraseInOpen(head, last - head);
  buffer_.insert(head, kept);
  if (timedOutEnd_ > head) timedOutEnd_ += kept.size();
}

void KeyDecoder::eraseInOpen(size_t start, size_t length) {
  buffer_.erase(start, length);
  // The wait ran out on what is left of the bytes that were there.
  if (timedOutEnd_ > start) timedOutEnd_ -= std::min(length, timedOutEnd_ - start);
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
  if (cut < last) eraseInOpen(pos + cut, last - cut);
  textAt_ = cut == closedCut ? pos : std::string::npos;
  textFrom_ = cut;
}

std::optional<Key> KeyDecoder::next() {
  for (;;) {
    std::optional<KeyBytes> decoded =
        keyAt(buffer_, 0,
              Decoding{mode_, timedOutEnd_, bareAt_, loneEscAt_, textAt_, textFrom_, awaiting()},
              strayBefore_);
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
  // The answers stay where they are, to be passed over in their turn: the
  // keys around them read as they would with the answers there.
  size_t pos = 0;
  bool stray = strayBefore_;
  while (pos < buffer_.size()) {
    std::optional<KeyBytes> decoded = keyAt(
        buffer_, pos,
        Decoding{mode_, timedOutEnd_, bareAt_, loneEscAt_, textAt_, textFrom_, awaiting()}, stray);
    if (!decoded) break;
    if (decoded->reply != Reply::kNone) noteReply(decoded->reply, decoded->shape);
    if (mode_.utf8) stray = leavesStray(buffer_, pos, decoded->length, stray);
    pos += decoded->length;
  }
  shortenOpen(pos);
}

void KeyDecoder::drop(size_t pos, size_t length) {
  if (pos == 0 && mode_.utf8) strayBefore_ = leavesStray(buffer_, 0, length, strayBefore_);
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
