// A test tool: a host of a Windows pseudo console, as Windows Terminal is
// one. It runs a command line in a pseudo console of a given size, writes
// everything the console sends to a file, and feeds the console's input from
// the lines of a control file as they are appended to it.
//
//   pcon_host COLS ROWS OUTPUT CONTROL LOG COMMAND_LINE
//     Control lines: "keys HEX" writes the bytes (in hexadecimal) to the
//     console's input, as a terminal sends what is typed; "resize COLS ROWS"
//     resizes the pseudo console; "ctrl-c" sends CTRL_C_EVENT to the
//     console's processes from a process of its own in the console, as the
//     console does for a Ctrl+C typed with processed input (wine's pseudo
//     console ends its input at the byte 3 instead); "modes FILE" appends
//     the console's modes to FILE as --modes does; "set-window COLS ROWS"
//     and "scroll-window ROWS" change the console's window alone, as
//     --set-window and --scroll-window do; "dump FILE" appends the buffer
//     as --dump does; "watch FILE" starts --watch FILE in the console and
//     goes on without waiting for it. The log gets a line for each event:
//     "started", "resized COLS ROWS" or "resize failed HRESULT", "done
//     COMMAND" for the commands that this program runs again in the console
//     (for "watch", once it is started), "exit STATUS".
//     The host ends with the command's exit status once it has ended and
//     the console's output is drained; with 3 when the system has no pseudo
//     console, and 2 on any other failure.
//
//   pcon_host --shell LINES MODES COMMAND_LINE
//     Stands for the shell in the pseudo console: sets modes unlike the
//     console's defaults (input and output modes, the cursor's size and
//     visibility, the colours), appends the console's modes to MODES (as
//     --modes does), prints LINES lines "line N", runs the command line and
//     waits for it, appends the modes again and ends with the command's exit
//     status. A Ctrl+C or Ctrl+Break event ends the command alone, not this
//     shell, as a shell that waits for a program leaves it to the program.
//     --shell-hidden-cursor does the same with the cursor hidden (wine's
//     pseudo console then sends no cursor position, so its screens are not
//     compared).
//
//   pcon_host --tall-shell BUFFER_ROWS LINES MODES COMMAND_LINE
//     As --shell, with the console's buffer first made BUFFER_ROWS rows
//     tall and its window kept, as a console window has it by default.
//
//   pcon_host --corner-shell BUFFER_ROWS WINDOW_ROWS DUMP COMMAND_LINE
//     A shell that makes the console's buffer BUFFER_ROWS rows tall with a
//     window of WINDOW_ROWS rows at its bottom, fills the buffer with lines
//     "line N", puts the cursor at the third column from the right of the
//     buffer's last row, appends every row of the buffer to DUMP (a line a
//     row, then "end"), runs the command line and waits for it, and appends
//     the buffer's rows again.
//
//   pcon_host --ctrl-c
//     Sends CTRL_C_EVENT to every process of the console this runs in.
//
//   pcon_host --set-window COLS ROWS
//     Makes the window of the console this runs in COLS by ROWS within its
//     buffer, its top kept where the buffer allows, the buffer unchanged.
//
//   pcon_host --scroll-window ROWS
//     Moves that window by ROWS rows within its buffer (negative: up), its
//     size kept.
//
//   pcon_host --dump FILE
//     Appends every row of the buffer of the console this runs in to FILE
//     (in UTF-8, a line a row), then a line "window LEFT TOP RIGHT BOTTOM
//     cursor X Y" and a line "end", all as they stood at one moment: the
//     cells are read in one call, so that a write of the program in the
//     console never falls between two rows of a dump.
//
//   pcon_host --watch FILE
//     Looks at the window of the console this runs in over and over, as
//     fast as it can, each look one snapshot of the window's cells, and
//     appends to FILE each look unlike the one before it (a line "window
//     LEFT TOP RIGHT BOTTOM", the window's rows in UTF-8, a line "end"),
//     until a file FILE.stop is there; then appends "stopped" and ends.
//
//   pcon_host --modes FILE
//     Appends the modes of the console this runs in (input mode, output
//     mode, cursor size and visibility, buffer and window size) to FILE as
//     one line.
//
// The host's own standard handles must be a console (not redirected): a
// child process given a pseudo console still takes redirected standard
// handles from its parent.

