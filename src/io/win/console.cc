#include "io/console.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "io/command_line.h"
#include "io/command_tail.h"
#include "io/console_state.h"
#include "io/platform.h"

namespace {

/// The console of the process, whose tail comes from the system's own
/// command line; consoles made for tests take theirs from their arguments.
const Console* gProcessConsole = nullptr;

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

/// Opens NUL on those of descriptors 0, 1 and 2 that have no working handle,
/// so that a missing standard input ends at once like an empty one and a
/// missing standard output discards what it is sent.
void openStandardStreams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (hasWorkingHandle(fd)) continue;
    const int opened = _open("NUL", _O_RDWR | _O_BINARY);
    if (opened < 0) continue;
    if (opened != fd) {
      _dup2(opened, fd);
      _close(opened);
    }
  }
}

/// A standard handle is the console when the console's own call works on
/// it: _isatty also answers yes for NUL and for a serial port.
bool isConsole(int fd) {
  DWORD mode = 0;
  return GetConsoleMode(reinterpret_cast<HANDLE>(_get_osfhandle(fd)), &mode) != 0;
}

}  // namespace

Console& processConsole(int argc, char** argv) {
  openStandardStreams();
  installSignalHandlers();
  // The arguments serve only to tell --help and --version, which are ASCII:
  // the runtime's split of the command line does.
  Console* c =
      newConsole(std::span(const_cast<const char* const*>(argv), static_cast<size_t>(argc)), 0, 1);
  setRedirection(*c, !isConsole(0), !isConsole(1));
  c->end = exitProcess;
  gProcessConsole = c;
  return *c;  // lives until the process ends, which unwinds nothing
}

std::string commandTail(const Console& c) {
  if (&c == gProcessConsole) {
    // The command line as the system keeps it, read afresh each time.
    const wchar_t* line = GetCommandLineW();
    return windowsCommandTail(std::u16string_view(reinterpret_cast<const char16_t*>(line)));
  }
  return commandTail(static_cast<int>(c.argv.size()), c.argv.data());
}

void exitProcess(const ProgramExit& exit) {
  if (exit.signal) dieBySignal(exit.signal);
  ExitProcess(static_cast<UINT>(exit.status));
}

void sleepMs(int ms) { Sleep(static_cast<DWORD>(ms)); }
