/*
 * Splits raw terminal bytes into escape sequences, numeric parameters, C1 controls and UTF-8
 * characters. The functions keep no state and consume nothing: each looks at a view and reports a
 * length or an outcome, and a scan that runs out of bytes asks for more instead of guessing. A
 * scanned Sequence holds views into the caller's bytes, so those must outlive it; its parameter
 * text is what parseParameters turns into numbers.
 */
#include "io/keys/sequence.h"

#include <algorithm>

namespace {

Scan unknown(size_t length) { return Scan{Scan::kUnknown, length, {}}; }
Scan needMore() { return Scan{Scan::kNeedMore, 0, {}}; }

/// The Linux console's ESC '[' '[' X: one byte after the second '['.
Scan scanLinux(std::string_view bytes) {
  if (bytes.size() < 4) return needMore();
  uint8_t b = static_cast<uint8_t>(bytes[3]);
  // The length stops before a control byte, so it is not dropped with the broken sequence; another
  // non-final byte is counted in.
  if (isControl(b)) return unknown(3);
  if (!isFinal(b)) return unknown(4);
  return Scan{Scan::kComplete, 4, Sequence{Intro::kLinux, {}, {}, static_cast<char>(b)}};
}

}  // namespace

// Needs at least two bytes, as bytes[1] is read unchecked.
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
    // ESC "[5$" completes here at '$', while in ESC "[1;2$y" the ';' has cleared digitsOnly, so
    // '$' is an intermediate and 'y' the final.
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

std::optional<Parameters> parseParameters(std::string_view text) {
  Parameters p;
  if (text.empty()) return p;
  p.count = 1;
  bool inSubParameter = false;
  for (char c : text) {
    if (c == ';') {
      // Checked before counting, so values[p.count - 1] stays in range; a third ';' fails even
      // with nothing after it.
      if (p.count == p.values.size()) return std::nullopt;
      ++p.count;
      inSubParameter = false;
    } else if (c == ':') {
      inSubParameter = true;
    } else if (!isDigit(static_cast<uint8_t>(c))) {
      return std::nullopt;  // private parameters ('?', '>', ...) are not keys
    } else if (!inSubParameter) {
      int& v = p.values[p.count - 1];
      // The first digit replaces the -1 of an empty parameter. Clamping at each digit keeps v * 10
      // small: ";12" gives -1 and 12, count 2.
      v = std::min(kMaxParameter, (v < 0 ? 0 : v * 10) + (c - '0'));
    }
  }
  return p;
}

C1 c1At(std::string_view bytes, size_t i, bool afterStray) {
  const uint8_t b = static_cast<uint8_t>(bytes[i]);
  // afterStray rules out only the raw byte; the encoded pair below still counts.
  if (isC1(b)) return afterStray ? C1{} : C1{b, 1};
  if (b == kLatin1Lead && i + 1 < bytes.size() && isC1(static_cast<uint8_t>(bytes[i + 1]))) {
    return C1{static_cast<uint8_t>(bytes[i + 1]), 2};
  }
  return C1{};
}

size_t continuationsAt(std::string_view bytes, size_t i) {
  const uint8_t lead = static_cast<uint8_t>(bytes[i]);
  const size_t wanted = leadWants(lead);
  size_t n = 0;
  while (n < wanted && i + 1 + n < bytes.size() &&
         (static_cast<uint8_t>(bytes[i + 1 + n]) & 0xC0) == 0x80) {
    ++n;
  }
  return n;
}

Utf8Char scanUtf8(std::string_view bytes) {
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
    return Utf8Char{Utf8Char::kMalformed, 1};
  }
  for (size_t i = 1; i < length; ++i) {
    if (i == bytes.size()) return Utf8Char{};
    const uint8_t b = static_cast<uint8_t>(bytes[i]);
    const uint8_t low = i == 1 ? secondLow : 0x80;
    const uint8_t high = i == 1 ? secondHigh : 0xBF;
    // Length i leaves out the offending byte, which may start a character itself: E2 82 41 is
    // malformed with length 2.
    if (b < low || b > high) return Utf8Char{Utf8Char::kMalformed, i};
    c = (c << 6) | (b & 0x3F);
  }
  // E2 82 AC builds 0x2, 0x82, then 0x20AC.
  return Utf8Char{Utf8Char::kWhole, length, c};
}

bool endsInStray(std::string_view bytes, size_t end) {
  if (end == 0 || static_cast<uint8_t>(bytes[end - 1]) < 0x80) return false;
  // Steps back over at most four bytes, the longest UTF-8 character, to find the lead.
  for (size_t lead = end; lead > 0 && end - lead < 4;) {
    --lead;
    const uint8_t b = static_cast<uint8_t>(bytes[lead]);
    if ((b & 0xC0) == 0x80) continue;
    if (b < 0x80) return false;
    const Utf8Char c = scanUtf8(bytes.substr(lead, end - lead));
    // C2 A9 80 scans as a whole character of two bytes out of three, so the last is stray.
    return c.outcome != Utf8Char::kWhole || c.length != end - lead;
  }
  return false;
}
