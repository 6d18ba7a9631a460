#include "io/posix/wait.h"

#include <poll.h>
#include <sys/select.h>

#include <cerrno>

#include "io/posix/system_features.h"

namespace {

/// The most descriptors one wait watches: the one it waits for and the
/// wake-up pipe.
constexpr size_t kMaxWatched = 2;

}  // namespace

WaitEnd pollDescriptors(Watched* watched, size_t count, int timeoutMs) {
  if (count > kMaxWatched) return WaitEnd::kFailed;
  struct pollfd p[kMaxWatched] = {};
  for (size_t i = 0; i < count; ++i) {
    p[i] = {watched[i].fd, static_cast<short>(watched[i].forOutput ? POLLOUT : POLLIN), 0};
    watched[i].ready = watched[i].hungUp = false;
  }
  const int n = poll(p, static_cast<nfds_t>(count), timeoutMs);
  if (n == 0) return WaitEnd::kTimeout;
  if (n < 0) return errno == EINTR ? WaitEnd::kInterrupted : WaitEnd::kFailed;
  for (size_t i = 0; i < count; ++i) {
    watched[i].ready = p[i].revents != 0;
    watched[i].hungUp = (p[i].revents & POLLHUP) != 0;
  }
  return WaitEnd::kReady;
}

WaitEnd selectDescriptors(Watched* watched, size_t count, int timeoutMs) {
  fd_set in;
  fd_set out;
  FD_ZERO(&in);
  FD_ZERO(&out);
  int top = -1;
  for (size_t i = 0; i < count; ++i) {
    watched[i].ready = watched[i].hungUp = false;
    // FD_SET of a descriptor beyond the set writes past it: such a
    // descriptor cannot be watched at all.
    if (watched[i].fd < 0 || watched[i].fd >= FD_SETSIZE) return WaitEnd::kFailed;
    FD_SET(watched[i].fd, watched[i].forOutput ? &out : &in);
    if (watched[i].fd > top) top = watched[i].fd;
  }
  struct timeval limit = {timeoutMs / 1000, (timeoutMs % 1000) * 1000};
  const int n = select(top + 1, &in, &out, nullptr, timeoutMs < 0 ? nullptr : &limit);
  if (n == 0) return WaitEnd::kTimeout;
  if (n < 0) {
    if (errno == EINTR) return WaitEnd::kInterrupted;
    // An invalid descriptor fails the whole select: each is ready, so that
    // the call on it reports the fault, as poll's POLLNVAL does.
    if (errno != EBADF) return WaitEnd::kFailed;
    for (size_t i = 0; i < count; ++i) watched[i].ready = true;
    return WaitEnd::kReady;
  }
  for (size_t i = 0; i < count; ++i) {
    watched[i].ready = FD_ISSET(watched[i].fd, watched[i].forOutput ? &out : &in) != 0;
  }
  return WaitEnd::kReady;
}

WaitEnd waitDescriptors(Watched* watched, size_t count, int timeoutMs) {
#if VIVIVED_WAIT_SELECT
  return selectDescriptors(watched, count, timeoutMs);
#else
  return pollDescriptors(watched, count, timeoutMs);
#endif
}
