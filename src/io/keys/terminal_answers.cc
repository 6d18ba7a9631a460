#include "io/keys/terminal_answers.h"

#include <algorithm>

#include "io/keys/sequence.h"

namespace {

/// An answer's form, spelt with 7-bit controls: ESC and the byte after it
/// stand for that control in every form a terminal sends (ESC '[', and on a
/// UTF-8 terminal the byte 0x9B and the character U+009B); the string
/// terminator ESC '\\' alike. Runs are taken whole, never given back:
///   #  digits (maybe none); the first run of a form is its value, -1 if none
///   *  parameter bytes: digits, ';' and ':'
///   +  one parameter: digits and ':'
///   @  '0' or '1'
///   %  a final byte
///   .  one byte of a mouse position (on a UTF-8 terminal, one character)
///   ~  a control string's text, up to its terminator
///   &  an operating system command's text, up to its terminator or BEL
/// Every other byte stands for itself.
struct AnswerRow {
  const char* what;
  std::string_view form;
  Reply reply;
  bool awaited = false;  ///< one of the answers the program waits for
  bool shape = false;    ///< the cursor shape's, which is one only while asked for
  bool yieldsToKey = false;
};

/// Every answer a terminal sends, to the program's requests or to another
/// program's: the first row that matches is the answer.
constexpr AnswerRow kAnswers[] = {
    // The program's requests: the cursor shape (DECRQSS for DECSCUSR), whose
    // answer is '0' or '1' (terminals differ on which means valid) and "$r",
    // then the shape and " q", or nothing for a request refused; then
    // Primary Device Attributes. An answer of any other content reports no
    // shape, and is not waited for: only these forms hold bytes back.
    {"cursor shape", "\033P@$r# q\033\\", Reply::kShape, true, true},
    {"cursor shape refused", "\033P@$r\033\\", Reply::kShape, true, true},
    {"cursor shape unknown", "\033P@$r~\033\\", Reply::kShape, false, true},
    {"device attributes", "\033[?*c", Reply::kAttributes, true},
    // Control strings of any other content.
    {"device control string", "\033P~\033\\", Reply::kDropped},
    {"operating system command", "\033]&\033\\", Reply::kDropped},
    {"operating system command ended by BEL", "\033]&\a", Reply::kDropped},
    {"application program command", "\033_~\033\\", Reply::kDropped},
    {"privacy message", "\033^~\033\\", Reply::kDropped},
    {"start of string", "\033X~\033\\", Reply::kDropped},
    // What a terminal reports that is no key press.
    {"focus in", "\033[I", Reply::kDropped},
    {"focus out", "\033[O", Reply::kDropped},
    {"mouse, modes 9, 1000 and 1005", "\033[M...", Reply::kDropped},
    {"mouse pressed, mode 1006", "\033[<*M", Reply::kDropped},
    {"mouse released, mode 1006", "\033[<*m", Reply::kDropped},
    {"mouse, mode 1015", "\033[#;#;#M", Reply::kDropped},
    {"key released (kitty)", "\033[+;#:3%", Reply::kDropped},
    {"key released, with its text (kitty)", "\033[+;#:3;*%", Reply::kDropped},
    // Answers to another program's requests.
    {"secondary device attributes", "\033[>*c", Reply::kDropped},
    {"cursor position", "\033[#;#R", Reply::kDropped, false, false, true},
    {"private mode report", "\033[?#;#$y", Reply::kDropped},
    {"mode report", "\033[#;#$y", Reply::kDropped},
    {"colour scheme report", "\033[?997;#n", Reply::kDropped},
};

/// Reads the bytes against one form.
class FormMatch {
 public:
  FormMatch(std::string_view bytes, const AnswerMode& mode) : bytes_(bytes), mode_(mode) {}

  /// kWhole with the length, kPrefix, or kNone.
  AnswerScan::Outcome run(std::string_view form) {
    size_t f = 0;
    while (f < form.size()) {
      const char c = form[f];
      if (static_cast<uint8_t>(c) == kEsc && f + 1 < form.size()) {
        const Step s = control(static_cast<uint8_t>(form[f + 1]));
        if (s != Step::kOn) return outcomeOf(s);
        f += 2;
        continue;
      }
      Step s = Step::kOn;
      switch (c) {
        case '#':
          s = digits();
          break;
        case '*':
          s = runOf([](uint8_t b) { return isDigit(b) || b == ';' || b == ':'; });
          break;
        case '+':
          s = runOf([](uint8_t b) { return isDigit(b) || b == ':'; });
          break;
        case '@':
          s = one([](uint8_t b) { return b == '0' || b == '1'; });
          break;
        case '%':
          s = one(isFinal);
          break;
        case '.':
          s = position();
          break;
        case '~':
          s = text(false);
          break;
        case '&':
          s = text(true);
          break;
        default:
          s = one([c](uint8_t b) { return b == static_cast<uint8_t>(c); });
          break;
      }
      if (s != Step::kOn) return outcomeOf(s);
      ++f;
    }
    return AnswerScan::kWhole;
  }

