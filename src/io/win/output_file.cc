#include "io/output_file.h"

#include <io.h>
#include <windows.h>

#include <cerrno>
#include <string>

#include "io/console_state.h"
#include "io/file_name.h"
#include "io/screen/code_page.h"
#include "io/win/error_map.h"
#include "model/texts.h"

// The output file on Windows: opened with CreateFileW, kept as a descriptor
// of the C runtime (for its handle only, like standard output), written with
// WriteFile through the one write loop, closed with the runtime's _close,
// which closes the handle with CloseHandle.

namespace {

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

}  // namespace

OutputFile& openOutput(Console& c, std::string_view name) {
  // What was printed comes before the file is touched: a failure to show
  // it ends the run with the file as it was.
  flushOutput(c);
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
    // A device name with no device behind it (a printer port that is not
    // there) is found as no file.
    const int number = isWindowsDeviceName(check.path) ? windowsDeviceOpenErrorNumber(err)
                                                       : windowsOpenErrorNumber(err);
    reportFatal(c, number, held ? kAtLock : kAtOpen);
  }
  const bool regular = GetFileType(h) == FILE_TYPE_DISK;
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), 0);
  if (fd < 0) {
    CloseHandle(h);  // nothing written yet: the want of a descriptor is reported
    reportFatal(c, kTooManyFiles, kAtOpen);
  }
  return takeOutputFile(c, fd, regular);
}

namespace {

bool cutToZero(const OutputFile& f, int* err) {
  // Nothing was written, so the file position is still 0: the end of the
  // file is set there.
  if (SetEndOfFile(handleOf(f))) return true;
  *err = static_cast<int>(GetLastError());
  return false;
}

bool moveToEnd(const OutputFile& f, int* err) {
  LARGE_INTEGER zero = {};
  if (SetFilePointerEx(handleOf(f), zero, nullptr, FILE_END)) return true;
  *err = static_cast<int>(GetLastError());
  return false;
}

bool closeDescriptor(int fd, int* err) {
  // _close closes the handle with CloseHandle and keeps its error code in
  // _doserrno.
  if (_close(fd) == 0) return true;
  *err = static_cast<int>(_doserrno);
  return false;
}

int errorNumber(int err) { return windowsWriteErrorNumber(static_cast<uint32_t>(err)); }

}  // namespace

const FileCalls& platformFileCalls() {
  static constexpr FileCalls kCalls{cutToZero, writeAll, moveToEnd, closeDescriptor, errorNumber};
  return kCalls;
}