#ifndef _WIN32_WINNT
#define _WIN32_WINNT 0x0A00
#endif
#ifndef NTDDI_VERSION
#define NTDDI_VERSION 0x0A000006
#endif
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using CreatePseudoConsoleFn = HRESULT(WINAPI*)(COORD, HANDLE, HANDLE, DWORD, HPCON*);
using ResizePseudoConsoleFn = HRESULT(WINAPI*)(HPCON, COORD);
using ClosePseudoConsoleFn = void(WINAPI*)(HPCON);

constexpr int kNoPseudoConsole = 3;
constexpr int kFailed = 2;

FILE* logFile = nullptr;

void note(const char* format, ...) {
  va_list args;
  va_start(args, format);
  vfprintf(logFile, format, args);
  va_end(args);
  fputc('\n', logFile);
  fflush(logFile);
}

std::wstring widen(const char* s) {
  const int n = MultiByteToWideChar(CP_ACP, 0, s, -1, nullptr, 0);
  std::wstring w(n > 0 ? n - 1 : 0, L'\0');
  if (n > 1) MultiByteToWideChar(CP_ACP, 0, s, -1, w.data(), n);
  return w;
}

COORD coord(int cols, int rows) {
  return COORD{static_cast<SHORT>(cols), static_cast<SHORT>(rows)};
}

/// One line for --modes.
int writeModes(const char* path) {
  HANDLE in = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE,
                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  HANDLE out = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  DWORD inMode = 0;
  DWORD outMode = 0;
  CONSOLE_CURSOR_INFO cursor{};
  CONSOLE_SCREEN_BUFFER_INFO info{};
  const bool ok = GetConsoleMode(in, &inMode) && GetConsoleMode(out, &outMode) &&
                  GetConsoleCursorInfo(out, &cursor) && GetConsoleScreenBufferInfo(out, &info);
  FILE* f = fopen(path, "a");
  if (!f) return kFailed;
  if (ok) {
    fprintf(f, "in=%#lx out=%#lx cursor=%lu,%d attributes=%#x buffer=%dx%d window=%dx%d\n", inMode,
            outMode, cursor.dwSize, cursor.bVisible ? 1 : 0, info.wAttributes, info.dwSize.X,
            info.dwSize.Y, info.srWindow.Right - info.srWindow.Left + 1,
            info.srWindow.Bottom - info.srWindow.Top + 1);
  } else {
    fprintf(f, "no console: error %lu\n", GetLastError());
  }
  fclose(f);
  return ok ? 0 : kFailed;
}

/// --set-window: the console's window made that size within its buffer,
/// the buffer unchanged, as a person drags a console window's edges: its
/// top stays where it is while the buffer has the rows below it.
int setWindow(int cols, int rows) {
  HANDLE out = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(out, &info)) return kFailed;
  int top = info.srWindow.Top;
  if (top + rows > info.dwSize.Y) top = info.dwSize.Y - rows;
  if (top < 0) return kFailed;
  const SMALL_RECT window{0, static_cast<SHORT>(top), static_cast<SHORT>(cols - 1),
                          static_cast<SHORT>(top + rows - 1)};
  return SetConsoleWindowInfo(out, TRUE, &window) ? 0 : kFailed;
}