  size_t length() const { return i_; }
  int value() const { return value_; }

 private:
  enum class Step { kOn, kEnd, kDeparts };

  static AnswerScan::Outcome outcomeOf(Step s) {
    return s == Step::kEnd ? AnswerScan::kPrefix : AnswerScan::kNone;
  }

  uint8_t at(size_t i) const { return static_cast<uint8_t>(bytes_[i]); }

  template <typename Test>
  Step one(Test test) {
    if (i_ == bytes_.size()) return Step::kEnd;
    if (!test(at(i_))) return Step::kDeparts;
    ++i_;
    return Step::kOn;
  }

  template <typename Test>
  Step runOf(Test test) {
    while (i_ < bytes_.size() && test(at(i_))) ++i_;
    return i_ == bytes_.size() ? Step::kEnd : Step::kOn;
  }

  Step digits() {
    const size_t start = i_;
    const Step s = runOf(isDigit);
    if (!valueTaken_) {
      valueTaken_ = true;
      for (size_t i = start; i < i_; ++i) {
        value_ = std::min(kMaxParameter, std::max(value_, 0) * 10 + at(i) - '0');
      }
    }
    return s;
  }

  /// The control ESC and `second`, in any of its forms.
  Step control(uint8_t second) {
    if (i_ == bytes_.size()) return Step::kEnd;
    if (at(i_) == kEsc) {
      if (i_ + 1 == bytes_.size()) return Step::kEnd;
      if (at(i_ + 1) != second) return Step::kDeparts;
      i_ += 2;
      return Step::kOn;
    }
    if (!mode_.utf8) return Step::kDeparts;
    if (endsInLatin1Lead(bytes_, i_)) return Step::kEnd;
    const C1 c = c1At(bytes_, i_, i_ == 0 && mode_.afterStray);
    if (c.length == 0 || c.code != second + kC1Offset) return Step::kDeparts;
    i_ += c.length;
    return Step::kOn;
  }

  /// A byte of a mouse position; on a UTF-8 terminal (mode 1005) a
  /// position past 95 is one character of two bytes.
  Step position() {
    if (i_ == bytes_.size()) return Step::kEnd;
    const uint8_t b = at(i_);
    if (mode_.utf8 && b >= 0xC2 && b <= 0xDF) {
      if (i_ + 1 == bytes_.size()) return Step::kEnd;
      if ((at(i_ + 1) & 0xC0) == 0x80) {
        i_ += 2;
        return Step::kOn;
      }
    }
    ++i_;
    return Step::kOn;
  }

  /// A control string's text: up to an ESC, or on a UTF-8 terminal the
  /// terminator's C1 forms (a character's continuation bytes are none).
  Step text(bool endsAtBel) {
    while (i_ < bytes_.size()) {
      const uint8_t b = at(i_);
      if (b == kEsc || (endsAtBel && b == kBel)) return Step::kOn;
      if (mode_.utf8 && b >= kFirstC1) {
        if (endsInLatin1Lead(bytes_, i_)) return Step::kEnd;
        const C1 c = c1At(bytes_, i_);
        if (c.code == kStringTerminator) return Step::kOn;
        i_ += c.length != 0 ? c.length : 1 + continuationsAt(bytes_, i_);
        continue;
      }
      ++i_;
    }
    return Step::kEnd;
  }

  std::string_view bytes_;
  const AnswerMode& mode_;
  size_t i_ = 0;
  int value_ = -1;
  bool valueTaken_ = false;
};

}  // namespace

AnswerScan scanAnswer(std::string_view bytes, const AnswerMode& mode) {
  AnswerScan found;
  for (const AnswerRow& row : kAnswers) {
    if (mode.awaitedOnly && !row.awaited) continue;
    if (row.shape && !mode.shapeAsked) continue;
    FormMatch match(bytes, mode);
    const AnswerScan::Outcome outcome = match.run(row.form);
    if (outcome == AnswerScan::kWhole) {
      const int shape = row.reply == Reply::kShape && row.form.find('#') != std::string_view::npos
                            ? match.value()
                            : -1;
      return AnswerScan{AnswerScan::kWhole, match.length(), row.reply, shape, row.yieldsToKey};
    }
    if (outcome == AnswerScan::kPrefix) found.outcome = AnswerScan::kPrefix;
  }
  return found;
}
