#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "io/keys/key.h"
#include "io/keys/terminal_answers.h"

/// The key at the front of some bytes a terminal sent: the decoder's reading
/// of one key, an answer or a report, from the bytes alone and what it is
/// told of them. It holds nothing; the decoder (key_decoder) keeps the
/// bytes, the reads and the waits.

/// How the terminal's bytes are read: its erase character (termios VERASE),
/// which is Backspace like byte 8, 0 when there is none; and whether its
/// locale is UTF-8, so that a character typed is one key, its code page 437
/// byte, rather than a key for each byte.
struct DecoderMode {
  uint8_t erase = 127;
  bool utf8 = false;
  /// The cursor shape has been asked for and its answer not yet seen: a
  /// control string of that answer's form reports the shape.
  bool shapeReply = false;
  /// A monotonic clock in milliseconds, read when a read's bytes are fed
  /// and while answers are outstanding; none: every byte comes at once, and
  /// answers are outstanding for no time at all.
  int64_t (*clock)() = nullptr;
};

/// A key read from the front of some bytes and how many bytes it took; or a
/// reply, which is no key.
struct KeyBytes {
  Key key;
  size_t length = 0;
  Reply reply = Reply::kNone;
  int shape = -1;  ///< for kShape: the cursor shape reported, -1 for none
};

/// What only a terminal sends and no key: nothing comes of it.
constexpr KeyBytes droppedBytes(size_t length) {
  return KeyBytes{Key{KeyCode::kIgnored, 0}, length, Reply::kDropped};
}

/// What reading the key at some position needs besides its bytes.
struct KeyContext {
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

/// How the table of answers is read for these bytes.
AnswerMode answerMode(const KeyContext& ctx, bool awaitedOnly = false);

/// The key at the front of bytes; nullopt while more bytes may change it.
std::optional<KeyBytes> keyAtFront(std::string_view bytes, const KeyContext& ctx);

/// Whether bytes begin an escape sequence or control string, in its 7-bit
/// form or (in a UTF-8 locale) a C1 form, or may still begin one.
bool beginsSequence(std::string_view bytes, const KeyContext& ctx);

/// Where the element of a control string's text that begins at bytes[i]
/// ends: one byte, or on a UTF-8 terminal a C1 control or a character with
/// the continuation bytes that follow its lead byte. The text is read from
/// its start forwards only, element by element.
size_t textElementEnd(std::string_view bytes, size_t i, bool utf8);

/// Whether the element from start to end would take a continuation byte
/// that came right after it: a lead byte with fewer than it asks for.
bool takesMore(std::string_view bytes, size_t start, size_t end, bool utf8);

/// Where the text of the control string at bytes[0] begins, or 0 when the
/// bytes begin none.
size_t stringTextStart(std::string_view bytes, bool utf8);
