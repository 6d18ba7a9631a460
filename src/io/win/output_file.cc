#include <io.h>
#include <windows.h>

#include <cerrno>
#include <string>

#include "io/file_name.h"
#include "io/platform.h"
#include "io/screen/code_page.h"
#include "io/win/error_map.h"
#include "model/texts.h"

// The output file on Windows: opened with CreateFileW, kept as a descriptor
// of the C runtime (for its handle only, like standard output), written with
// WriteFile through the one write loop, closed with the runtime's _close,
// which closes the handle with CloseHandle.

namespace {

HANDLE handleOf(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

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

/// The checked name; a drive that does not exist is told before anything is
/// opened. The file system is blind to case by itself: the name goes as it
/// is, and a new file gets it as spelled.
int pathFor(std::string_view name, std::string* path) {
  WindowsNameCheck check = checkWindowsName(name);
  if (check.error) return check.error;
  if (check.drive && !driveExists(check.drive)) return kDeviceUnavailable;
  *path = check.path;
  return 0;
}

bool isSeparator(char c) { return c == '\\' || c == '/'; }

/// What the open finds for a name that ends in a separator, which can name
/// no file: an existing directory (the root among them) is refused for
/// writing; anything else, there or not, is no file's name, once the
/// directory that would hold it is found.
int probeDirectoryName(const std::string& path) {
  const size_t end = path.find_last_not_of("\\/");
  if (end == std::string::npos || (end == 1 && path[1] == ':')) {
    return static_cast<int>(kErrorAccessDenied);
  }
  const DWORD attributes = GetFileAttributesW(wideName(path.substr(0, end + 1)).c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    const bool directory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    return static_cast<int>(directory ? kErrorAccessDenied : kErrorInvalidName);
  }
  const DWORD err = GetLastError();
  return static_cast<int>(err == kErrorFileNotFound ? kErrorInvalidName : err);
}

int probeOpen(const std::string& path) {
  // A device name opens the device: the open tells how it fails.
  if (path.empty() || isWindowsDeviceName(path)) return 0;
  if (isSeparator(path.back())) return probeDirectoryName(path);
  const DWORD attributes = GetFileAttributesW(wideName(path).c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    // A directory of that name, or a read-only file: the open is refused.
    const DWORD refused = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY;
    return (attributes & refused) != 0 ? static_cast<int>(kErrorAccessDenied) : 0;
  }
  // A missing directory, a name the system cannot form: as the open finds it.
  const DWORD err = GetLastError();
  if (err != kErrorFileNotFound) return static_cast<int>(err);
  // No file yet: its directory must exist. (A directory's read-only
  // attribute does not keep new files out of it.)
  const size_t end = path.find_last_of("\\/");
  std::string dir;
  if (end != std::string::npos) {
    dir = path.substr(0, end + 1);
  } else if (path.size() >= 2 && path[1] == ':') {
    dir = path.substr(0, 2);
  }
  dir += '.';
  const DWORD dirAttributes = GetFileAttributesW(wideName(dir).c_str());
  if (dirAttributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD dirErr = GetLastError();
    return static_cast<int>(dirErr == kErrorFileNotFound ? kErrorPathNotFound : dirErr);
  }
  return (dirAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? 0 : static_cast<int>(kErrorPathNotFound);
}

OpenedFile openForWriting(const std::string& path) {
  // Not cut here: an existing file keeps its content until the first data
  // reaches it. Shared for readers only, so that a file another process
  // holds open for writing is refused, and no other process writes to it
  // while this one does.
  HANDLE h = CreateFileW(wideName(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                         OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD err = GetLastError();
    // Held by another process: the same place as the lock of other systems.
    const bool held = err == kErrorSharingViolation || err == kErrorLockViolation;
    return OpenedFile{-1, false, static_cast<int>(err), held ? OpenStep::kLock : OpenStep::kOpen};
  }
  const bool regular = GetFileType(h) == FILE_TYPE_DISK;
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), 0);
  if (fd < 0) {
    CloseHandle(h);  // nothing written yet: the want of a descriptor is told
    return OpenedFile{-1, false, static_cast<int>(kErrorTooManyOpenFiles), OpenStep::kOpen};
  }
  return OpenedFile{fd, regular, 0, OpenStep::kOpen};
}

/// The share mode of the open keeps other writers out already.
bool lock(int, int*) { return true; }

int openErrorNumber(const std::string& path, int err) {
  // A device name with no device behind it (a printer port that is not
  // there) is found as no file.
  const auto code = static_cast<uint32_t>(err);
  return isWindowsDeviceName(path) ? windowsDeviceOpenErrorNumber(code)
                                   : windowsOpenErrorNumber(code);
}

bool cutToZero(int fd, int* err) {
  // Nothing was written, so the file position is still 0: the end of the
  // file is set there.
  if (SetEndOfFile(handleOf(fd))) return true;
  *err = static_cast<int>(GetLastError());
  return false;
}

bool moveToEnd(int fd, int* err) {
  LARGE_INTEGER zero = {};
  if (SetFilePointerEx(handleOf(fd), zero, nullptr, FILE_END)) return true;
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
  static constexpr FileCalls kCalls{pathFor,         probeOpen,  openForWriting, lock,
                                    openErrorNumber, cutToZero,  writeAll,       moveToEnd,
                                    closeDescriptor, errorNumber};
  return kCalls;
}
