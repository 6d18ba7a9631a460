#include "io/byte_buffer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ByteBuffer, KeepsEveryByteInOrderAcrossGrowth) {
  // From no room, from a little room, and appends larger than the room:
  // whatever moves the bytes, all of them stay, in the order appended.
  struct Row {
    const char* name;
    size_t reserved;
    size_t pieceSize;
  };
  const Row rows[] = {
      {"no room reserved, single bytes", 0, 1},
      {"no room reserved, pieces", 0, 7},
      {"a little room, pieces larger than it", 4, 300},
      {"room for all", 8192, 13},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ByteBuffer buffer;
    buffer.reserve(row.reserved);
    std::string expected;
    for (int i = 0; expected.size() < 5000; ++i) {
      std::string piece(row.pieceSize, static_cast<char>('a' + i % 26));
      piece.back() = static_cast<char>(i);  // every byte value, NUL among them
      if (row.pieceSize == 1) {
        buffer += piece[0];
      } else {
        buffer += piece;
      }
      expected += piece;
      ASSERT_EQ(std::string_view(buffer), expected) << "after piece " << i;
    }
    EXPECT_EQ(buffer.size(), expected.size());
    buffer += std::string_view();
    EXPECT_EQ(buffer.size(), expected.size()) << "nothing appended";
    buffer.clear();
    EXPECT_TRUE(buffer.empty());
    buffer += "again";
    EXPECT_EQ(std::string_view(buffer), "again");
  }
}

}  // namespace
