#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

/// The words that a terminal's keys and its answers are both spelt in: the
/// control bytes, escape sequences read up to their final byte, their
/// parameters, C1 controls and UTF-8 characters. The key table
/// (terminal_keys), the table of answers (terminal_answers) and the decoder
/// (key_decoder) all read bytes through these.

inline constexpr uint8_t kEsc = 27;
inline constexpr uint8_t kBel = 7;

/// C1 controls: 0x80 to 0x9F, each the 7-bit form ESC and (code - 0x40).
inline constexpr uint8_t kFirstC1 = 0x80;
inline constexpr uint8_t kLastC1 = 0x9F;
inline constexpr uint8_t kC1Offset = 0x40;
inline constexpr uint8_t kStringTerminator = 0x9C;
/// The UTF-8 lead byte of U+0080 to U+00BF, among them the C1 controls.
inline constexpr uint8_t kLatin1Lead = 0xC2;

/// Parameters are clamped here so that long digit runs cannot overflow.
inline constexpr int kMaxParameter = 9999;

inline bool isControl(uint8_t b) { return b < 0x20; }
inline bool isParameter(uint8_t b) { return b >= 0x30 && b <= 0x3F; }
inline bool isIntermediate(uint8_t b) { return b >= 0x20 && b <= 0x2F; }
inline bool isFinal(uint8_t b) { return b >= 0x40 && b <= 0x7E; }
inline bool isDigit(uint8_t b) { return b >= '0' && b <= '9'; }
inline bool isPrintable(uint8_t b) { return b >= 0x20 && b <= 0x7E; }
inline bool isC1(uint8_t b) { return b >= kFirstC1 && b <= kLastC1; }

/// The byte after ESC that begins a control string: P (DCS), ] (OSC),
/// _ (APC), ^ (PM), X (SOS).
inline bool beginsString(uint8_t b) {
  return b == 'P' || b == ']' || b == '_' || b == '^' || b == 'X';
}

/// How a sequence begins: ESC '[', ESC 'O', or the Linux console's ESC '[' '['.
enum class Intro : uint8_t { kCsi, kSs3, kLinux };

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

/// The sequence at the front of bytes, which begin with ESC and '[' or 'O'.
/// After digits alone, '$' is rxvt's Shift final rather than an intermediate.
Scan scanSequence(std::string_view bytes);

/// Up to three numeric parameters; -1 for one left empty. Sub-parameters
/// after ':' (kitty) are skipped.
struct Parameters {
  std::array<int, 3> values = {-1, -1, -1};
  size_t count = 0;
};

/// nullopt for more than three, or for private parameters ('?', '>', ...).
std::optional<Parameters> parseParameters(std::string_view text);

/// In a UTF-8 locale, the C1 control at bytes[i]: a raw byte 0x80 to 0x9F
/// (unless it follows the broken start of a character: then it is one more
/// stray byte of it), or U+0080 to U+009F encoded. Its code and length;
/// length 0 for none (or for a lone 0xC2 that may begin one).
struct C1 {
  uint8_t code = 0;
  size_t length = 0;
};
C1 c1At(std::string_view bytes, size_t i, bool afterStray = false);

/// Whether bytes[i] is a lone 0xC2 at the end, which may begin a C1 control.
inline bool endsInLatin1Lead(std::string_view bytes, size_t i) {
  return i + 1 == bytes.size() && static_cast<uint8_t>(bytes[i]) == kLatin1Lead;
}

/// How many continuation bytes a UTF-8 lead byte asks for: 0 for a byte
/// that leads no character.
inline size_t leadWants(uint8_t lead) {
  return lead >= 0xC2 && lead <= 0xDF   ? 1
         : lead >= 0xE0 && lead <= 0xEF ? 2
         : lead >= 0xF0 && lead <= 0xF4 ? 3
                                        : 0;
}

/// How many continuation bytes follow the UTF-8 lead byte at bytes[i] (at
/// most as many as it asks for), so that none of them is taken for a C1.
size_t continuationsAt(std::string_view bytes, size_t i);

/// A UTF-8 character at the front of bytes: whole (its code point and
/// length), malformed (the bytes up to where it went wrong: a stray
/// continuation byte, or a lead byte that a byte not continuing it cut
/// short), or still incomplete. Overlong forms, surrogates and code points
/// past U+10FFFF are malformed.
struct Utf8Char {
  enum Outcome { kWhole, kMalformed, kNeedMore } outcome = kNeedMore;
  size_t length = 0;
  char32_t code = 0;
};
Utf8Char scanUtf8(std::string_view bytes);

/// Whether the bytes before `end` end in a stray byte of a broken UTF-8
/// character: a lead byte cut short, or a continuation byte after one.
/// Continuation bytes after an ASCII byte are C1 controls of their own.
bool endsInStray(std::string_view bytes, size_t end);
