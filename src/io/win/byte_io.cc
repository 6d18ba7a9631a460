#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cstring>

#include "io/platform.h"
#include "io/win/waits.h"

// Standard output, the terminal's redirected side and the output file are
// reached through the C runtime's descriptors, but only for their handles:
// the bytes go through ReadFile and WriteFile, never through the runtime's
// text mode, which would turn CR LF into LF and stop at byte 26.

namespace {

/// The most one ReadFile or WriteFile is given: the handles take any size,
/// but the call is kept well within a DWORD.
constexpr size_t kMostPerCall = 1 << 20;

HANDLE handleOf(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

bool isConsole(HANDLE h) {
  DWORD mode = 0;
  return GetConsoleMode(h, &mode) != 0;
}

/// Redirected input from a pipe or a device: such a handle cannot be waited
/// on (and wine cannot even peek into a pipe of the host), so a thread of its
/// own reads it a buffer at a time and sets `ready` when the bytes, or the
/// end, are there. The wait for input then waits on `ready` and the break
/// together, and a break never waits behind a read.
struct Reader {
  int fd = -1;
  HANDLE handle = INVALID_HANDLE_VALUE;
  HANDLE ready = nullptr;   // manual reset: set while bytes or the end wait to be taken
  HANDLE wanted = nullptr;  // auto reset: the bytes are taken, read more
  char buffer[4096];
  DWORD count = 0;
  DWORD taken = 0;
  bool end = false;  // the end of input, or a read error
};

Reader* gReader = nullptr;  // at most one: the one redirected input

DWORD WINAPI readAhead(void* parameter) {
  Reader& r = *static_cast<Reader*>(parameter);
  for (;;) {
    DWORD n = 0;
    const BOOL ok = ReadFile(r.handle, r.buffer, sizeof r.buffer, &n, nullptr);
    r.count = n;
    r.taken = 0;
    r.end = !ok || n == 0;
    SetEvent(r.ready);
    // After the end the thread waits for good rather than ending: wine may
    // kill a process whose thread ends while the process exits.
    do {
      WaitForSingleObject(r.wanted, INFINITE);
    } while (r.end);
  }
}

/// The reader of fd when it is a pipe or a device other than the console,
/// started on first use; none for a file on a disk or the console.
Reader* readerOf(int fd) {
  if (gReader) return gReader->fd == fd ? gReader : nullptr;
  HANDLE h = handleOf(fd);
  if (h == INVALID_HANDLE_VALUE || isConsole(h)) return nullptr;
  const DWORD type = GetFileType(h);
  if (type != FILE_TYPE_PIPE && type != FILE_TYPE_CHAR) return nullptr;
  auto* r = new Reader;  // lives until the process ends
  r->fd = fd;
  r->handle = h;
  r->ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  r->wanted = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  HANDLE thread =
      r->ready && r->wanted ? CreateThread(nullptr, 0, readAhead, r, 0, nullptr) : nullptr;
  if (!thread) {
    // Without the thread the input is read directly; only a break that
    // comes during a read then waits for its end.
    delete r;
    return nullptr;
  }
  CloseHandle(thread);
  gReader = r;
  return r;
}

}  // namespace

Woken waitForInput(int fd, int timeoutMs) {
  HANDLE h = handleOf(fd);
  if (Reader* r = readerOf(fd)) return waitForHandle(r->ready, timeoutMs);
  if (h != INVALID_HANDLE_VALUE && isConsole(h)) return waitForHandle(h, timeoutMs);
  // A file on a disk: a read never waits long. Signals still come first.
  return signalRecorded() ? Woken::kSignal : Woken::kReady;
}

WriteResult writeAll(int fd, std::string_view bytes, bool once) {
  WriteResult r;
  HANDLE h = handleOf(fd);
  if (h == INVALID_HANDLE_VALUE) {
    r.error = ERROR_INVALID_HANDLE;
    return r;
  }
  for (bool first = true; r.written < bytes.size(); first = false) {
    // A write that could not finish waits for nothing on Windows: it blocks
    // until done. One that would go on after a break or an end is recorded
    // stops, so that the run acts on it.
    if (!first && waitForRoom(fd) == Woken::kSignal) {
      r.stopped = true;
      return r;
    }
    const DWORD size = static_cast<DWORD>(std::min(bytes.size() - r.written, kMostPerCall));
    DWORD n = 0;
    if (!WriteFile(h, bytes.data() + r.written, size, &n, nullptr)) {
      const DWORD err = GetLastError();
      // Cancelled by the control handler: the break or the end it recorded
      // is acted on next.
      if (err == ERROR_OPERATION_ABORTED && endingSignalRecorded()) {
        r.written += n;
        r.stopped = true;
        return r;
      }
      r.written += n;
      r.error = static_cast<int>(err);
      return r;
    }
    if (n == 0) return r;  // nothing taken: the caller sees the shortfall
    r.written += n;
    if (once) return r;
  }
  return r;
}

ReadResult readSome(int fd, char* bytes, size_t size) {
  if (Reader* r = readerOf(fd)) {
    if (WaitForSingleObject(r->ready, INFINITE) != WAIT_OBJECT_0 || r->end) {
      return ReadResult{0, false};
    }
    const DWORD n = std::min<DWORD>(r->count - r->taken, static_cast<DWORD>(size));
    std::memcpy(bytes, r->buffer + r->taken, n);
    r->taken += n;
    if (r->taken == r->count) {
      ResetEvent(r->ready);
      SetEvent(r->wanted);
    }
    return ReadResult{n, false};
  }
  HANDLE h = handleOf(fd);
  if (h == INVALID_HANDLE_VALUE) return ReadResult{0, false};
  DWORD n = 0;
  const DWORD want = static_cast<DWORD>(std::min<size_t>(size, kMostPerCall));
  if (!ReadFile(h, bytes, want, &n, nullptr)) {
    // Cancelled by the control handler: back to the checks. A pipe whose
    // writer is gone, and every other failure, is the end of the input.
    if (GetLastError() == ERROR_OPERATION_ABORTED) return ReadResult{0, true};
    return ReadResult{0, false};
  }
  return ReadResult{n, false};
}
