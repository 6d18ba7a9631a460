#include "io/output_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "io/console.h"
#include "io/console_state.h"
#include "io/file_buffer.h"
#include "io/platform.h"
#include "model/texts.h"
#include "support/captured_output.h"
#include "writer/description_file.h"

namespace {

[[noreturn]] void throwExit(const ProgramExit& exit) { throw exit; }

/// The fake disk's error codes, and the numbers its error map gives them:
/// the platforms' own codes and maps are tested with the maps.
constexpr int kFakeIoError = 9001;
constexpr int kFakeNoSpace = 9002;

int fakeErrorNumber(int err) {
  if (err == kFakeIoError) return kDeviceIoError;
  if (err == kFakeNoSpace) return kDiskFull;
  return kTooManyFiles;
}

/// A disk that records every call the output file makes and can fail any of
/// them: the `failAt`-th call of the kind `failing` fails with `err`, or,
/// for a write with `shortWrite`, takes only that many bytes.
struct FakeDisk {
  std::vector<std::string> calls;  ///< "cut", "write N", "move", "close", in order
  std::string content;             ///< what reached the file
  std::string failing;
  int failAt = 1;
  int err = kFakeIoError;
  size_t shortWrite = 0;
  bool breakOnWrite = false;  ///< a break comes in during the first write
  int seen = 0;
  /// What standard output held when each cut and write came, when
  /// `printed` tells it.
  std::string (*printed)() = nullptr;
  std::vector<std::string> printedAt;

  bool fails(const std::string& call) { return call == failing && ++seen == failAt; }
};

FakeDisk* gDisk = nullptr;

/// The descriptor the fake file stands on: never used as one.
constexpr int kFakeFd = 1000;

bool fakeCut(int, int* err) {
  gDisk->calls.push_back("cut");
  if (gDisk->printed) gDisk->printedAt.push_back(gDisk->printed());
  if (gDisk->fails("cut")) return *err = gDisk->err, false;
  gDisk->content.clear();
  return true;
}

WriteResult fakeWrite(int, std::string_view bytes, bool) {
  gDisk->calls.push_back("write " + std::to_string(bytes.size()));
  if (gDisk->printed) gDisk->printedAt.push_back(gDisk->printed());
  if (gDisk->breakOnWrite) {
    gDisk->breakOnWrite = false;
    recordSignal(SignalKind::kInterrupt);  // as the break's handler does
  }
  if (gDisk->fails("write")) {
    if (gDisk->shortWrite == 0) return WriteResult{0, gDisk->err, false};
    gDisk->content += bytes.substr(0, gDisk->shortWrite);
    return WriteResult{gDisk->shortWrite, 0, false};
  }
  gDisk->content += bytes;
  return WriteResult{bytes.size(), 0, false};
}

bool fakeMove(int, int* err) {
  gDisk->calls.push_back("move");
  if (gDisk->fails("move")) return *err = gDisk->err, false;
  return true;
}

bool fakeClose(int, int* err) {
  gDisk->calls.push_back("close");
  if (gDisk->fails("close")) return *err = gDisk->err, false;
  return true;
}

/// The fake file system's answers to the open's steps: the path a name
/// stands for, what the probe and the open find, whether the lock is had.
/// Every call is recorded in the disk's calls.
struct FakeFileSystem {
  int nameError = 0;  ///< the error number that refuses every name; 0: none
  int probeError = 0;
  OpenedFile opened{kFakeFd, true, 0, OpenStep::kOpen};
  int lockError = 0;
};

FakeFileSystem* gFileSystem = nullptr;

int fakePathFor(std::string_view name, std::string* path) {
  gDisk->calls.push_back("path " + std::string(name));
  if (gFileSystem->nameError) return gFileSystem->nameError;
  *path = "/fake/" + std::string(name);
  return 0;
}

int fakeProbe(const std::string& path) {
  gDisk->calls.push_back("probe " + path);
  return gFileSystem->probeError;
}

OpenedFile fakeOpen(const std::string& path) {
  gDisk->calls.push_back("open " + path);
  return gFileSystem->opened;
}

bool fakeLock(int, int* err) {
  gDisk->calls.push_back("lock");
  if (gFileSystem->lockError) return *err = gFileSystem->lockError, false;
  return true;
}

/// The fake open errors: each error code stands for the message of that
/// number, so that every message can be asked for.
int fakeOpenErrorNumber(const std::string&, int err) { return err; }

constexpr FileCalls kFakeCalls{fakePathFor, fakeProbe, fakeOpen, fakeLock,  fakeOpenErrorNumber,
                               fakeCut,     fakeWrite, fakeMove, fakeClose, fakeErrorNumber};

/// A console whose standard output is a temporary file the test reads, and
/// whose output file is written to the fake disk.
class OutputFileTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(out_.ok());
    static const char* const kArgv[] = {"vivived", "level.txt"};
    const int fd = out_.fd();
    console_ = makeConsole(ConsoleSetup{kArgv, fd, fd, throwExit});
    console_->fileCalls = &kFakeCalls;
    gDisk = &disk_;
    gFileSystem = &fileSystem_;
  }

  void TearDown() override {
    gDisk = nullptr;
    gFileSystem = nullptr;
    console_.reset();
  }

  /// An existing file of that content, opened: nothing reaches it yet.
  OutputFile& open(std::string old = "old content", bool regular = true) {
    disk_ = FakeDisk{};
    disk_.content = std::move(old);
    return takeOutputFile(*console_, kFakeFd, regular);
  }

  /// What the run wrote to standard output since the last call.
  std::string output() { return out_.taken(); }

  CapturedOutput out_;
  ConsoleHandle console_;
  FakeDisk disk_;
  FakeFileSystem fileSystem_;
};

