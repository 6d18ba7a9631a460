#pragma once

/// Signals are only recorded by their handlers; the program acts on them at
/// its checks. A byte written to a pipe wakes a wait for input, so that a
/// signal that arrives just before the wait still ends it.
struct PendingSignals {
  bool interrupt = false;  ///< SIGINT: Ctrl+Break
  int terminate = 0;       ///< SIGTERM or SIGHUP: the signal's number
  bool suspend = false;    ///< SIGTSTP
  bool resume = false;     ///< SIGCONT
  bool resize = false;     ///< SIGWINCH
};

/// Installs the handlers (without SA_RESTART), ignores SIGPIPE and SIGXFSZ
/// so that their failures reach the program as errors.
void installSignalHandlers();

/// Takes the signals recorded since the last call.
PendingSignals takeSignals();

/// The read end of the wake-up pipe, to wait on beside the input.
int signalWakeFd();

/// Empties the wake-up pipe.
void drainSignalWake();

/// Puts SIGTSTP back to its default action and stops the process by it; returns once the
/// process is continued, with the handler installed again.
void stopProcess();

/// Ends the process by `signal` with its default action.
[[noreturn]] void dieBySignal(int signal);
