// The recording of signals, shared by the platforms: their handlers record
// here and wake their own waits; the run takes what was recorded at its
// checks.

#include <atomic>

#include "io/platform.h"

namespace {

static_assert(std::atomic<int>::is_always_lock_free, "signal handlers need lock-free flags");
std::atomic<int> gInterrupt{0};
std::atomic<int> gTerminate{0};
std::atomic<int> gSuspend{0};
std::atomic<int> gResume{0};
std::atomic<int> gResize{0};
std::atomic<int> gAny{0};  // set after any of the above: something is recorded
bool gEnding = false;      // set by the main thread alone, by beginSignalEnding

}  // namespace

void recordSignal(SignalKind kind, int number) {
  switch (kind) {
    case SignalKind::kInterrupt:
      gInterrupt = 1;
      break;
    case SignalKind::kTerminate:
      gTerminate = number;
      break;
    case SignalKind::kSuspend:
      // A continue recorded before this stop continued an earlier one.
      gResume = 0;
      gSuspend = 1;
      break;
    case SignalKind::kResume:
      gResume = 1;
      break;
    case SignalKind::kResize:
      gResize = 1;
      break;
  }
  gAny = 1;
}

PendingSignals takeSignals() {
  PendingSignals s;
  if (gAny.load(std::memory_order_relaxed) == 0) return s;
  gAny = 0;
  s.interrupt = gInterrupt.exchange(0) != 0;
  s.terminate = gTerminate.exchange(0);
  s.suspend = gSuspend.exchange(0) != 0;
  // With a stop, the continue is left recorded, never taken: one that came
  // after the stop is for the stop itself (stopProcess), which it cancels,
  // also one that comes while this take runs.
  if (s.suspend) {
    if (gResume.load() != 0) gAny = 1;
  } else {
    s.resume = gResume.exchange(0) != 0;
  }
  s.resize = gResize.exchange(0) != 0;
  return s;
}

bool resumeRecorded() { return gResume.load() != 0; }

bool signalRecorded() { return gAny.load(std::memory_order_relaxed) != 0; }

bool endingSignalRecorded() { return gEnding || gInterrupt.load() != 0 || gTerminate.load() != 0; }

void beginSignalEnding() { gEnding = true; }
