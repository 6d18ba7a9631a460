#include "io/win/console_output.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>

/// The console's screen buffer: its window measured, and the writes that
/// both drawings hand it (recorded in the test build).

bool ConsoleOutput::measureWindow() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(handle, &info)) return false;
  const SMALL_RECT& w = info.srWindow;
  const WindowSize now{std::max(w.Bottom - w.Top + 1, 1), std::max(w.Right - w.Left + 1, 1)};
  const bool changed = now != window;
  origin = coord(w.Left, w.Top);
  window = now;
  bufferRows = info.dwSize.Y;
  return changed;
}

namespace {

#ifdef VIVIVED_VT_RECORD
// The recording build, for tests: every write handed to the console
// appended to the file that VIVIVED_VT_RECORD names, as "write COLS ROWS N",
// a line feed, the N UTF-16 code units written (little-endian) and a line
// feed, COLS and ROWS being the console's window when it was written.
void record(HANDLE screen, const wchar_t* text, DWORD length) {
  static HANDLE file = [] {
    wchar_t path[MAX_PATH];
    const DWORD n = GetEnvironmentVariableW(L"VIVIVED_VT_RECORD", path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return INVALID_HANDLE_VALUE;
    return CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_ALWAYS, 0, nullptr);
  }();
  if (file == INVALID_HANDLE_VALUE) return;
  // The window as the console has it now, not as the drawing measured it.
  ConsoleOutput now;
  now.handle = screen;
  now.measureWindow();
  const WindowSize window = now.window;
  char head[64];
  const int n = snprintf(head, sizeof head, "write %d %d %lu\n", window.cols, window.rows,
                         static_cast<unsigned long>(length));
  std::string bytes(head, static_cast<size_t>(n));
  bytes.append(reinterpret_cast<const char*>(text), length * sizeof(wchar_t));
  bytes += '\n';
  DWORD written = 0;
  WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}
#else
void record(HANDLE, const wchar_t*, DWORD) {}
#endif

}  // namespace

bool ConsoleOutput::writeOnce(const wchar_t* text, size_t length, DWORD* written) {
  *written = 0;
  if (!WriteConsoleW(handle, text, static_cast<DWORD>(length), written, nullptr)) return false;
  record(handle, text, *written);
  return true;
}

void ConsoleOutput::writeFailed() {
  if (writeError == 0) writeError = GetLastError();
  if (writeError == 0) writeError = ERROR_GEN_FAILURE;
}

bool ConsoleOutput::write(const wchar_t* text, size_t length) {
  if (writeError != 0) return false;
  while (length > 0) {
    DWORD written = 0;
    if (!writeOnce(text, length, &written) || written == 0) {
      writeFailed();
      return false;
    }
    text += written;
    length -= written;
  }
  return true;
}
