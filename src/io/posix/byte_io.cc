#include <unistd.h>

#include <cerrno>

#include "io/platform.h"

WriteResult writeAll(int fd, std::string_view bytes, bool once) {
  WriteResult r;
  for (bool first = true; r.written < bytes.size(); first = false) {
    // A write that could not finish (a signal came during it, a full pipe,
    // a stopped terminal) waits for room; so does one that starts while a
    // break or an end by signal waits, so that it never blocks for good.
    if (!first || endingSignalRecorded()) {
      const Woken woken = waitForRoom(fd);
      if (woken == Woken::kSignal) {
        r.stopped = true;
        return r;
      }
      // A descriptor the wait cannot watch: too many are open.
      if (woken == Woken::kFailed) {
        r.error = EMFILE;
        return r;
      }
    }
    const ssize_t n = write(fd, bytes.data() + r.written, bytes.size() - r.written);
    if (n > 0) {
      r.written += static_cast<size_t>(n);
      if (once) return r;
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
      r.error = n < 0 ? errno : 0;
      return r;
    }
  }
  return r;
}

ReadResult readSome(int fd, char* bytes, size_t size) {
  const ssize_t n = read(fd, bytes, size);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return ReadResult{0, true};
  return ReadResult{n > 0 ? static_cast<size_t>(n) : 0, false};
}
