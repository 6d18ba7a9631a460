#include "io/console.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "io/command_tail.h"
#include "io/console_state.h"
#include "io/platform.h"

namespace {

/// Opens /dev/null on those of descriptors 0, 1 and 2 that are closed, so
/// that no descriptor the program opens later stands in for them: a closed
/// standard input then ends at once like an empty one, a closed standard
/// output discards what it is sent. Called before anything else opens a
/// descriptor.
void openStandardStreams() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    // The lowest free descriptor, which is fd: the ones below it are open.
    int opened = open("/dev/null", O_RDWR);
    // A second /dev/null, never used: closing it cannot lose anything.
    if (opened >= 0 && opened != fd) close(opened);
  }
}

}  // namespace

Console& processConsole(int argc, char** argv) {
  openStandardStreams();
  installSignalHandlers();
  Console* c =
      newConsole(std::span(const_cast<const char* const*>(argv), static_cast<size_t>(argc)),
                 STDIN_FILENO, STDOUT_FILENO);
  setRedirection(*c, !isatty(STDIN_FILENO), !isatty(STDOUT_FILENO));
  c->end = exitProcess;
  return *c;  // lives until the process ends, which unwinds nothing
}

std::string commandTail(const Console& c) {
  return commandTail(static_cast<int>(c.argv.size()), c.argv.data());
}

void exitProcess(const ProgramExit& exit) {
  if (exit.signal) dieBySignal(exit.signal);
  _exit(exit.status);
}

void sleepMs(int ms) {
  struct timespec t = {ms / 1000, (ms % 1000) * 1000000L};
  while (nanosleep(&t, &t) != 0 && errno == EINTR) {
  }
}