/// --scroll-window: the console's window moved by ROWS rows within its
/// buffer (up when negative), its size kept, as a person scrolls it with the
/// wheel or the scroll bar.
int scrollWindow(int rows) {
  HANDLE out = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  const SMALL_RECT by{0, static_cast<SHORT>(rows), 0, static_cast<SHORT>(rows)};
  return SetConsoleWindowInfo(out, FALSE, &by) ? 0 : kFailed;
}

/// --set-size: the console's buffer and window made that size by the
/// console's own calls, the buffer first where it grows, the window first
/// where it shrinks.
int setSize(int cols, int rows) {
  HANDLE out = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(out, &info)) return kFailed;
  const SMALL_RECT window{0, 0, static_cast<SHORT>(cols - 1), static_cast<SHORT>(rows - 1)};
  const bool grows = cols >= info.dwSize.X && rows >= info.dwSize.Y;
  bool ok;
  if (grows) {
    ok = SetConsoleScreenBufferSize(out, coord(cols, rows)) &&
         SetConsoleWindowInfo(out, TRUE, &window);
  } else {
    ok = SetConsoleWindowInfo(out, TRUE, &window) &&
         SetConsoleScreenBufferSize(out, coord(cols, rows));
  }
  return ok ? 0 : kFailed;
}

BOOL WINAPI keepRunning(DWORD event) { return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT; }

/// The modes the shell leaves the console in for the command, each unlike
/// the console's default, so that a program that gave back the defaults
/// instead of what it found is told apart: input without insert, quick
/// edit or mouse; output with the grid attributes of wide text on; a
/// cursor of 60 percent (hidden for --shell-hidden-cursor); yellow on blue.
constexpr DWORD kShellInputMode = ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT |
                                  ENABLE_EXTENDED_FLAGS | ENABLE_AUTO_POSITION;
constexpr DWORD kShellOutputMode =
    ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT | ENABLE_LVB_GRID_WORLDWIDE;
constexpr CONSOLE_CURSOR_INFO kShellCursor{60, TRUE};
constexpr WORD kShellAttributes =
    BACKGROUND_BLUE | FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_INTENSITY;

void setShellModes(bool cursorHidden) {
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  SetConsoleMode(in, kShellInputMode);
  SetConsoleMode(out, kShellOutputMode);
  CONSOLE_CURSOR_INFO cursor = kShellCursor;
  if (cursorHidden) cursor.bVisible = FALSE;
  SetConsoleCursorInfo(out, &cursor);
  SetConsoleTextAttribute(out, kShellAttributes);
}

/// The console's buffer (or its window's part of it) as it stood at one
/// moment: its cells read in one call, so that no write of another process
/// falls between two of its rows, and the window and cursor as they were
/// both before and after that read (read again until the two agree).
struct Snapshot {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  SMALL_RECT region{};  // the cells read, in the buffer
  std::vector<CHAR_INFO> cells;
};

bool sameInfo(const CONSOLE_SCREEN_BUFFER_INFO& a, const CONSOLE_SCREEN_BUFFER_INFO& b) {
  return a.dwSize.X == b.dwSize.X && a.dwSize.Y == b.dwSize.Y &&
         a.dwCursorPosition.X == b.dwCursorPosition.X &&
         a.dwCursorPosition.Y == b.dwCursorPosition.Y && a.srWindow.Left == b.srWindow.Left &&
         a.srWindow.Top == b.srWindow.Top && a.srWindow.Right == b.srWindow.Right &&
         a.srWindow.Bottom == b.srWindow.Bottom;
}

