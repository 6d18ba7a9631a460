// The process's steps: its standard streams, its command line, its end.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "io/platform.h"

StandardStreams openStandardStreams() {
  // /dev/null on those of descriptors 0, 1 and 2 that are closed: a closed
  // standard input then ends at once like an empty one, a closed standard
  // output discards what it is sent.
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    // The lowest free descriptor, which is fd: the ones below it are open.
    int opened = open("/dev/null", O_RDWR);
    // A second /dev/null, never used: closing it cannot lose anything.
    if (opened >= 0 && opened != fd) close(opened);
  }
  return {STDIN_FILENO, STDOUT_FILENO, !isatty(STDIN_FILENO), !isatty(STDOUT_FILENO)};
}

std::optional<std::string> systemCommandTail() {
  // The arguments are the command line: the system keeps no other.
  return std::nullopt;
}

std::string_view systemLineEnd() { return "\n"; }

void exitProcess(const ProgramExit& exit) {
  if (exit.signal) dieBySignal(exit.signal);
  _exit(exit.status);
}

void sleepMs(int ms) {
  struct timespec t = {ms / 1000, (ms % 1000) * 1000000L};
  while (nanosleep(&t, &t) != 0 && errno == EINTR) {
  }
}
