#include "io/keys/key.h"

#include <gtest/gtest.h>

#include <string>

namespace {

bool stored(int byte) { return keyForByte(static_cast<uint8_t>(byte)).code == KeyCode::kChar; }

TEST(StoredPrefix, StopsAtEveryByteThatIsNoStoredCharacter) {
  // Each byte value at each place of runs up to 48 bytes long, the run
  // starting at several offsets in its buffer: the prefix
  // ends just before the byte unless it is stored, and the whole run is
  // taken otherwise.
  for (size_t length = 1; length <= 48; ++length) {
    for (size_t offset = 0; offset < 4; ++offset) {
      for (size_t at = 0; at < length; ++at) {
        for (int b = 0; b < 256; ++b) {
          std::string buffer(offset + length + 16, '\r');
          std::fill_n(buffer.begin() + static_cast<std::ptrdiff_t>(offset), length, 'x');
          buffer[offset + at] = static_cast<char>(b);
          const std::string_view run(buffer.data() + offset, length);
          ASSERT_EQ(storedPrefix(run), stored(b) ? length : at)
              << "byte " << b << " at " << at << " of " << length << ", offset " << offset;
        }
      }
    }
  }
}

TEST(StoredPrefix, GoesOnPastStoredControlBytesToTheFirstStop) {
  // A stored control byte at one place and a byte that stops the run at a
  // later one, near it or far from it.
  const int storedControl[] = {1, 4, 15, 16, 17, 19, 22, 23, 24, 25, 26};
  const int stops[] = {0, 3, 8, 10, 13, 27, 31};
  for (int s : storedControl) ASSERT_TRUE(stored(s)) << s;
  for (int s : stops) ASSERT_FALSE(stored(s)) << s;
  for (size_t first = 0; first < 40; ++first) {
    for (size_t stop = first + 1; stop < 40; ++stop) {
      for (int s : storedControl) {
        for (int t : stops) {
          std::string bytes(40, 'y');
          bytes[first] = static_cast<char>(s);
          bytes[stop] = static_cast<char>(t);
          ASSERT_EQ(storedPrefix(bytes), stop)
              << "stored " << s << " at " << first << ", stop " << t << " at " << stop;
        }
      }
    }
  }
}

TEST(StoredPrefix, TakesEveryStoredByteOfARun) {
  // A run of every stored byte value, 224 high and printable ones and the
  // stored control bytes among them: taken whole, then cut by Enter.
  std::string bytes;
  for (int b = 0; b < 256; ++b) {
    if (stored(b)) bytes += static_cast<char>(b);
  }
  EXPECT_EQ(storedPrefix(bytes), bytes.size());
  EXPECT_EQ(storedPrefix(bytes + "\r" + bytes), bytes.size());
  EXPECT_EQ(storedPrefix(""), 0u);
}

}  // namespace