bool takeSnapshot(HANDLE out, bool windowOnly, Snapshot* s) {
  for (;;) {
    CONSOLE_SCREEN_BUFFER_INFO before{};
    if (!GetConsoleScreenBufferInfo(out, &before)) return false;
    SMALL_RECT region{0, 0, static_cast<SHORT>(before.dwSize.X - 1),
                      static_cast<SHORT>(before.dwSize.Y - 1)};
    if (windowOnly) region = before.srWindow;
    const int cols = region.Right - region.Left + 1;
    const int rows = region.Bottom - region.Top + 1;
    s->cells.assign(static_cast<size_t>(cols * rows), CHAR_INFO{});
    s->region = region;
    if (!ReadConsoleOutputW(out, s->cells.data(), coord(cols, rows), coord(0, 0), &s->region)) {
      return false;
    }
    if (!GetConsoleScreenBufferInfo(out, &s->info)) return false;
    if (sameInfo(before, s->info) && s->region.Left == region.Left && s->region.Top == region.Top &&
        s->region.Right == region.Right && s->region.Bottom == region.Bottom) {
      return true;
    }
  }
}

/// The rows of a snapshot in UTF-8, one line a row with its trailing blanks.
void writeRows(FILE* f, const Snapshot& s) {
  const int cols = s.region.Right - s.region.Left + 1;
  for (size_t i = 0; i < s.cells.size(); ++i) {
    char bytes[4];
    const int n = WideCharToMultiByte(CP_UTF8, 0, &s.cells[i].Char.UnicodeChar, 1, bytes,
                                      sizeof bytes, nullptr, nullptr);
    fwrite(bytes, 1, static_cast<size_t>(n > 0 ? n : 0), f);
    if ((i + 1) % static_cast<size_t>(cols) == 0) fputc('\n', f);
  }
}

HANDLE openScreen() {
  return CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                     nullptr, OPEN_EXISTING, 0, nullptr);
}

/// Appends the characters of every row of the console's buffer to the
/// file in UTF-8, one line a row with its trailing blanks, (for --dump) a
/// line "window LEFT TOP RIGHT BOTTOM cursor X Y", and a line "end"; all as
/// the buffer stood at one moment.
int dumpBuffer(const char* path, bool withWindow = false) {
  HANDLE out = openScreen();
  Snapshot s;
  const bool taken = takeSnapshot(out, false, &s);
  CloseHandle(out);
  if (!taken) return kFailed;
  FILE* f = fopen(path, "a");
  if (!f) return kFailed;
  writeRows(f, s);
  const CONSOLE_SCREEN_BUFFER_INFO& info = s.info;
  if (withWindow) {
    fprintf(f, "window %d %d %d %d cursor %d %d\n", info.srWindow.Left, info.srWindow.Top,
            info.srWindow.Right, info.srWindow.Bottom, info.dwCursorPosition.X,
            info.dwCursorPosition.Y);
  }
  fprintf(f, "end\n");
  fclose(f);
  return 0;
}

/// --watch: looks at the console's window over and over, each look one
/// snapshot, and appends each look whose window or cells differ from the
/// last one appended to FILE ("window LEFT TOP RIGHT BOTTOM", its rows, a
/// line "end"), until a file FILE.stop is there; then a line "stopped".
int watchWindow(const char* path) {
  HANDLE out = openScreen();
  const std::string stop = std::string(path) + ".stop";
  Snapshot last;
  bool any = false;
  for (;;) {
    const bool stopping = GetFileAttributesA(stop.c_str()) != INVALID_FILE_ATTRIBUTES;
    Snapshot s;
    if (!takeSnapshot(out, true, &s)) return kFailed;
    const bool same = any && s.region.Left == last.region.Left && s.region.Top == last.region.Top &&
                      s.region.Right == last.region.Right &&
                      s.region.Bottom == last.region.Bottom &&
                      s.cells.size() == last.cells.size() &&
                      std::equal(s.cells.begin(), s.cells.end(), last.cells.begin(),
                                 [](const CHAR_INFO& a, const CHAR_INFO& b) {
                                   return a.Char.UnicodeChar == b.Char.UnicodeChar;
                                 });
    if (!same || stopping) {
      FILE* f = fopen(path, "a");
      if (!f) return kFailed;
      if (!same) {
        fprintf(f, "window %d %d %d %d\n", s.region.Left, s.region.Top, s.region.Right,
                s.region.Bottom);
        writeRows(f, s);
        fprintf(f, "end\n");
      }
      if (stopping) fprintf(f, "stopped\n");
      fclose(f);
      last = std::move(s);
      any = true;
    }
    if (stopping) return 0;
  }
}

