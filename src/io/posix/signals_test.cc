// The program's handlers under real signals, sent from another thread so
// that they interrupt this one wherever it is, as the signals of a shell or
// of kill(1) interrupt a run.

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "io/platform.h"

namespace {

/// The actions of every signal as they were, put back at the end, so that
/// the other tests run with the actions they started with.
/// Numbers past the last signal are refused by sigaction and skipped.
struct SavedActions {
  static constexpr int kNumbers = 129;  // beyond every system's last signal
  struct sigaction actions[kNumbers] = {};
  bool saved[kNumbers] = {};
  SavedActions() {
    for (int s = 1; s < kNumbers; ++s) saved[s] = sigaction(s, nullptr, &actions[s]) == 0;
  }
  ~SavedActions() {
    for (int s = 1; s < kNumbers; ++s) {
      if (saved[s]) sigaction(s, &actions[s], nullptr);
    }
    takeSignals();
  }
};

/// A thread that blocks every signal, so that the signals of this process
/// go to the thread under test.
void blockAll() {
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, nullptr);
}

TEST(PosixSignals, AContinueSentJustAfterAStopIsRecordedAfterIt) {
  // A stop and then at once a continue, as `kill -TSTP` and `kill -CONT`
  // back to back: the continue may come while the stop's handler runs. It
  // must still be recorded as the later of the two, the continue that
  // cancels the stop; recorded first and then cleared by the stop's record,
  // the run would stop itself for good.
  SavedActions saved;
  installSignalHandlers();
  for (int i = 0; i < 3000; ++i) {
    takeSignals();
    std::atomic<bool> sent{false};
    std::thread sender([&sent] {
      blockAll();
      kill(getpid(), SIGTSTP);
      kill(getpid(), SIGCONT);
      sent = true;
    });
    while (!sent) {
    }
    sender.join();
    // A signal still on its way is taken at the latest as a system call
    // returns.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!resumeRecorded() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::yield();
    }
    ASSERT_TRUE(resumeRecorded()) << "try " << i;
  }
}

}  // namespace
