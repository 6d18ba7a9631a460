#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "io/byte_io.h"
#include "io/code_page.h"
#include "io/console_state.h"
#include "io/file_name.h"
#include "io/output_file.h"
#include "io/win_errors.h"
#include "model/texts.h"

// The output file on Windows: opened with CreateFileW, kept as a descriptor
// of the C runtime (for its handle only, like standard output), written with
// WriteFile through the one write loop, closed with the runtime's _close,
// which closes the handle with CloseHandle.

namespace {

/// A failure: the Windows error code of the call that failed and where it was.
struct Failure {
  DWORD err = 0;
  Location where{};
  bool diskFull = false;  ///< fewer bytes written than asked
  bool stopped = false;   ///< a break or an end came while the write waited
};

HANDLE handleOf(const OutputFile& f) { return reinterpret_cast<HANDLE>(_get_osfhandle(f.fd)); }

/// The name's code page 437 bytes as UTF-16: ASCII as it is, every byte
/// from 128 up as the character it shows on the PC screen. (Control bytes
/// never reach here: the name check refuses them.)
std::wstring wideName(const std::string& name) {
  std::wstring wide;
  for (char byte : name) {
    const auto b = static_cast<uint8_t>(byte);
    wide += static_cast<wchar_t>(b < 128 ? b : characterOf(b));
  }
  return wide;
}

/// Whether the drive of that letter exists.
bool driveExists(char letter) {
  const DWORD drives = GetLogicalDrives();
  return (drives >> (letter - 'A') & 1) != 0;
}

/// Writes the buffer to the disk, cutting the file to length zero first
/// the first time. The buffer is emptied before the cut and the write, so
/// the bytes of a failed one are lost and the closing never writes them
/// over an old file that could not be cut.
bool flushBuffer(OutputFile& f, Failure* failure) {
  size_t count = f.fill;
  f.fill = 0;
  if (f.notYetWritten) {
    f.notYetWritten = false;
    // Nothing was written, so the file position is still 0: the end of the
    // file is set there.
    if (f.regular && !SetEndOfFile(handleOf(f))) {
      *failure = {GetLastError(), kAtCut};
      return false;
    }
  }
  if (count == 0) return true;
  // A file on a disk takes its bytes in one write; a device may take them
  // in parts.
  WriteResult r = writeAll(f.fd, std::string_view(f.buffer.data(), count), f.regular);
  if (r.stopped) {
    *failure = {0, kAtWrite, false, true};
    return false;
  }
  if (r.error != 0) {
    *failure = {static_cast<DWORD>(r.error), kAtWrite};
    return false;
  }
  if (r.written < count) {
    *failure = {0, kAtWrite, true};
    return false;
  }
  return true;
}

/// Flushes, moves to the end and closes; the file is closed whatever fails.
bool closeFile(OutputFile& f, Failure* failure) {
  if (f.fd < 0) return true;
  bool ok = flushBuffer(f, failure);
  LARGE_INTEGER zero = {};
  if (ok && f.regular && !SetFilePointerEx(handleOf(f), zero, nullptr, FILE_END)) {
    *failure = {GetLastError(), kAtClose};
    ok = false;
  }
  // _close closes the handle with CloseHandle and keeps its error code in
  // _doserrno.
  if (_close(f.fd) != 0 && ok) {
    *failure = {static_cast<DWORD>(_doserrno), kAtClose};
    ok = false;
  }
  f.fd = -1;
  f.fill = 0;
  return ok;
}

[[noreturn]] void fail(Console& c, OutputFile& f, const Failure& failure) {
  if (failure.stopped) {
    // Not a failure of the file: act on the break or the end, whose ending
    // closes it.
    checkSignals(c);
    std::abort();  // not reached: a break or an end is recorded
  }
  if (failure.diskFull) {
    // The disk took only part: close at once, keeping what it accepted.
    // Already reported as the disk being full: a failing close adds nothing.
    if (f.fd >= 0) _close(f.fd);
    f.fd = -1;
    reportFatal(c, kDiskFull, failure.where);
  }
  reportFatal(c, windowsWriteErrorNumber(failure.err), failure.where);
}

}  // namespace

OutputFile& openOutput(Console& c, std::string_view name) {
  WindowsNameCheck check = checkWindowsName(name);
  if (check.error) reportFatal(c, check.error, kAtFileName);
  // A drive that does not exist is told before anything is opened.
  if (check.drive && !driveExists(check.drive)) reportFatal(c, kDeviceUnavailable, kAtFileName);
  // The file system is blind to case by itself: the name goes as it is, and
  // a new file gets it as spelled. Not cut here: an existing file keeps its
  // content until the first data reaches it. Shared for readers only, so
  // that a file another process holds open for writing is refused, and no
  // other process writes to it while this one does.
  HANDLE h = CreateFileW(wideName(check.path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                         OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD err = GetLastError();
    // Held by another process: the same place as the lock of other systems.
    const bool held = err == kErrorSharingViolation || err == kErrorLockViolation;
    reportFatal(c, windowsOpenErrorNumber(err), held ? kAtLock : kAtOpen);
  }
  const bool regular = GetFileType(h) == FILE_TYPE_DISK;
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), 0);
  if (fd < 0) {
    CloseHandle(h);  // nothing written yet: the want of a descriptor is reported
    reportFatal(c, kTooManyFiles, kAtOpen);
  }
  c.file = OutputFile{};
  c.file.fd = fd;
  c.file.regular = regular;
  c.file.notYetWritten = true;
  return c.file;
}

void writeLine(Console& c, OutputFile& f, std::string_view text) {
  Failure failure;
  auto put = [&](std::string_view bytes) {
    while (!bytes.empty()) {
      if (f.fill == f.buffer.size() && !flushBuffer(f, &failure)) fail(c, f, failure);
      size_t n = std::min(bytes.size(), f.buffer.size() - f.fill);
      std::memcpy(f.buffer.data() + f.fill, bytes.data(), n);
      f.fill += n;
      bytes.remove_prefix(n);
    }
  };
  put(text);
  put("\r\n");
}

void closeOutput(Console& c, OutputFile& f) {
  Failure failure;
  if (f.fd >= 0 && !closeFile(f, &failure)) fail(c, f, failure);
}

void closeQuietly(OutputFile& f) {
  Failure ignored;
  closeFile(f, &ignored);
}
