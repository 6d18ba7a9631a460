/*
 * Checks, row by row, which error number the same errno value gets from a failed open and from a
 * failed write.
 */
#include "io/errno_map.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace {

TEST(ErrnoMap, OpenAndWriteFailuresGetTheirNumbers) {
  struct Row {
    int err;
    int open;
    int write;
  };
  // In these rows a write gives 61 for ENOSPC, EDQUOT and EFBIG and 57 for the rest, while an open
  // tells more cases apart.
  const Row rows[] = {
      {ENOENT, 76, 57}, {ENOTDIR, 76, 57}, {EACCES, 75, 57},  {EPERM, 75, 57},
      {EISDIR, 75, 57}, {EROFS, 70, 57},   {ETXTBSY, 70, 57}, {EWOULDBLOCK, 70, 57},
      {EMFILE, 67, 57}, {ENFILE, 67, 57},  {ENOSPC, 67, 61},  {ENAMETOOLONG, 64, 57},
      {EINVAL, 64, 57}, {EIO, 57, 57},     {ENXIO, 68, 57},   {ENODEV, 68, 57},
      {EDQUOT, 67, 61}, {EFBIG, 67, 61},   {ELOOP, 67, 57},   {EBADF, 67, 57},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(strerrorname_np(row.err));
    EXPECT_EQ(openErrorNumber(row.err), row.open);
    EXPECT_EQ(writeErrorNumber(row.err), row.write);
  }
}

}  // namespace
