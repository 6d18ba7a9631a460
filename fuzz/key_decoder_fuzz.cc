/// Fuzz target: feeds bytes to the key decoder in chunks, with waits that
/// run out at chosen points, and checks that it never holds bytes back for
/// good, never makes more keys than bytes, and that chunking alone (without
/// waits running out) does not change the keys, however long the sequences
/// and control strings in them are.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "io/keys/key.h"
#include "io/keys/key_decoder.h"

namespace {

/// Input layout: erase byte, a byte of pattern length n (low 3 bits) and
/// mode (kUtf8Bit: a UTF-8 terminal; kRepliesBit: the cursor shape was
/// asked for; kLongBit: runs are spelt short; kAwaitedBit: the answers are
/// outstanding all along, on a clock that stands still), n pattern bytes,
/// then the bytes to feed. Each pattern byte is one chunk: its low 5 bits
/// plus 1 are the chunk's length, bit 7 lets the wait run out after it when
/// a sequence is pending, bit 6 skips taking keys after it. The pattern
/// repeats until the bytes run out; no pattern means byte by byte. With
/// kLongBit, byte 0 followed by a count c and a byte b stands for
/// c * kRunUnit bytes b, so that a short input holds sequences and strings
/// of many thousand bytes.
constexpr uint8_t kTimeoutBit = 0x80;
constexpr uint8_t kNoTakeBit = 0x40;
constexpr uint8_t kLengthMask = 0x1F;
constexpr size_t kMaxPattern = 7;
constexpr uint8_t kUtf8Bit = 0x08;
constexpr uint8_t kRepliesBit = 0x10;
constexpr uint8_t kAwaitedBit = 0x40;
constexpr uint8_t kLongBit = 0x20;
constexpr size_t kRunUnit = 97;
/// The most bytes runs expand to: a little past the 4096 bytes the decoder
/// holds for a caller that takes no keys, and far past the 64 it keeps of a
/// sequence or string still open. Longer runs only repeat what it already
/// holds, fed three times byte by byte.
constexpr size_t kMaxExpanded = 4400;

/// Only inputs this short are compared against one single read, so that
/// the decoder's buffer limit cannot make the two runs differ.
constexpr size_t kMaxCompared = 1024;

/// The clock of kAwaitedBit: it stands still while the bytes are fed, so
/// that the answers are outstanding all along, and passes their time at
/// the end.
int64_t gNow = 0;
int64_t stillClock() { return gNow; }

/// A decoder in the input's mode, the answers asked for when awaited.
KeyDecoder decoder(const DecoderMode& mode, bool awaited) {
  gNow = 0;
  KeyDecoder d(mode);
  if (awaited) d.expectReplies();
  return d;
}

void check(bool ok) {
  if (!ok) __builtin_trap();
}

void checkKey(const Key& key) {
  check(static_cast<unsigned>(key.code) <= static_cast<unsigned>(KeyCode::kBeep));
  if (key.code != KeyCode::kChar) check(key.byte == 0);
}

/// Takes every key the decoder has; it cannot give more keys than it was
/// fed bytes, so the loop stops at that many.
void drain(KeyDecoder& d, std::vector<Key>& keys, size_t fed) {
  while (std::optional<Key> key = d.next()) {
    checkKey(*key);
    keys.push_back(*key);
    check(keys.size() <= fed);
  }
}

/// Lets the answers' time and the wait run out and takes the rest: nothing
/// may be left behind.
void finish(KeyDecoder& d, std::vector<Key>& keys, size_t fed) {
  gNow = kReplyWindowMs;
  d.timeout();
  drain(d, keys, fed);
  check(!d.pending());
  check(!d.next().has_value());
}

/// The bytes to feed, runs expanded.
std::vector<uint8_t> expand(const uint8_t* bytes, size_t count) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i < count; ++i) {
    if (bytes[i] == 0 && i + 2 < count) {
      const size_t n =
          std::min(bytes[i + 1] * kRunUnit, kMaxExpanded - std::min(kMaxExpanded, out.size()));
      out.insert(out.end(), n, bytes[i + 2]);
      i += 2;
    } else {
      out.push_back(bytes[i]);
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const bool awaited = (data[1] & kAwaitedBit) != 0;
  const DecoderMode mode{data[0], (data[1] & kUtf8Bit) != 0, (data[1] & kRepliesBit) != 0,
                         awaited ? stillClock : nullptr};
  const size_t patternLength = std::min<size_t>(data[1] & kMaxPattern, size - 2);
  const uint8_t* pattern = data + 2;
  const uint8_t* raw = pattern + patternLength;
  const size_t rawCount = size - 2 - patternLength;
  std::vector<uint8_t> expanded;
  if (data[1] & kLongBit) expanded = expand(raw, rawCount);
  const uint8_t* bytes = (data[1] & kLongBit) ? expanded.data() : raw;
  const size_t count = (data[1] & kLongBit) ? expanded.size() : rawCount;

  KeyDecoder chunked = decoder(mode, awaited);
  std::vector<Key> keys;
  bool timedOut = false;
  bool tookAlways = true;  // keys taken after every chunk
  size_t fed = 0;
  for (size_t chunk = 0; fed < count; ++chunk) {
    const uint8_t step = patternLength ? pattern[chunk % patternLength] : 0;
    const size_t end = std::min(count, fed + (step & kLengthMask) + 1);
    for (; fed < end; ++fed) chunked.feed(bytes[fed]);
    if (!(step & kNoTakeBit)) drain(chunked, keys, fed);
    tookAlways = tookAlways && !(step & kNoTakeBit);
    if ((step & kTimeoutBit) && chunked.pending()) {
      chunked.timeout();
      timedOut = true;
      drain(chunked, keys, fed);
      // While the answers are outstanding, the beginning of one waits for
      // its rest past the wait.
      check(awaited || !chunked.pending());
    }
  }
  finish(chunked, keys, fed);

  if (!timedOut && count <= kMaxCompared) {
    KeyDecoder whole = decoder(mode, awaited);
    std::vector<Key> wholeKeys;
    for (size_t i = 0; i < count; ++i) whole.feed(bytes[i]);
    finish(whole, wholeKeys, count);
    check(wholeKeys == keys);
  }
  // Keys taken after every chunk keep the buffer short whatever the input's
  // length: byte by byte must then give the same keys.
  if (!timedOut && tookAlways) {
    KeyDecoder single = decoder(mode, awaited);
    std::vector<Key> singleKeys;
    for (size_t i = 0; i < count; ++i) {
      single.feed(bytes[i]);
      drain(single, singleKeys, i + 1);
    }
    finish(single, singleKeys, count);
    check(singleKeys == keys);
  }
  return 0;
}
