/*
 * Drives the output file's calls on a real Windows file system and compares both the bytes on disk
 * and the text a failed run prints. The fixture gives each test a fresh current directory, with
 * relative names resolved there, and a console that writes to a pipe. A run that ends early throws
 * its ProgramExit through the calls under test; the helper or the test catches it and then drains
 * the pipe. The current directory belongs to the whole process, so tests of this fixture cannot
 * run side by side in threads.
 */
#include "io/output_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <io.h>
#include <windows.h>

#include <string>

#include "io/console.h"
#include "model/texts.h"

namespace {

// Throwing hands control back to the test where the real exit would end the process, and it
// satisfies the promise not to return.
[[noreturn]] void throwExit(const ProgramExit& exit) { throw exit; }

/// A directory of the test's own as the current directory, and a console
/// whose output is a pipe that the test reads.
class WinOutputFile : public testing::Test {
 protected:
  void SetUp() override {
    wchar_t temp[MAX_PATH];
    ASSERT_NE(GetTempPathW(MAX_PATH, temp), 0u);
    // The process id keeps concurrent test processes apart. CreateDirectoryW fails on an existing
    // name, so a clash stops the test instead of reusing leftovers.
    dir_ = std::wstring(temp) + L"vivived-file-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
           std::to_wstring(GetTickCount64());
    ASSERT_TRUE(CreateDirectoryW(dir_.c_str(), nullptr));
    // Saved before the change, because TearDown has to go back there.
    GetCurrentDirectoryW(MAX_PATH, previous_);
    ASSERT_TRUE(SetCurrentDirectoryW(dir_.c_str()));
    // The same thread writes this pipe and later reads it, so a run's whole output must fit in the
    // buffer: a write to a full pipe would block with nobody reading.
    ASSERT_EQ(_pipe(pipe_, 65536, _O_BINARY), 0);
    in_ = _open("NUL", _O_RDONLY | _O_BINARY);
    ASSERT_GE(in_, 0);
    console_ = makeConsole(ConsoleSetup{kArgv, in_, pipe_[1], throwExit});
  }

  // The order matters: the console goes before the descriptors it was given, and the current
  // directory is left before it is removed, since Windows does not remove a directory that a
  // process has as its current one.
  void TearDown() override {
    console_.reset();
    _close(pipe_[0]);
    _close(pipe_[1]);
    _close(in_);
    SetCurrentDirectoryW(previous_);
    removeAll(dir_);
  }

  // Empties the directory depth first, because RemoveDirectoryW only takes an empty one. Failures
  // are ignored, so a leftover does not fail the test.
  static void removeAll(const std::wstring& dir) {
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((dir + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
      do {
        const std::wstring name = found.cFileName;
        // Following these two entries would recurse into the same directory without end, or climb
        // out of it.
        if (name == L"." || name == L"..") continue;
        const std::wstring path = dir + L"\\" + name;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
          removeAll(path);
        } else {
          // DeleteFileW refuses a read-only file, such as the RO.TXT that one test makes.
          SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
          DeleteFileW(path.c_str());
        }
      } while (FindNextFileW(search, &found));
      FindClose(search);
    }
    RemoveDirectoryW(dir.c_str());
  }

