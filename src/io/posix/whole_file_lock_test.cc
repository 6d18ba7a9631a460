#include "io/posix/whole_file_lock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

/// The locks of one file as a system keeps them: another process may hold
/// either kind; where flock is made of record locks, every lock is one kind
/// and this process's record lock and its open file's lock are two owners.
struct FakeLocks {
  bool oneKind = false;        ///< flock made of record locks
  bool otherRecords = false;   ///< another process holds a record lock
  bool otherOpenFile = false;  ///< another process holds flock's lock
  bool openFileFails = false;  ///< flock fails for a reason of its own
  bool records = false;        ///< this process's record lock
  bool openFile = false;       ///< this open file's flock lock
  bool refusedByLock = false;
  std::vector<std::string> calls;

  bool lockRecords() {
    calls.push_back("records");
    refusedByLock = otherRecords || (oneKind && (otherOpenFile || openFile));
    records = !refusedByLock;
    return records;
  }
  bool lockOpenFile() {
    calls.push_back("open file");
    if (openFileFails) return refusedByLock = false;
    refusedByLock = otherOpenFile || (oneKind && (otherRecords || records));
    openFile = !refusedByLock;
    return openFile;
  }
  bool heldByAnother() const { return refusedByLock; }
  void unlockRecords() {
    calls.push_back("unlock records");
    records = false;
  }
  /// Whether a lock of that kind asked for by another process is refused.
  bool keepsOutRecords() const { return records || (oneKind && openFile); }
  bool keepsOutOpenFile() const { return openFile || (oneKind && records); }
};

TEST(WholeFileLock, EitherKindHeldElsewhereRefusesAndBothKindsAreKeptOutOnceHeld) {
  struct Row {
    const char* name;
    bool oneKind, otherRecords, otherOpenFile, openFileFails;
    bool locked;
    std::vector<std::string> calls;
  };
  const std::vector<std::string> both = {"records", "open file"};
  const std::vector<std::string> retried = {"records", "open file", "unlock records", "open file"};
  const Row rows[] = {
      {"two kinds, free", false, false, false, false, true, both},
      {"two kinds, a record lock elsewhere", false, true, false, false, false, {"records"}},
      {"two kinds, flock elsewhere", false, false, true, false, false, retried},
      {"two kinds, both elsewhere", false, true, true, false, false, {"records"}},
      {"two kinds, flock fails", false, false, false, true, false, both},
      {"one kind, free", true, false, false, false, true, retried},
      {"one kind, a record lock elsewhere", true, true, false, false, false, {"records"}},
      {"one kind, flock elsewhere", true, false, true, false, false, {"records"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FakeLocks locks;
    locks.oneKind = row.oneKind;
    locks.otherRecords = row.otherRecords;
    locks.otherOpenFile = row.otherOpenFile;
    locks.openFileFails = row.openFileFails;
    EXPECT_EQ(lockWholeFile(locks), row.locked);
    EXPECT_EQ(locks.calls, row.calls);
    if (row.locked) {
      EXPECT_TRUE(locks.keepsOutRecords());
      EXPECT_TRUE(locks.keepsOutOpenFile());
    }
  }
}

}  // namespace
