// The process's steps: its standard streams, its command line, its end.

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "io/command_line.h"
#include "io/platform.h"
#include "io/win/waits.h"

namespace {

/// Whether descriptor fd has a handle that works: a process started without
/// one has none, and under wine a descriptor that the caller closed has a
/// handle that calls itself a disk file and fails every call with
/// ERROR_INVALID_HANDLE. A write of nothing tells: on a disk file it does
/// nothing, on a file open only for reading it is refused otherwise. Pipes
/// and devices are not asked, since a reader may take a write of nothing for
/// the end of its input.
bool hasWorkingHandle(int fd) {
  const intptr_t value = _get_osfhandle(fd);
  if (value == -1 || value == -2 || value == 0) return false;
  const HANDLE h = reinterpret_cast<HANDLE>(value);
  if (GetFileType(h) != FILE_TYPE_DISK) return true;
  DWORD written = 0;
  return WriteFile(h, "", 0, &written, nullptr) || GetLastError() != ERROR_INVALID_HANDLE;
}

/// A standard handle is the console when the console's own call works on
/// it: _isatty also answers yes for NUL and for a serial port.
bool isConsole(int fd) {
  DWORD mode = 0;
  return GetConsoleMode(reinterpret_cast<HANDLE>(_get_osfhandle(fd)), &mode) != 0;
}

}  // namespace

StandardStreams openStandardStreams() {
  // NUL on those of descriptors 0, 1 and 2 that have no working handle, so
  // that a missing standard input ends at once like an empty one and a
  // missing standard output discards what it is sent.
  for (int fd = 0; fd <= 2; ++fd) {
    if (hasWorkingHandle(fd)) continue;
    const int opened = _open("NUL", _O_RDWR | _O_BINARY);
    if (opened < 0) continue;
    if (opened != fd) {
      _dup2(opened, fd);
      _close(opened);
    }
  }
  return {0, 1, !isConsole(0), !isConsole(1)};
}

std::optional<std::string> systemCommandTail() {
  const wchar_t* line = GetCommandLineW();
  return windowsCommandTail(std::u16string_view(reinterpret_cast<const char16_t*>(line)));
}

std::string_view systemLineEnd() { return "\r\n"; }

void exitProcess(const ProgramExit& exit) {
  if (exit.signal) dieBySignal(exit.signal);
  awaitBreakHandler();
  ExitProcess(static_cast<UINT>(exit.status));
}

void sleepMs(int ms) { Sleep(static_cast<DWORD>(ms)); }