/// The calls of a regular file that is given `size` bytes and closed.
std::vector<std::string> callsForSize(size_t size) {
  std::vector<std::string> calls = {"cut"};
  for (size_t left = size; left > 0; left -= std::min<size_t>(left, 512)) {
    calls.push_back("write " + std::to_string(std::min<size_t>(left, 512)));
  }
  calls.push_back("move");
  calls.push_back("close");
  return calls;
}

TEST_F(OutputFileTest, EverySizeReachesTheDiskInWholeBlocksAfterOneCut) {
  // Every size a run of whole lines can make (a line is at least its line
  // end, so 1 byte cannot be made), written as short lines and as one line.
  for (size_t size = 0; size <= 2000; ++size) {
    if (size == 1) continue;
    for (bool oneLine : {false, true}) {
      SCOPED_TRACE(testing::Message() << size << " bytes" << (oneLine ? " in one line" : ""));
      OutputFile& file = open(std::string(3000, 'o'));
      std::string expected;
      auto line = [&](std::string text) {
        writeLine(*console_, file, text);
        expected += text + "\r\n";
      };
      size_t left = size;
      while (!oneLine && left >= 39 + 2) {
        line(std::string(37, static_cast<char>('a' + expected.size() % 26)));
        left -= 39;
      }
      if (left >= 2) line(std::string(left - 2, 'z'));
      ASSERT_EQ(expected.size(), size);
      closeOutput(*console_, file);
      ASSERT_EQ(disk_.calls, callsForSize(size));
      ASSERT_EQ(disk_.content, expected);
    }
  }
}

TEST_F(OutputFileTest, LinesAreWrittenWholeWithCarriageReturnAndLineFeed) {
  OutputFile& file = open();
  writeLine(*console_, file, {"Title                :", "x\ty\x1a", ""});
  writeLine(*console_, file, "");
  writeLine(*console_, file, std::string(277, '\xdb'));
  closeOutput(*console_, file);
  EXPECT_EQ(disk_.content,
            "Title                :x\ty\x1a\r\n\r\n" + std::string(277, '\xdb') + "\r\n");
}

