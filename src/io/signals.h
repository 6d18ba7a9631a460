#pragma once

/// Signals are only recorded by their handlers; the program acts on them at
/// its checks. A byte written to a pipe wakes a wait for input, so that a
/// signal that arrives just before the wait still ends it.
struct PendingSignals {
  bool interrupt = false;  ///< SIGINT: Ctrl+Break
  int terminate = 0;       ///< SIGTERM, SIGHUP or another signal that ends the process: its number
  bool suspend = false;    ///< SIGTSTP
  bool resume = false;     ///< SIGCONT
  bool resize = false;     ///< SIGWINCH
};

/// Installs the handlers (without SA_RESTART) for the break, the stop, the
/// continue, the resize and every signal whose default action ends the
/// process (but not for the faults of the program itself, such as SIGSEGV);
/// one that is ignored when the program starts stays ignored. Ignores
/// SIGPIPE and SIGXFSZ so that their failures reach the program as errors.
void installSignalHandlers();

/// Takes the signals recorded since the last call.
PendingSignals takeSignals();

/// Whether any signal is recorded and not yet taken: one load, for the
/// checks that find nothing almost always.
bool signalRecorded();

/// Whether a break or an end by signal is recorded and not yet taken, or
/// taken and its ending under way.
bool endingSignalRecorded();

/// The run ends by a break or a signal from here on: the writes of the
/// ending wait for room only briefly, as while one is recorded, so that a
/// descriptor that stalls cannot hold the ending back.
void beginSignalEnding();

/// How a wait ended.
enum class Woken {
  kReady,    ///< the descriptor is ready (or failed: the next call on it tells)
  kSignal,   ///< a signal is recorded
  kTimeout,  ///< the time ran out
};

/// Waits until fd has input, a signal is recorded (also one recorded before
/// the call), or timeoutMs pass (-1: no limit).
Woken waitForInput(int fd, int timeoutMs);

/// Waits until fd has room for output, or a break or an end by signal is
/// recorded (kSignal); other signals stay recorded for the next check. With
/// a break or an end by signal already recorded or under way it waits a
/// short while at most: kSignal when fd has no room by then.
Woken waitForRoom(int fd);

/// Puts SIGTSTP back to its default action and stops the process by it; returns once the
/// process is continued, with the handler installed again.
void stopProcess();

/// Ends the process by `signal` with its default action.
[[noreturn]] void dieBySignal(int signal);