/// How often a process is started before its start counts as failed.
constexpr int kStartTries = 3;

/// CreateProcessW, started again where wine failed to start the process:
/// under load, wine now and then sees a new process end before its start-up
/// is done, and CreateProcessW then fails with ERROR_INTERNAL_ERROR. No
/// process is left then and none of the program's code has run, so nothing
/// the program does gives that failure. Each start again is noted in the
/// host's log ("start again after error N: COMMAND_LINE").
bool createProcess(const std::wstring& line, BOOL inherit, DWORD flags, STARTUPINFOW* start,
                   PROCESS_INFORMATION* child) {
  for (int tries = 1;; ++tries) {
    std::wstring writable = line;  // CreateProcessW may write to it
    if (CreateProcessW(nullptr, writable.data(), nullptr, nullptr, inherit, flags, nullptr, nullptr,
                       start, child)) {
      return true;
    }
    const DWORD error = GetLastError();
    if (error != ERROR_INTERNAL_ERROR || tries == kStartTries) {
      SetLastError(error);
      return false;
    }
    if (logFile) {
      std::string narrow(line.begin(), line.end());
      note("start again after error %lu: %s", error, narrow.c_str());
    }
  }
}

/// Runs the command line and waits for it; its exit status.
int runCommand(const char* cmdLine) {
  STARTUPINFOW start{};
  start.cb = sizeof start;
  PROCESS_INFORMATION child{};
  if (!createProcess(widen(cmdLine), TRUE, 0, &start, &child)) return kFailed;
  WaitForSingleObject(child.hProcess, INFINITE);
  DWORD status = kFailed;
  GetExitCodeProcess(child.hProcess, &status);
  return static_cast<int>(status);
}

void printLines(int lines) {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  for (int i = 1; i <= lines; ++i) {
    char line[32];
    const int n = snprintf(line, sizeof line, "line %d\r\n", i);
    DWORD written = 0;
    WriteFile(out, line, static_cast<DWORD>(n), &written, nullptr);
  }
}

/// A step of a shell that failed, with the system's error: on standard
/// error, and appended to the file "shell-errors" in the current directory,
/// since a shell whose console does not work shows nothing.
int shellFailed(const char* step) {
  const DWORD error = GetLastError();
  fprintf(stderr, "%s: error %lu\n", step, error);
  if (FILE* f = fopen("shell-errors", "a")) {
    fprintf(f, "%s: error %lu\n", step, error);
    fclose(f);
  }
  return kFailed;
}

/// --shell, --shell-hidden-cursor and --tall-shell (bufferRows > 0: the
/// buffer made that tall first, its window kept).
int shell(int lines, const char* modes, const char* cmdLine, bool cursorHidden,
          int bufferRows = 0) {
  SetConsoleCtrlHandler(keepRunning, TRUE);
  if (bufferRows > 0) {
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(out, &info)) return shellFailed("the console's size");
    if (!SetConsoleScreenBufferSize(out, coord(info.dwSize.X, bufferRows))) {
      return shellFailed("buffer size");
    }
  }
  setShellModes(cursorHidden);
  writeModes(modes);
  printLines(lines);
  const int status = runCommand(cmdLine);
  writeModes(modes);
  return status;
}

