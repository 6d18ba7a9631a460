#include <io.h>
#include <windows.h>

#include <algorithm>

#include "io/byte_io.h"
#include "io/signals.h"

// Standard output, the terminal's redirected side and the output file are
// reached through the C runtime's descriptors, but only for their handles:
// the bytes go through ReadFile and WriteFile, never through the runtime's
// text mode, which would turn CR LF into LF and stop at byte 26.

namespace {

/// The most one WriteFile is given: a console or a pipe takes any size, but
/// the call is kept well within a DWORD.
constexpr size_t kMostPerWrite = 1 << 20;

HANDLE handleOf(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

}  // namespace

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
    const DWORD size = static_cast<DWORD>(std::min(bytes.size() - r.written, kMostPerWrite));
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
  HANDLE h = handleOf(fd);
  if (h == INVALID_HANDLE_VALUE) return ReadResult{0, false};
  DWORD n = 0;
  const DWORD want = static_cast<DWORD>(std::min<size_t>(size, kMostPerWrite));
  if (!ReadFile(h, bytes, want, &n, nullptr)) {
    // Cancelled by the control handler: back to the checks. A pipe whose
    // writer is gone, and every other failure, is the end of the input.
    if (GetLastError() == ERROR_OPERATION_ABORTED) return ReadResult{0, true};
    return ReadResult{0, false};
  }
  return ReadResult{n, false};
}
