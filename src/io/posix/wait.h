#pragma once

// The one wait of the POSIX platform: every wait for a descriptor (the
// keyboard, the screen, standard output, the output file, the wake-up pipe
// of the signals) goes through waitDescriptors. Where poll() cannot wait
// on a terminal (macOS's poll() returns POLLNVAL for a device), it is made
// with select(); the build chooses (VIVIVED_WAIT_SELECT in
// system_features.h), and both forms are built and tested everywhere.

#include <cstddef>

/// One descriptor a wait watches.
struct Watched {
  int fd = -1;
  bool forOutput = false;  ///< room for output, rather than input
  /// Set by the wait: the descriptor is ready, hung up or failed, so that
  /// the next call on it tells which.
  bool ready = false;
  /// Set by the wait where the system tells (poll's POLLHUP): the other end
  /// hung up. select() does not tell: it is then false.
  bool hungUp = false;
};

/// How a wait ended.
enum class WaitEnd {
  kReady,        ///< at least one watched descriptor is ready
  kTimeout,      ///< the time ran out
  kInterrupted,  ///< a signal came during the wait
  kFailed,       ///< the wait cannot watch a descriptor (one at or above FD_SETSIZE for select)
};

/// Waits until one of the descriptors is ready, a signal interrupts, or
/// timeoutMs pass (-1: no limit, 0: only looks). A descriptor the system
/// finds invalid is ready, so that the call on it reports the fault.
WaitEnd waitDescriptors(Watched* watched, size_t count, int timeoutMs);

/// The two forms, for the tests; waitDescriptors is the one the build chose.
WaitEnd pollDescriptors(Watched* watched, size_t count, int timeoutMs);
WaitEnd selectDescriptors(Watched* watched, size_t count, int timeoutMs);
