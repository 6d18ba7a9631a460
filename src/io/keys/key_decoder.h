#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "io/keys/front_key.h"
#include "io/keys/key.h"
#include "io/keys/terminal_answers.h"

/// How long after the request a terminal's answers are outstanding.
inline constexpr int kReplyWindowMs = 1000;

/// A read that comes this long after the one before it is a key of its own.
inline constexpr int kReadGapMs = 10;

/// Turns the bytes a terminal sends into keys. Plain code with no system
/// calls: the caller feeds bytes as they arrive, takes keys out, and tells the
/// decoder when the short wait after a lone Esc has run out.
class KeyDecoder {
 public:
  explicit KeyDecoder(DecoderMode mode = {}) : mode_(mode) {}
  explicit KeyDecoder(uint8_t eraseByte) : mode_{eraseByte, false} {}

  /// Adds one byte to what has been received.
  void feed(uint8_t byte);

  /// Adds the bytes of one read. A terminal sends each answer in one write,
  /// while keys come one at a time: a read that comes a while after the one
  /// before it, and finds an Esc and the byte that begins a control string
  /// (ESC P, ], _, ^, X) left alone at the end, makes them one unknown key,
  /// Alt and that key, and what follows keys, unless an answer of that form
  /// is awaited. Such a read that finds a lone Esc at the end makes it the
  /// Esc key when the read begins no sequence ('[', 'O', a control string's
  /// byte): Esc and a key in one read are Alt with the key, a key a while
  /// after a lone Esc is a key of its own.
  void feed(std::string_view bytes);

  /// The next complete key, if any. Bytes of an unknown sequence are consumed
  /// whole and come out as one kBeep key. What a terminal sends that no key
  /// sends (its answers, control strings, sequences longer than any key's)
  /// is taken up to its end, however long, and gives no key at all.
  std::optional<Key> next();

  /// True while the received bytes end in an incomplete sequence (a lone Esc
  /// or the start of an escape sequence) that more bytes may complete.
  bool pending() const;

  /// The wait for more bytes has run out: a lone Esc becomes the Esc key, an
  /// incomplete escape sequence or control string is dropped whole with no
  /// beep, a character cut short beeps. What comes after is keys again.
  /// Call next() after.
  void timeout();

  /// Forgets everything received (keys typed ahead are discarded).
  void clear();

  /// The cursor shape has been asked for (DECRQSS for DECSCUSR) and Primary
  /// Device Attributes after it. The terminal's answers are no keys: they
  /// are taken out of what it sends, whenever they come. For a while after
  /// the request (until the device attributes come, at most kReplyWindowMs)
  /// the beginning of an answer waits for its rest however long the rest
  /// takes, also past the wait for a lone Esc.
  void expectReplies();

  /// Notes the answers among the bytes received so far (the cursor shape,
  /// the device attributes) and leaves every byte where it is, for a wait
  /// for the answers that must not take keys typed ahead: the answers are
  /// passed over in their turn, and the keys around them read as they would
  /// had the answers not been looked at.
  void takeReplies();

  /// Whether the device attributes have come: a terminal answers in order,
  /// so nothing more is coming. This is what a terminal that does not know
  /// the cursor shape request still answers.
  bool answered() const { return answered_; }

  /// The cursor shape the terminal reported (DECSCUSR's parameter), or -1.
  int reportedShape() const { return shape_; }

 private:
  void drop(size_t pos, size_t length);
  /// Makes room in a full buffer for a caller that does not take keys.
  void shortenOpenEnd();
  /// Of the open sequence or string at pos, the end of the buffer, keeps
  /// only its start and its last byte.
  void shortenOpen(size_t pos);
  /// The same for an escape sequence still open at pos.
  void shortenSequence(size_t pos);
  /// Erases bytes of what is open, and of the bytes the wait ran out on.
  void eraseInOpen(size_t start, size_t length);
  void noteReply(Reply reply, int shape);
  /// Whether answers are outstanding, and still within their time.
  bool awaiting() const;
  /// Where the bytes that are no whole key yet begin: the buffer's size
  /// when there are none.
  size_t openStart() const;

  DecoderMode mode_;
  std::string buffer_;      // bytes received and not yet turned into keys
  size_t timedOutEnd_ = 0;  // how many of them were there when the wait ran out
  /// How many bytes at the front a scan found to be whole keys: bytes added
  /// at the end change none of them, so the next scan starts after them.
  mutable size_t wholeKeys_ = 0;
  /// Whether they leave a stray byte of a broken UTF-8 character behind.
  mutable bool wholeKeysStray_ = false;
  bool answered_ = false;
  int shape_ = -1;
  /// Answers outstanding since askedAt_ (clock time); cleared once their
  /// time is over or the last of them has come.
  mutable bool awaiting_ = false;
  int64_t askedAt_ = 0;
  int64_t lastRead_ = -1;  // clock time of the last read, -1 before the first
  /// Where an Esc and a control string's first byte stand alone that a
  /// later read found so: an unknown key, not a control string.
  size_t bareAt_ = std::string::npos;
  /// Where an Esc stands that came alone in its read, with a key after it
  /// in a later one: the Esc key, not Alt with that key.
  size_t loneEscAt_ = std::string::npos;
  /// Where a control string stands whose text was shortened, and up to
  /// where from its start its text was read and ended nothing: the scan
  /// goes on from there, so that each byte of a long string is read once.
  size_t textAt_ = std::string::npos;
  size_t textFrom_ = 0;
  /// The last byte taken out is a stray byte of a broken UTF-8 character:
  /// a byte 0x80 to 0x9F after it is one more, not a C1 control.
  bool strayBefore_ = false;
};