TEST_F(OutputFileTest, ADeviceIsNeitherCutNorMoved) {
  OutputFile& file = open("", false);
  writeLine(*console_, file, std::string(600, 'd'));
  closeOutput(*console_, file);
  EXPECT_EQ(disk_.calls, (std::vector<std::string>{"write 512", "write 90", "close"}));
  // Closing a file that is not open does nothing.
  closeOutput(*console_, file);
  EXPECT_EQ(disk_.calls.size(), 3u);
}

TEST_F(OutputFileTest, EachFailingCallReportsItsMessageAndLocationAndTheFileKeepsWhatReachedIt) {
  // 1100 bytes: two full blocks and a rest of 76 at the close.
  const std::string data = std::string(598, 'a') + "\r\n" + std::string(498, 'b') + "\r\n";
  struct Row {
    const char* failing;
    int failAt;
    int err;
    size_t shortWrite;
    int number;
    Location where;
    std::string content;
    std::vector<std::string> calls;
  };
  const Row rows[] = {
      {"cut", 1, kFakeIoError, 0, kDeviceIoError, kAtCut, "old content", {"cut", "move", "close"}},
      {"write", 1, kFakeNoSpace, 0, kDiskFull, kAtWrite, "", {"cut", "write 512", "move", "close"}},
      {"write",
       2,
       kFakeIoError,
       0,
       kDeviceIoError,
       kAtWrite,
       data.substr(0, 512),
       {"cut", "write 512", "write 512", "move", "close"}},
      {"write",
       2,
       0,
       100,
       kDiskFull,
       kAtWrite,
       data.substr(0, 612),
       {"cut", "write 512", "write 512", "close"}},
      {"write",
       3,
       0,
       10,
       kDiskFull,
       kAtWrite,
       data.substr(0, 1034),
       {"cut", "write 512", "write 512", "write 76", "close"}},
      {"move",
       1,
       kFakeIoError,
       0,
       kDeviceIoError,
       kAtClose,
       data,
       {"cut", "write 512", "write 512", "write 76", "move", "close"}},
      {"close",
       1,
       kFakeIoError,
       0,
       kDeviceIoError,
       kAtClose,
       data,
       {"cut", "write 512", "write 512", "write 76", "move", "close"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.failing << " #" << row.failAt << " error " << row.err
                                    << " short " << row.shortWrite);
    OutputFile& file = open();
    disk_.failing = row.failing;
    disk_.failAt = row.failAt;
    disk_.err = row.err;
    disk_.shortWrite = row.shortWrite;
    int status = -1;
    try {
      writeLine(*console_, file, std::string(598, 'a'));
      writeLine(*console_, file, std::string(498, 'b'));
      closeOutput(*console_, file);
    } catch (const ProgramExit& exit) {
      status = exit.status;
    }
    EXPECT_EQ(status, 255);
    EXPECT_EQ(output(), fatalReport(row.number, row.where));
    EXPECT_EQ(disk_.content, row.content);
    EXPECT_EQ(disk_.calls, row.calls);
    EXPECT_EQ(file.fd, -1);
  }
}

TEST_F(OutputFileTest, ABreakRecordedBeforeALineIsActedOnBeforeThatLine) {
  DescriptionRecord record;
  for (int i = 1; i <= kFieldCount; ++i) record.answer(i) = "answer " + std::to_string(i);
  record.buildPermission = "May";
  record.distributionPermission = "May Not";
  std::string whole;
  std::vector<size_t> lineEnds;
  for (const std::string& line : descriptionLines(record)) {
    whole += line + "\r\n";
    lineEnds.push_back(whole.size());
  }
  OutputFile& file = open();
  // The break comes in while the first block is written, which is while
  // the line holding byte 513 goes into the buffer: that line is finished,
  // and no line after it is written.
  disk_.breakOnWrite = true;
  int status = -1;
  try {
    writeDescription(*console_, file, record);
  } catch (const ProgramExit& exit) {
    status = exit.status;
  }
  EXPECT_EQ(status, 0);
  EXPECT_EQ(output(), kBreakMessage);
  size_t end = 0;
  for (size_t e : lineEnds) {
    if (e > 512) {
      end = e;
      break;
    }
  }
  ASSERT_GT(end, 512u);
  ASSERT_LT(end, whole.size());
  EXPECT_EQ(disk_.content, whole.substr(0, end));
  EXPECT_EQ(disk_.calls,
            (std::vector<std::string>{"cut", "write 512", "write " + std::to_string(end - 512),
                                      "move", "close"}));
}

TEST_F(OutputFileTest, TheOpenReportsAFailureAtTheStepThatFailed) {
  const std::string path = "/fake/LEVEL.TXT";
  const OpenedFile regular{kFakeFd, true, 0, OpenStep::kOpen};
  const OpenedFile device{kFakeFd, false, 0, OpenStep::kOpen};
  struct Row {
    const char* name;
    FakeFileSystem fileSystem;
    int number;  ///< 0: opened
    Location where;
    std::vector<std::string> calls;
  };
  const Row rows[] = {
      {"a regular file, locked",
       {0, 0, regular, 0},
       0,
       {},
       {"path LEVEL.TXT", "open " + path, "lock"}},
      {"a device, not locked", {0, 0, device, 0}, 0, {}, {"path LEVEL.TXT", "open " + path}},
      {"a refused name",
       {kBadFileName, 0, regular, 0},
       kBadFileName,
       kAtFileName,
       {"path LEVEL.TXT"}},
      {"no such drive",
       {kDeviceUnavailable, 0, regular, 0},
       kDeviceUnavailable,
       kAtFileName,
       {"path LEVEL.TXT"}},
      {"the open fails",
       {0, 0, {-1, false, kPathNotFound, OpenStep::kOpen}, 0},
       kPathNotFound,
       kAtOpen,
       {"path LEVEL.TXT", "open " + path}},
      {"the open finds the file held",
       {0, 0, {-1, false, kPermissionDenied, OpenStep::kLock}, 0},
       kPermissionDenied,
       kAtLock,
       {"path LEVEL.TXT", "open " + path}},
      {"the lock fails: the descriptor is closed",
       {0, 0, regular, kPermissionDenied},
       kPermissionDenied,
       kAtLock,
       {"path LEVEL.TXT", "open " + path, "lock", "close"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    disk_ = FakeDisk{};
    fileSystem_ = row.fileSystem;
    int status = -1;
    OutputFile* file = nullptr;
    try {
      file = &openOutput(*console_, "LEVEL.TXT");
    } catch (const ProgramExit& exit) {
      status = exit.status;
    }
    EXPECT_EQ(disk_.calls, row.calls);
    if (row.number == 0) {
      EXPECT_EQ(status, -1);
      ASSERT_NE(file, nullptr);
      EXPECT_EQ(file->fd, kFakeFd);
      EXPECT_EQ(file->regular, row.fileSystem.opened.regular);
      EXPECT_EQ(output(), "");
      closeQuietly(*file);
    } else {
      EXPECT_EQ(status, 255);
      EXPECT_EQ(output(), fatalReport(row.number, row.where));
    }
  }
}

TEST_F(OutputFileTest, TheCheckBeforeTheRunReportsWhatIsKnownBeforeTheOpenAndTouchesNothing) {
  const std::vector<std::string> probed = {"path LEVEL.TXT", "probe /fake/LEVEL.TXT"};
  struct Row {
    int nameError;
    int probeError;  ///< the fake's error codes are the numbers they stand for
    int number;      ///< 0: the run goes on
    Location where;
    std::vector<std::string> calls;
  };
  const Row rows[] = {
      {0, 0, 0, {}, probed},
      {kBadFileName, 0, kBadFileName, kAtFileName, {"path LEVEL.TXT"}},
      {kDeviceUnavailable, 0, kDeviceUnavailable, kAtFileName, {"path LEVEL.TXT"}},
      {0, kPathNotFound, kPathNotFound, kAtOpen, probed},
      {0, kPathFileAccessError, kPathFileAccessError, kAtOpen, probed},
      {0, kBadFileName, kBadFileName, kAtOpen, probed},
      {0, kDeviceUnavailable, kDeviceUnavailable, kAtOpen, probed},
      // Found by the open alone: left to it.
      {0, kPermissionDenied, 0, {}, probed},
      {0, kTooManyFiles, 0, {}, probed},
      {0, kDiskNotReady, 0, {}, probed},
      {0, kDeviceIoError, 0, {}, probed},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message()
                 << "name error " << row.nameError << ", probe error " << row.probeError);
    disk_ = FakeDisk{};
    fileSystem_ = FakeFileSystem{row.nameError, row.probeError};
    int status = -1;
    try {
      checkOutputName(*console_, "LEVEL.TXT");
    } catch (const ProgramExit& exit) {
      status = exit.status;
    }
    EXPECT_EQ(disk_.calls, row.calls);
    EXPECT_EQ(status, row.number == 0 ? -1 : 255);
    EXPECT_EQ(output(), row.number == 0 ? "" : fatalReport(row.number, row.where));
  }
}

/// Standard output of the test under way, for everythingPrinted.
CapturedOutput* gOut = nullptr;

/// Everything standard output holds, read without moving the test's place.
std::string everythingPrinted() { return gOut->all(); }

TEST_F(OutputFileTest, WhatWasPrintedReachesStandardOutputBeforeEachCutAndWrite) {
  gOut = &out_;
  OutputFile& file = open();
  disk_.printed = everythingPrinted;
  printLine(*console_, "first");
  // 600 bytes: a full block goes while the line is stored, the rest at the close.
  writeLine(*console_, file, std::string(598, 'a'));
  printLine(*console_, "second");
  closeOutput(*console_, file);
  gOut = nullptr;
  EXPECT_EQ(disk_.calls, callsForSize(600));
  EXPECT_EQ(disk_.printedAt,
            (std::vector<std::string>{"first\r\n", "first\r\n", "first\r\nsecond\r\n"}));
}

TEST_F(OutputFileTest, AFailedStandardOutputBeforeAWriteEndsTheRunAndTheFileKeepsWhatReachedIt) {
  // Standard output is made a descriptor open for reading only, at a point
  // of the writing, and a line is printed: the next write to the disk
  // finds it failed first and goes no further. Its report goes to standard
  // error, as in a run.
  const std::string path = testing::TempDir() + "output_file_test_read_only";
  std::FILE* made = std::fopen(path.c_str(), "wb");
  ASSERT_NE(made, nullptr);
  std::fclose(made);
  const std::string data = std::string(598, 'a') + "\r\n" + std::string(498, 'b') + "\r\n";
  struct Row {
    int linesBefore;  ///< lines stored in the file before standard output fails
    std::string content;
    std::vector<std::string> calls;
  };
  const Row rows[] = {
      {0, "old content", {"close"}},
      {1, data.substr(0, 512), {"cut", "write 512", "close"}},
      {2, data.substr(0, 1024), {"cut", "write 512", "write 512", "close"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.linesBefore << " lines before the failure");
    std::FILE* readOnly = std::fopen(path.c_str(), "rb");
    ASSERT_NE(readOnly, nullptr);
    OutputFile& file = open();
    const int outFd = console_->outFd;
    int status = -1;
    try {
      for (int i = 0; i < 2; ++i) {
        if (i == row.linesBefore) {
          console_->outFd = fileno(readOnly);
          printLine(*console_, "printed");
        }
        writeLine(*console_, file, std::string(i == 0 ? 598 : 498, i == 0 ? 'a' : 'b'));
      }
      if (row.linesBefore == 2) {
        console_->outFd = fileno(readOnly);
        printLine(*console_, "printed");
      }
      closeOutput(*console_, file);
    } catch (const ProgramExit& exit) {
      status = exit.status;
    }
    std::fclose(readOnly);
    // The console as the next row needs it: writing to standard output again.
    console_->outFd = outFd;
    console_->outFailed = false;
    console_->ending = false;
    EXPECT_EQ(status, 255);
    EXPECT_EQ(disk_.content, row.content);
    EXPECT_EQ(disk_.calls, row.calls);
    EXPECT_EQ(file.fd, -1);
  }
  std::remove(path.c_str());
}

}  // namespace