/// --corner-shell: the buffer made BUFFER_ROWS rows tall and the window
/// WINDOW_ROWS at its bottom, the buffer filled with lines, the cursor put
/// at the third column from the right of the buffer's last row, the buffer
/// dumped, the command run, the buffer dumped again.
int cornerShell(int bufferRows, int windowRows, const char* dump, const char* cmdLine) {
  SetConsoleCtrlHandler(keepRunning, TRUE);
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(out, &info)) return shellFailed("the console's size");
  const SHORT cols = info.dwSize.X;
  const SMALL_RECT small{0, 0, static_cast<SHORT>(cols - 1), static_cast<SHORT>(windowRows - 1)};
  const SMALL_RECT bottom{0, static_cast<SHORT>(bufferRows - windowRows),
                          static_cast<SHORT>(cols - 1), static_cast<SHORT>(bufferRows - 1)};
  if (!SetConsoleWindowInfo(out, TRUE, &small) ||
      !SetConsoleScreenBufferSize(out, coord(cols, bufferRows))) {
    return shellFailed("buffer size");
  }
  printLines(bufferRows + 1);
  SetConsoleWindowInfo(out, TRUE, &bottom);
  SetConsoleCursorPosition(out, coord(cols - 3, bufferRows - 1));
  if (dumpBuffer(dump) != 0) return shellFailed("the dump before the run");
  const int status = runCommand(cmdLine);
  dumpBuffer(dump);
  return status;
}

struct Host {
  HPCON console = nullptr;
  HANDLE input = INVALID_HANDLE_VALUE;   // what is written here is typed
  HANDLE output = INVALID_HANDLE_VALUE;  // what the console sends
  HANDLE outFile = INVALID_HANDLE_VALUE;
  HANDLE control = INVALID_HANDLE_VALUE;
  ResizePseudoConsoleFn resize = nullptr;
  STARTUPINFOEXW start{};  // puts a process into the pseudo console
  std::wstring self;       // this program
  std::atomic<bool> childEnded{false};
};

/// Starts a command line in the pseudo console.
bool spawn(Host& h, const std::wstring& line, PROCESS_INFORMATION* child) {
  return createProcess(line, FALSE, EXTENDED_STARTUPINFO_PRESENT, &h.start.StartupInfo, child);
}

