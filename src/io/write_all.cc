#include "io/write_all.h"

#include <unistd.h>

#include <cerrno>

#include "io/signals.h"

WriteResult writeAll(int fd, std::string_view bytes, bool once) {
  WriteResult r;
  bool first = true;
  while (r.written < bytes.size()) {
    // Only a write that could not finish waits: a signal that came during
    // it, a full pipe, a stopped terminal.
    if (!first && waitForRoom(fd) == Woken::kSignal) {
      r.stopped = true;
      return r;
    }
    first = false;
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
