/*
 * Holds pollDescriptors and selectDescriptors to one contract by running the same checks on both
 * through a table of function pointers, whichever of them waitDescriptors uses. Descriptors are
 * made ready by writing to the far end of a pipe or pseudo-terminal, and the flags left in Watched
 * are compared with what was written. The tests never read the bytes back, so a descriptor with
 * input stays ready for later waits.
 */
#include "io/posix/wait.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/select.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace {

using WaitForm = WaitEnd (*)(Watched*, size_t, int);

// The name goes into SCOPED_TRACE, so that a failure inside a shared loop tells which form it came
// from.
struct Form {
  const char* name;
  WaitForm wait;
};

constexpr Form kForms[] = {
    {"poll", pollDescriptors},
    {"select", selectDescriptors},
};

/// A pipe whose ends close with it.
struct Pipe {
  int fds[2] = {-1, -1};
  // EXPECT rather than ASSERT: a fatal assertion returns from its function, which a constructor
  // does not allow. After a failure the ends stay -1 and the destructor skips them.
  Pipe() { EXPECT_EQ(pipe(fds), 0); }
  ~Pipe() {
    for (int fd : fds) {
      if (fd >= 0) close(fd);
    }
  }
  int in() const { return fds[0]; }
  int out() const { return fds[1]; }
};

/// A pseudo-terminal: the side a program reads as its terminal, and the
/// side that types into it.
struct PseudoTerminal {
  int master = -1;
  int terminal = -1;
  PseudoTerminal() {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    EXPECT_GE(master, 0);
    // The terminal side can be opened only once access is granted and the pair is unlocked, so
    // these two calls come before open().
    EXPECT_EQ(grantpt(master), 0);
    EXPECT_EQ(unlockpt(master), 0);
    terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
    EXPECT_GE(terminal, 0);
  }
  ~PseudoTerminal() {
    close(terminal);
    close(master);
  }
};

TEST(Wait, TellsWhichDescriptorIsReady) {
  for (const Form& form : kForms) {
    SCOPED_TRACE(form.name);
    struct Row {
      const char* name;
      bool firstHasInput;
      bool secondHasInput;
      WaitEnd end;
    };
    const Row rows[] = {
        {"neither", false, false, WaitEnd::kTimeout},
        {"the first", true, false, WaitEnd::kReady},
        {"the second", false, true, WaitEnd::kReady},
        {"both", true, true, WaitEnd::kReady},
    };
    for (const Row& row : rows) {
      SCOPED_TRACE(row.name);
      Pipe a;
      Pipe b;
      if (row.firstHasInput) {
        ASSERT_EQ(write(a.out(), "x", 1), 1);
      }
      if (row.secondHasInput) {
        ASSERT_EQ(write(b.out(), "x", 1), 1);
      }
      Watched w[2] = {{a.in(), false}, {b.in(), false}};
      // The bytes are already in the pipes, so a timeout of 0, which only looks, is enough.
      EXPECT_EQ(form.wait(w, 2, 0), row.end);
      EXPECT_EQ(w[0].ready, row.firstHasInput);
      EXPECT_EQ(w[1].ready, row.secondHasInput);
    }
  }
}

TEST(Wait, WaitsOnATerminalForInputAndForRoom) {
  // The point of the select() form: a terminal device is waited on like
  // any descriptor, for its keys and for room on its screen.
  for (const Form& form : kForms) {
    SCOPED_TRACE(form.name);
    PseudoTerminal pt;
    Watched keys = {pt.terminal, false};
    EXPECT_EQ(form.wait(&keys, 1, 0), WaitEnd::kTimeout);
    EXPECT_FALSE(keys.ready);
    // A new terminal hands over input by whole lines: the carriage return, turned into a newline,
    // completes the line. With "a" alone the terminal would not become readable.
    ASSERT_EQ(write(pt.master, "a\r", 2), 2);
    EXPECT_EQ(form.wait(&keys, 1, 1000), WaitEnd::kReady);
    EXPECT_TRUE(keys.ready);
    Watched screen = {pt.terminal, true};
    EXPECT_EQ(form.wait(&screen, 1, 1000), WaitEnd::kReady);
    EXPECT_TRUE(screen.ready);
  }
}

