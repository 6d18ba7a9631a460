#include "io/posix/error_map.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "model/texts.h"

namespace {

// The rows of the tables that Linux can produce are shown end to end by the
// redirected tests, one case per message; what the tables cannot show is
// the fallback.
TEST(ErrnoMap, UnlistedErrorsFallBack) {
  for (int err : {ELOOP, EBADF, 9999}) {
    SCOPED_TRACE(err);
    EXPECT_EQ(openErrorNumber(err), kTooManyFiles);
    EXPECT_EQ(writeErrorNumber(err), kDeviceIoError);
  }
}

}  // namespace
