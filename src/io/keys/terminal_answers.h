#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

/// What a run of bytes from the terminal was besides keys: one of its
/// answers to the requests sent at start.
enum class Reply : uint8_t {
  kNone,        ///< a key
  kShape,       ///< the cursor shape (DECRQSS for DECSCUSR)
  kAttributes,  ///< Primary Device Attributes
  kDropped,     ///< any other control string, a sequence too long for a key, or
                ///< one the wait cut short: nothing
};

/// How the answers are read: a UTF-8 terminal sends their C1 controls in
/// their 8-bit or UTF-8 forms too; the cursor shape's answer is one only
/// while it is asked for.
struct AnswerMode {
  bool utf8 = false;
  bool shapeAsked = false;
  /// Only the answers the program waits for, not those it merely drops.
  bool awaitedOnly = false;
  /// The first byte follows a stray byte of a broken UTF-8 character, so
  /// that a byte 0x80 to 0x9F there is no C1 control.
  bool afterStray = false;
};

/// How bytes that begin with an Esc or a C1 control compare with the
/// table of answers.
struct AnswerScan {
  enum Outcome {
    kNone,    ///< they are none of its answers and begin none
    kPrefix,  ///< all of them begin one, which more bytes may complete
    kWhole,   ///< they begin with a whole answer, `length` bytes
  } outcome = kNone;
  size_t length = 0;
  Reply reply = Reply::kNone;
  int shape = -1;  ///< for kShape, the shape reported, -1 for none
  /// The answer's bytes are also a key's (a cursor position report is
  /// Ctrl+F3 and the like): when they are, they are the key.
  bool yieldsToKey = false;
};

/// The first answer of the table that the bytes begin with, or the one they
/// may still become; a whole answer wins over one they only begin.
AnswerScan scanAnswer(std::string_view bytes, const AnswerMode& mode);