/// Copies the console's output to the file until the pipe ends.
DWORD WINAPI copyOutput(void* arg) {
  Host& h = *static_cast<Host*>(arg);
  char buffer[4096];
  DWORD n = 0;
  while (ReadFile(h.output, buffer, sizeof buffer, &n, nullptr) && n > 0) {
    DWORD written = 0;
    WriteFile(h.outFile, buffer, n, &written, nullptr);
  }
  return 0;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void command(Host& h, const std::string& line) {
  if (line.rfind("keys ", 0) == 0) {
    std::string bytes;
    for (size_t i = 5; i + 1 < line.size(); i += 2) {
      const int hi = hexDigit(line[i]);
      const int lo = hexDigit(line[i + 1]);
      if (hi < 0 || lo < 0) break;
      bytes.push_back(static_cast<char>(hi * 16 + lo));
    }
    DWORD written = 0;
    WriteFile(h.input, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  } else if (line.rfind("resize ", 0) == 0) {
    int cols = 0;
    int rows = 0;
    if (sscanf(line.c_str() + 7, "%d %d", &cols, &rows) != 2) return;
    const HRESULT r = h.resize ? h.resize(h.console, coord(cols, rows)) : E_NOTIMPL;
    if (SUCCEEDED(r)) {
      note("resized %d %d", cols, rows);
    } else {
      note("resize failed %#lx", static_cast<unsigned long>(r));
    }
  } else if (line.rfind("watch ", 0) == 0) {
    // The watcher looks on while other commands run: it is started, not
    // waited for, and ends when its stop file is there.
    PROCESS_INFORMATION watcher{};
    if (!spawn(h, L"\"" + h.self + L"\" --" + widen(line.c_str()), &watcher)) {
      note("%s failed: error %lu", line.c_str(), GetLastError());
      return;
    }
    CloseHandle(watcher.hProcess);
    CloseHandle(watcher.hThread);
    note("done %s", line.c_str());
  } else if (line == "ctrl-c" || line.rfind("modes ", 0) == 0 || line.rfind("set-size ", 0) == 0 ||
             line.rfind("set-window ", 0) == 0 || line.rfind("scroll-window ", 0) == 0 ||
             line.rfind("dump ", 0) == 0) {
    // This program again, in the console.
    const std::wstring args = L"--" + widen(line.c_str());
    PROCESS_INFORMATION helper{};
    if (!spawn(h, L"\"" + h.self + L"\" " + args, &helper)) {
      note("%s failed: error %lu", line.c_str(), GetLastError());
      return;
    }
    WaitForSingleObject(helper.hProcess, INFINITE);
    DWORD status = kFailed;
    GetExitCodeProcess(helper.hProcess, &status);
    if (status != 0) note("%s failed: status %lu", line.c_str(), status);
    CloseHandle(helper.hProcess);
    CloseHandle(helper.hThread);
    note("done %s", line.c_str());
  }
}

/// Follows the control file as it grows, a whole line at a time, until the
/// child ends.
DWORD WINAPI followControl(void* arg) {
  Host& h = *static_cast<Host*>(arg);
  std::string pending;
  char buffer[4096];
  while (!h.childEnded) {
    DWORD n = 0;
    if (!ReadFile(h.control, buffer, sizeof buffer, &n, nullptr) || n == 0) {
      Sleep(20);
      continue;
    }
    pending.append(buffer, n);
    size_t end;
    while ((end = pending.find('\n')) != std::string::npos) {
      std::string line = pending.substr(0, end);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      pending.erase(0, end + 1);
      command(h, line);
    }
  }
  return 0;
}

int host(int cols, int rows, const char* outPath, const char* controlPath, const char* cmdLine) {
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  auto create = reinterpret_cast<CreatePseudoConsoleFn>(
      reinterpret_cast<void*>(GetProcAddress(kernel, "CreatePseudoConsole")));
  auto close = reinterpret_cast<ClosePseudoConsoleFn>(
      reinterpret_cast<void*>(GetProcAddress(kernel, "ClosePseudoConsole")));
  Host h;
  h.resize = reinterpret_cast<ResizePseudoConsoleFn>(
      reinterpret_cast<void*>(GetProcAddress(kernel, "ResizePseudoConsole")));
  if (!create || !close) {
    note("no CreatePseudoConsole");
    return kNoPseudoConsole;
  }

  h.outFile = CreateFileW(widen(outPath).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                          CREATE_ALWAYS, 0, nullptr);
  h.control = CreateFileW(widen(controlPath).c_str(), GENERIC_READ,
                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                          OPEN_ALWAYS, 0, nullptr);
  if (h.outFile == INVALID_HANDLE_VALUE || h.control == INVALID_HANDLE_VALUE) {
    note("cannot open the output or control file: error %lu", GetLastError());
    return kFailed;
  }

  HANDLE consoleIn = INVALID_HANDLE_VALUE;
  HANDLE consoleOut = INVALID_HANDLE_VALUE;
  if (!CreatePipe(&consoleIn, &h.input, nullptr, 0) ||
      !CreatePipe(&h.output, &consoleOut, nullptr, 0)) {
    note("CreatePipe failed: error %lu", GetLastError());
    return kFailed;
  }
  const HRESULT made = create(coord(cols, rows), consoleIn, consoleOut, 0, &h.console);
  if (FAILED(made)) {
    note("CreatePseudoConsole failed %#lx", static_cast<unsigned long>(made));
    return made == E_NOTIMPL ? kNoPseudoConsole : kFailed;
  }
  // The console holds its own copies.
  CloseHandle(consoleIn);
  CloseHandle(consoleOut);
  HANDLE copier = CreateThread(nullptr, 0, copyOutput, &h, 0, nullptr);

  SIZE_T size = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::vector<char> attributes(size);
  STARTUPINFOEXW& start = h.start;
  start.StartupInfo.cb = sizeof start;
  start.lpAttributeList = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes.data());
  if (!InitializeProcThreadAttributeList(start.lpAttributeList, 1, 0, &size) ||
      !UpdateProcThreadAttribute(start.lpAttributeList, 0, PROC_THREAD_ATTRIBUTE_PSEUDOCONSOLE,
                                 h.console, sizeof h.console, nullptr, nullptr)) {
    note("attribute list failed: error %lu", GetLastError());
    return kFailed;
  }
  wchar_t self[MAX_PATH];
  h.self.assign(self, GetModuleFileNameW(nullptr, self, MAX_PATH));
  PROCESS_INFORMATION child{};
  if (!spawn(h, widen(cmdLine), &child)) {
    note("CreateProcess failed: error %lu", GetLastError());
    return kFailed;
  }
  CloseHandle(child.hThread);
  note("started");
  HANDLE follower = CreateThread(nullptr, 0, followControl, &h, 0, nullptr);

  WaitForSingleObject(child.hProcess, INFINITE);
  DWORD status = kFailed;
  GetExitCodeProcess(child.hProcess, &status);
  CloseHandle(child.hProcess);
  h.childEnded = true;
  WaitForSingleObject(follower, INFINITE);
  // Closing the console ends its output; the copier then reads what is left.
  close(h.console);
  if (WaitForSingleObject(copier, 30000) != WAIT_OBJECT_0) note("output not drained");
  CloseHandle(h.outFile);
  note("exit %lu", status);
  return static_cast<int>(status);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && strcmp(argv[1], "--modes") == 0) return writeModes(argv[2]);
  if (argc == 5 && strcmp(argv[1], "--shell") == 0) {
    return shell(atoi(argv[2]), argv[3], argv[4], false);
  }
  if (argc == 5 && strcmp(argv[1], "--shell-hidden-cursor") == 0) {
    return shell(atoi(argv[2]), argv[3], argv[4], true);
  }
  if (argc == 6 && strcmp(argv[1], "--corner-shell") == 0) {
    return cornerShell(atoi(argv[2]), atoi(argv[3]), argv[4], argv[5]);
  }
  if (argc == 6 && strcmp(argv[1], "--tall-shell") == 0) {
    return shell(atoi(argv[3]), argv[4], argv[5], false, atoi(argv[2]));
  }
  if (argc == 4 && strcmp(argv[1], "--set-size") == 0) return setSize(atoi(argv[2]), atoi(argv[3]));
  if (argc == 4 && strcmp(argv[1], "--set-window") == 0) {
    return setWindow(atoi(argv[2]), atoi(argv[3]));
  }
  if (argc == 3 && strcmp(argv[1], "--dump") == 0) return dumpBuffer(argv[2], true);
  if (argc == 3 && strcmp(argv[1], "--watch") == 0) return watchWindow(argv[2]);
  if (argc == 3 && strcmp(argv[1], "--scroll-window") == 0) return scrollWindow(atoi(argv[2]));
  if (argc == 2 && strcmp(argv[1], "--ctrl-c") == 0) {
    return GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0) ? 0 : kFailed;
  }
  if (argc != 7) {
    fprintf(stderr,
            "usage: pcon_host COLS ROWS OUTPUT CONTROL LOG COMMAND_LINE\n"
            "       pcon_host --tall-shell BUFFER_ROWS LINES MODES COMMAND_LINE\n"
            "       pcon_host --shell LINES MODES COMMAND_LINE\n"
            "       pcon_host --corner-shell BUFFER_ROWS WINDOW_ROWS DUMP COMMAND_LINE\n"
            "       pcon_host --modes FILE\n");
    return kFailed;
  }
  logFile = fopen(argv[5], "a");
  if (!logFile) return kFailed;
  return host(atoi(argv[1]), atoi(argv[2]), argv[3], argv[4], argv[6]);
}