  // Gives "(missing)" for every failed open, not just for an absent file, so a missing file can be
  // told from an empty one, which gives "".
  static std::string contentOf(const wchar_t* name) {
    HANDLE h = CreateFileW(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return "(missing)";
    std::string bytes;
    char buffer[4096];
    DWORD n = 0;
    while (ReadFile(h, buffer, sizeof buffer, &n, nullptr) && n > 0) bytes.append(buffer, n);
    CloseHandle(h);
    return bytes;
  }

  static void writeFile(const wchar_t* name, const std::string& bytes) {
    HANDLE h = CreateFileW(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD n = 0;
    WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr);
    CloseHandle(h);
  }

  /// Opens the name and writes the lines; returns how the run ended, with
  /// what reached standard output.
  std::pair<ProgramExit, std::string> writeAndClose(const std::string& name,
                                                    const std::vector<std::string>& lines) {
    // The status -1 stands for a run that did not end early: it stays when no ProgramExit is
    // thrown, and the tests compare against it.
    ProgramExit exit{-1, 0};
    try {
      OutputFile& f = openOutput(*console_, name);
      for (const std::string& line : lines) writeLine(*console_, f, line);
      closeOutput(*console_, f);
    } catch (const ProgramExit& e) {
      exit = e;
    }
    return {exit, printed()};
  }

  /// What reached standard output so far.
  std::string printed() {
    std::string out;
    DWORD available = 0;
    HANDLE reader = reinterpret_cast<HANDLE>(_get_osfhandle(pipe_[0]));
    // Asks for the count first, since _read on an empty pipe whose write end is still open would
    // wait forever. What is read is gone from the pipe, so the next call returns only newer
    // output.
    if (PeekNamedPipe(reader, nullptr, 0, nullptr, &available, nullptr) && available > 0) {
      out.resize(available);
      out.resize(static_cast<size_t>(_read(pipe_[0], out.data(), available)));
    }
    return out;
  }

  /// A drive letter that names no drive here.
  static char missingDrive() {
    const DWORD drives = GetLogicalDrives();
    // Bit 0 of the mask is A and bit 25 is Z. With only C and Z present, Z is skipped and Y is
    // returned; with all 26 taken the result is 0, which callers assert against.
    for (char letter = 'Z'; letter >= 'A'; --letter) {
      if (!(drives >> (letter - 'A') & 1)) return letter;
    }
    return 0;
  }

  static constexpr const char* kArgvText[] = {"vivived", "x"};
  static constexpr std::span<const char* const> kArgv{kArgvText};
  std::wstring dir_;
  wchar_t previous_[MAX_PATH] = {};
  int pipe_[2] = {-1, -1};
  int in_ = -1;
  ConsoleHandle console_;
};

TEST_F(WinOutputFile, WritesTheLinesWithCrLfAndReplacesWhatWasThere) {
  struct Row {
    const char* name;
    std::string old;  ///< the file's content before, or empty for none
    std::vector<std::string> lines;
  };
  // OLD.TXT shrinks from 2000 bytes to the 7 of "short\r\n", so a missing cut would leave old
  // bytes behind. EMPTY.TXT must end up empty though no line is written. EXACT.TXT comes to 510 +
  // 2 = 512 bytes, and LONG.TXT to 279 + 1502 = 1781.
  const Row rows[] = {
      {"NEW.TXT", "", {"one", "", "three"}},
      {"OLD.TXT", std::string(2000, 'o'), {"short"}},
      {"EMPTY.TXT", "old content\r\n", {}},
      {"EXACT.TXT", "", {std::string(510, 'e')}},
      {"LONG.TXT", "", {std::string(277, 'l'), std::string(1500, 'm')}},
      {"TRAIL.TXT  ", "", {"trailing blanks do not reach the file system"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::string plain(row.name);
    // The file is looked up without its trailing blanks: in "TRAIL.TXT  " the last other character
    // is at 8, so the erase starts at 9.
    plain.erase(plain.find_last_not_of(' ') + 1);
    const std::wstring wide(plain.begin(), plain.end());
    if (!row.old.empty()) writeFile(wide.c_str(), row.old);
    auto [exit, out] = writeAndClose(row.name, row.lines);
    EXPECT_EQ(exit.status, -1) << out;
    std::string expected;
    for (const std::string& line : row.lines) expected += line + "\r\n";
    EXPECT_EQ(contentOf(wide.c_str()), expected);
  }
}

TEST_F(WinOutputFile, ANameInCodePage437GivesItsCharacters) {
  // 0x82 is e acute, 0xE1 the sharp s, 0x9C the pound sign.
  auto [exit, out] = writeAndClose("CAF\x82 \xE1\x9C.TXT", {"x"});
  EXPECT_EQ(exit.status, -1) << out;
  EXPECT_EQ(contentOf(L"CAF\u00E9 \u00DF\u00A3.TXT"), "x\r\n");
}

// A read-only file is checked end to end, as a user other than root: wine
// run as root writes it all the same.
TEST_F(WinOutputFile, FailuresEndTheRunWithTheirNumberAndPlace) {
  ASSERT_TRUE(CreateDirectoryW(L"DIR.TXT", nullptr));
  const char drive = missingDrive();
  ASSERT_NE(drive, 0);
  struct Row {
    std::string name;
    int error;
    Location where;
  };
  // The names marked kAtFileName are refused by the name or drive check before any open; the first
  // two pass it and fail in the open itself.
  const Row rows[] = {
      {"NODIR\\X.TXT", kPathNotFound, kAtOpen},
      {"DIR.TXT", kPathFileAccessError, kAtOpen},
      {std::string(1, drive) + ":X.TXT", kDeviceUnavailable, kAtFileName},
      {std::string(1, drive) + ":\\X.TXT", kDeviceUnavailable, kAtFileName},
      {"A+B.TXT", kBadFileName, kAtFileName},
      {"A?.TXT", kBadFileName, kAtFileName},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto [exit, out] = writeAndClose(row.name, {"never written"});
    EXPECT_EQ(exit.status, 255);
    EXPECT_EQ(out, fatalReport(row.error, row.where));
  }
}

TEST_F(WinOutputFile, AFileHeldOpenForWritingIsRefusedAndLeftAsItWas) {
  writeFile(L"HELD.TXT", "held\r\n");
  // The holder shares writing, so the refusal comes from the output file's own open, which shares
  // reading only and so conflicts with the holder's write access.
  HANDLE holder = CreateFileW(L"HELD.TXT", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  auto [exit, out] = writeAndClose("HELD.TXT", {"never written"});
  CloseHandle(holder);
  EXPECT_EQ(exit.status, 255);
  // CreateFileW itself fails here, but a sharing violation is reported as the lock step, hence
  // kAtLock.
  EXPECT_EQ(out, fatalReport(kPermissionDenied, kAtLock));
  EXPECT_EQ(contentOf(L"HELD.TXT"), "held\r\n");
}

TEST_F(WinOutputFile, TheCheckBeforeTheRunTellsWhatTheOpenWouldAndTouchesNothing) {
  ASSERT_TRUE(CreateDirectoryW(L"DIR.TXT", nullptr));
  ASSERT_TRUE(CreateDirectoryW(L"SUB", nullptr));
  writeFile(L"PLAIN.TXT", "plain\r\n");
  writeFile(L"RO.TXT", "read only\r\n");
  ASSERT_TRUE(SetFileAttributesW(L"RO.TXT", FILE_ATTRIBUTE_READONLY));
  const char drive = missingDrive();
  ASSERT_NE(drive, 0);
  struct Row {
    std::string name;
    int error;  ///< 0: the run goes on
    Location where;
  };
  // For SUB\NEW.TXT the probe finds no file and then looks at "SUB\.", which is a directory, so
  // the run may go on. A device name such as NUL passes without a look at the file system.
  const Row rows[] = {
      {"NEW.TXT", 0, {}},
      {"SUB\\NEW.TXT", 0, {}},
      {"SUB/NEW.TXT", 0, {}},
      {"PLAIN.TXT", 0, {}},
      {"NUL", 0, {}},
      {"NODIR\\X.TXT", kPathNotFound, kAtOpen},
      {"NO\\DIR\\X.TXT", kPathNotFound, kAtOpen},
      {"PLAIN.TXT\\X.TXT", kPathNotFound, kAtOpen},
      {"DIR.TXT", kPathFileAccessError, kAtOpen},
      {"RO.TXT", kPathFileAccessError, kAtOpen},
      {std::string(1, drive) + ":X.TXT", kDeviceUnavailable, kAtFileName},
      {"A+B.TXT", kBadFileName, kAtFileName},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ProgramExit exit{-1, 0};
    try {
      checkOutputName(*console_, row.name);
    } catch (const ProgramExit& e) {
      exit = e;
    }
    const std::string out = printed();
    EXPECT_EQ(exit.status, row.error == 0 ? -1 : 255);
    EXPECT_EQ(out, row.error == 0 ? "" : fatalReport(row.error, row.where));
  }
  // Nothing was created or changed.
  EXPECT_EQ(contentOf(L"NEW.TXT"), "(missing)");
  EXPECT_EQ(contentOf(L"SUB\\NEW.TXT"), "(missing)");
  EXPECT_EQ(contentOf(L"PLAIN.TXT"), "plain\r\n");
  EXPECT_EQ(contentOf(L"RO.TXT"), "read only\r\n");
}

// A name that ends in a separator can name no file: the check before the
// run tells what the open itself finds, whatever stands at the name.
TEST_F(WinOutputFile, ANameThatEndsInASeparatorIsToldAtTheCheckAsTheOpenTellsIt) {
  ASSERT_TRUE(CreateDirectoryW(L"SUB", nullptr));
  writeFile(L"PLAIN.TXT", "plain\r\n");
  const std::string names[] = {"SUB\\",          "SUB/",        "SUB\\\\",    "NODIR\\",
                               "NODIR/",         "PLAIN.TXT\\", "PLAIN.TXT/", "NODIR\\X\\",
                               "PLAIN.TXT\\X\\", "\\",          "/"};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    ProgramExit checked{-1, 0};
    try {
      checkOutputName(*console_, name);
    } catch (const ProgramExit& e) {
      checked = e;
    }
    // Read before the second run, so that each text holds one report only.
    const std::string told = printed();
    auto [opened, out] = writeAndClose(name, {"never written"});
    EXPECT_EQ(checked.status, 255);
    EXPECT_EQ(opened.status, 255);
    EXPECT_EQ(told, out);
    // Equality alone would also hold if both runs failed alike at another place, so the address is
    // pinned too.
    EXPECT_NE(told.find(" at address 1000:0142"), std::string::npos) << told;
  }
  EXPECT_EQ(contentOf(L"PLAIN.TXT"), "plain\r\n");
  EXPECT_EQ(contentOf(L"NODIR"), "(missing)");
}

}  // namespace
