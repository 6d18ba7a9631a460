#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <initializer_list>

#include "io/platform.h"
#include "io/posix/system_features.h"
#include "io/posix/wait.h"

namespace {

int gWake[2] = {-1, -1};

/// How long a write of an ending by a break or a signal waits for room: long
/// enough for a slow terminal to take the screen's restore, short enough
/// that a descriptor which takes nothing more cannot hold the ending back.
constexpr int kEndingRoomWaitMs = 500;

/// The handler of every signal the program records: the shared record, then
/// a byte to the wake-up pipe. Only async-signal-safe calls.
void onSignal(int signal) {
  int saved = errno;
  switch (signal) {
    case SIGINT:
      recordSignal(SignalKind::kInterrupt);
      break;
    case SIGTSTP:
      recordSignal(SignalKind::kSuspend);
      break;
    case SIGCONT:
      recordSignal(SignalKind::kResume);
      break;
#ifdef SIGWINCH
    case SIGWINCH:
      recordSignal(SignalKind::kResize);
      break;
#endif
    default:  // SIGTERM, SIGHUP and every other signal that ends the process
      recordSignal(SignalKind::kTerminate, signal);
      break;
  }
  if (gWake[1] >= 0) {
    char byte = 0;
    // A full pipe already holds a wake-up: a byte that does not fit is not missed.
    [[maybe_unused]] ssize_t n = write(gWake[1], &byte, 1);
  }
  errno = saved;
}

/// The action of every signal the program records. Every signal is blocked
/// while its handler runs, so that records are made in the order the
/// signals were taken: a continue that comes just after a stop never has its
/// record made first, inside the stop's handler, and then overwritten by
/// the stop's, which would lose it.
struct sigaction recordingAction() {
  struct sigaction action = {};
  action.sa_handler = onSignal;
  sigfillset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a wait for input ends with EINTR
  return action;
}

void handle(int signal, void (*handler)(int)) {
  struct sigaction action = {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  // Fails only for a signal that cannot be caught, which is never asked for.
  sigaction(signal, &action, nullptr);
}

/// Records the signal from now on, unless the program was started with it
/// ignored (nohup, trap '' INT): then it stays ignored. One call sets the
/// handler and returns the old action; an ignored signal gets its old
/// action back. Called with every signal blocked, so that none of them is
/// taken between the two calls: a signal that comes in meanwhile waits, and
/// one whose action is put back to ignored is dropped, as it would have been.
void take(int signal, const struct sigaction& recording) {
  struct sigaction old;
  if (sigaction(signal, &recording, &old) == 0 && old.sa_handler == SIG_IGN) {
    sigaction(signal, &old, nullptr);
  }
}

/// The signals whose default action ends the process, sent by another
/// process or by a limit, besides SIGINT, SIGTERM and SIGHUP. The faults of
/// the program itself (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP,
/// SIGSYS) keep their default action: a handler that returns would only
/// repeat the fault.
/// Those that are not in every system's list stand where it has them.
constexpr int kOtherEndingSignals[] = {
    SIGQUIT,   SIGUSR1, SIGUSR2, SIGALRM,
#ifdef SIGVTALRM
    SIGVTALRM,
#endif
#ifdef SIGPROF
    SIGPROF,
#endif
#ifdef SIGXCPU
    SIGXCPU,
#endif
#ifdef SIGIO
    SIGIO,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};

/// The wake-up pipe, both ends closed on exec and never blocking; false
/// when it cannot be made.
bool makeWakePipe(int fds[2]) {
#if VIVIVED_HAVE_PIPE2
  return pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0;
#else
  if (pipe(fds) != 0) return false;
  for (int i = 0; i < 2; ++i) {
    const int flags = fcntl(fds[i], F_GETFL);
    if (fcntl(fds[i], F_SETFD, FD_CLOEXEC) != 0 || flags < 0 ||
        fcntl(fds[i], F_SETFL, flags | O_NONBLOCK) != 0) {
      close(fds[0]);
      close(fds[1]);
      return false;
    }
  }
  return true;
#endif
}

/// Empties the wake-up pipe.
void drainSignalWake() {
  char bytes[64];
  while (gWake[0] >= 0 && read(gWake[0], bytes, sizeof bytes) > 0) {
  }
}

/// Waits for fd to be ready for input or output, or for a signal: any signal, or
/// only a break or an end by signal when `endingOnly`.
Woken waitFor(int fd, bool forOutput, int timeoutMs, bool endingOnly) {
  for (;;) {
    if (endingOnly ? endingSignalRecorded() : signalRecorded()) return Woken::kSignal;
    Watched w[2] = {{fd, forOutput}, {gWake[0], false}};
    const WaitEnd end = waitDescriptors(w, gWake[0] >= 0 ? 2 : 1, timeoutMs);
    if (end == WaitEnd::kTimeout) return Woken::kTimeout;
    if (end == WaitEnd::kFailed) return Woken::kFailed;
    if (end == WaitEnd::kInterrupted) continue;  // a signal: the check above tells which
    if (w[1].ready) drainSignalWake();
    if (w[0].ready) return Woken::kReady;
  }
}

}  // namespace

void installSignalHandlers() {
  if (gWake[0] < 0 && !makeWakePipe(gWake)) gWake[0] = gWake[1] = -1;
  // Every signal blocked while the actions change; the mask the program was
  // started with comes back after.
  sigset_t all;
  sigset_t started;
  sigfillset(&all);
  sigprocmask(SIG_SETMASK, &all, &started);
  const struct sigaction recording = recordingAction();
  sigaction(SIGCONT, &recording, nullptr);
  for (int s : {SIGINT, SIGTERM, SIGHUP, SIGTSTP}) take(s, recording);
  for (int s : kOtherEndingSignals) take(s, recording);
#if defined(SIGRTMIN) && defined(SIGRTMAX)
  for (int s = SIGRTMIN, last = SIGRTMAX; s <= last; ++s) take(s, recording);
#endif
#ifdef SIGWINCH
  sigaction(SIGWINCH, &recording, nullptr);
#endif
  handle(SIGPIPE, SIG_IGN);
#ifdef SIGXFSZ
  handle(SIGXFSZ, SIG_IGN);
#endif
  sigprocmask(SIG_SETMASK, &started, nullptr);
}

Woken waitForInput(int fd, int timeoutMs) { return waitFor(fd, false, timeoutMs, false); }

Woken waitForRoom(int fd) {
  if (endingSignalRecorded()) {
    // A break or an end by signal waits to be acted on, or its ending is
    // under way: room that comes soon is taken, a stall is given up. A signal
    // during the wait gives up too.
    Watched w = {fd, true};
    const WaitEnd end = waitDescriptors(&w, 1, kEndingRoomWaitMs);
    if (end == WaitEnd::kFailed) return Woken::kFailed;
    return end == WaitEnd::kReady ? Woken::kReady : Woken::kSignal;
  }
  return waitFor(fd, true, -1, true);
}

void stopProcess() {
  // The stop is made pending first, with SIGTSTP blocked: from then on a
  // continue discards it, as the kernel discards a pending stop when SIGCONT
  // is sent. A continue recorded before it, while the terminal was given
  // back, cancels it here: a pending signal that is ignored is discarded.
  sigset_t stop;
  sigset_t mask;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  sigprocmask(SIG_BLOCK, &stop, &mask);
  handle(SIGTSTP, SIG_DFL);
  raise(SIGTSTP);  // it cannot fail for SIGTSTP
  if (resumeRecorded()) handle(SIGTSTP, SIG_IGN);
  // The stop, when still pending, is taken as the mask comes back; this
  // returns once the process is continued.
  sigprocmask(SIG_SETMASK, &mask, nullptr);
  const struct sigaction recording = recordingAction();
  sigaction(SIGTSTP, &recording, nullptr);
}

void dieBySignal(int signal) {
  handle(signal, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  // Neither fails for a valid signal; if the signal does not end the
  // process, the exit below does, with the shell's status for it.
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(signal);
  std::_Exit(128 + signal);
}
