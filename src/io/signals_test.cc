#include <gtest/gtest.h>

#include <vector>

#include "io/platform.h"

namespace {

TEST(Signals, AContinueAfterAStopStaysForTheStopItCancels) {
  // (name, what the handlers record in order, whether the first take has
  // the stop and the continue, whether the continue is still recorded after
  // it for the stop's own step, and whether a second take has the continue)
  struct Row {
    const char* name;
    std::vector<SignalKind> recorded;
    bool suspend;
    bool resume;
    bool resumeLeft;
  };
  const Row rows[] = {
      {"a stop alone", {SignalKind::kSuspend}, true, false, false},
      {"a continue alone", {SignalKind::kResume}, false, true, false},
      {"a continue after the stop", {SignalKind::kSuspend, SignalKind::kResume}, true, false, true},
      {"a continue before the stop",
       {SignalKind::kResume, SignalKind::kSuspend},
       true,
       false,
       false},
      {"stop, continue, stop",
       {SignalKind::kSuspend, SignalKind::kResume, SignalKind::kSuspend},
       true,
       false,
       false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    takeSignals();
    for (SignalKind kind : row.recorded) recordSignal(kind);
    const PendingSignals first = takeSignals();
    EXPECT_EQ(first.suspend, row.suspend);
    EXPECT_EQ(first.resume, row.resume);
    EXPECT_EQ(resumeRecorded(), row.resumeLeft);
    EXPECT_EQ(signalRecorded(), row.resumeLeft);
    const PendingSignals second = takeSignals();
    EXPECT_FALSE(second.suspend);
    EXPECT_EQ(second.resume, row.resumeLeft);
    EXPECT_FALSE(resumeRecorded());
  }
}

}  // namespace