TEST(Wait, WaitsAsLongAsAskedAndNoLonger) {
  for (const Form& form : kForms) {
    SCOPED_TRACE(form.name);
    Pipe p;
    Watched w = {p.in(), false};
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(form.wait(&w, 1, 60), WaitEnd::kTimeout);
    const auto took = std::chrono::steady_clock::now() - start;
    // The lower bound leaves 5 ms for coarse timers; the upper one is wide so that a loaded
    // machine still passes.
    EXPECT_GE(took, std::chrono::milliseconds(55));
    EXPECT_LT(took, std::chrono::seconds(5));
    // Input that comes during an unlimited wait ends it.
    std::thread typist([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      EXPECT_EQ(write(p.out(), "x", 1), 1);
    });
    EXPECT_EQ(form.wait(&w, 1, -1), WaitEnd::kReady);
    EXPECT_TRUE(w.ready);
    // The thread uses p by reference, so it has to end before the pipe goes out of scope.
    typist.join();
  }
}

// Does nothing, but has to be installed: the default action of SIGUSR1 ends the process, and an
// ignored signal would not interrupt the wait.
void noteSignal(int) {}

TEST(Wait, ASignalDuringTheWaitInterruptsIt) {
  struct sigaction action = {};
  struct sigaction old = {};
  action.sa_handler = noteSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART, as the program's handlers
  ASSERT_EQ(sigaction(SIGUSR1, &action, &old), 0);
  for (const Form& form : kForms) {
    SCOPED_TRACE(form.name);
    Pipe p;
    Watched w = {p.in(), false};
    const pthread_t waiter = pthread_self();
    std::thread sender([waiter] {
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      // Aimed at the waiting thread: a signal sent to the whole process could be taken by another
      // thread and leave the wait running.
      pthread_kill(waiter, SIGUSR1);
    });
    EXPECT_EQ(form.wait(&w, 1, 5000), WaitEnd::kInterrupted);
    sender.join();
  }
  sigaction(SIGUSR1, &old, nullptr);
}

TEST(Wait, AClosedDescriptorIsReadySoThatItsCallTells) {
  for (const Form& form : kForms) {
    SCOPED_TRACE(form.name);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    close(fds[0]);
    close(fds[1]);
    // Nothing may be opened between the close and the wait, since the system would hand out the
    // same number again.
    Watched w = {fds[0], false};
    EXPECT_EQ(form.wait(&w, 1, 1000), WaitEnd::kReady);
    EXPECT_TRUE(w.ready);
  }
}

TEST(Wait, ADescriptorBeyondSelectsSetFailsOnlyThere) {
  // A descriptor at FD_SETSIZE cannot be put in select's set: that wait
  // fails, whatever the other descriptors, where poll() still waits.
  struct rlimit limit = {};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
  const struct rlimit saved = limit;
  // The limit is one above the highest number allowed: with an FD_SETSIZE of 1024, a limit of 1024
  // ends at descriptor 1023, so equality is still too low.
  if (limit.rlim_cur <= FD_SETSIZE) {
    limit.rlim_cur = limit.rlim_max;
    if (limit.rlim_cur <= FD_SETSIZE || setrlimit(RLIMIT_NOFILE, &limit) != 0) {
      GTEST_SKIP() << "no descriptor at FD_SETSIZE can be opened here";
    }
  }
  Pipe p;
  ASSERT_EQ(write(p.out(), "x", 1), 1);
  const int high = dup2(p.in(), FD_SETSIZE);
  ASSERT_EQ(high, FD_SETSIZE);
  Pipe low;
  ASSERT_EQ(write(low.out(), "x", 1), 1);
  for (const Form& form : kForms) {
    SCOPED_TRACE(form.name);
    Watched w[2] = {{low.in(), false}, {high, false}};
    const bool isSelect = form.wait == selectDescriptors;
    EXPECT_EQ(form.wait(w, 2, 0), isSelect ? WaitEnd::kFailed : WaitEnd::kReady);
    // The select form clears this flag before it rejects the number, so it reads false there.
    EXPECT_EQ(w[1].ready, !isSelect);
  }
  close(high);
  // The limit belongs to the whole process, so later tests would otherwise run with the raised
  // one.
  setrlimit(RLIMIT_NOFILE, &saved);
}

}  // namespace
