#include <windows.h>

#include <algorithm>
#include <vector>

#include "io/terminal.h"
#include "io/win_key_queue.h"
#include "io/win_keys.h"
#include "io/win_screen.h"
#include "io/win_signals.h"

/// The Windows console: its screen buffer and its input, reached through
/// the console's own calls (cells written in place, key events read as
/// records), so that a console that takes no escape sequences works. What
/// the console had when the run began is kept here and given back.
struct Terminal::Device {
  HANDLE screen = INVALID_HANDLE_VALUE;    // CONOUT$
  HANDLE keyboard = INVALID_HANDLE_VALUE;  // CONIN$

  // As found.
  DWORD inputMode = 0;
  DWORD outputMode = 0;
  CONSOLE_CURSOR_INFO cursorFound{};
  ConsoleLayout layoutFound;
  WORD attributes = 0;  // the colours of the text, kept for every cell written

  bool keyboardTaken = false;  // the input mode changed for the run
  bool screenTaken = false;    // the screen set up for the run
  bool bufferChanged = false;  // the buffer enlarged for the run

  // The window the screen is drawn into, measured at start and at repaints.
  COORD origin{};  // its top left cell in the buffer
  WindowSize window;
  int bufferRows = 0;

  // What the console shows: the frame last drawn, and the cursor.
  ConsoleFrame drawn;
  bool drawnValid = false;
  int cursorVisibleShown = -1;  // -1 unknown, 0 hidden, 1 visible
  int cursorSizeShown = -1;
  uint64_t renderedScrolls = 0;  // the model's scroll count at the last update
  uint64_t renderedOutputs = 0;  // its output count

  ConsoleKeyQueue keys;  // keys read and not yet taken
  bool resized = false;  // a size event was read: the window is to be repainted

  void takeKeyboard();
  void takeScreen();
  void measureWindow();
  void clearWindow();
  void draw(const ConsoleFrame& frame, bool printed);
  void showCursor(bool visible, int size);
  void placeCursor(int row, int col);
  bool readKeys();
};

namespace {

HANDLE openConsole(const wchar_t* name) {
  // Both accesses: the mode of console input is set through a handle that
  // may also write.
  return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                     nullptr, OPEN_EXISTING, 0, nullptr);
}

void closeConsole(HANDLE* h) {
  if (*h != INVALID_HANDLE_VALUE) CloseHandle(*h);
  *h = INVALID_HANDLE_VALUE;
}

ConsoleLayout layoutOf(const CONSOLE_SCREEN_BUFFER_INFO& info) {
  return ConsoleLayout{
      info.dwSize.X, info.dwSize.Y,
      CellRect{info.srWindow.Left, info.srWindow.Top, info.srWindow.Right, info.srWindow.Bottom}};
}

SMALL_RECT smallRect(const CellRect& r) {
  return SMALL_RECT{static_cast<SHORT>(r.left), static_cast<SHORT>(r.top),
                    static_cast<SHORT>(r.right), static_cast<SHORT>(r.bottom)};
}

COORD coord(int col, int row) { return COORD{static_cast<SHORT>(col), static_cast<SHORT>(row)}; }

/// Keys as the PC keyboard gives them: no line input, no echo, and no
/// processed input, so that Ctrl+C arrives as a key (Ctrl+Break still
/// arrives as a control event); no mouse and no escape sequences for keys,
/// but size events, which repaint.
constexpr DWORD kInputModeOff = ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT |
                                ENABLE_MOUSE_INPUT | ENABLE_VIRTUAL_TERMINAL_INPUT;
constexpr DWORD kInputModeOn = ENABLE_WINDOW_INPUT;

/// The bell is the console's own: BEL written with processed output, which
/// beeps and prints nothing.
constexpr DWORD kOutputModeOn = ENABLE_PROCESSED_OUTPUT;

constexpr DWORD kReadRecords = 64;

}  // namespace

void Terminal::Device::takeKeyboard() {
  if (keyboard == INVALID_HANDLE_VALUE) return;
  keyboardTaken = SetConsoleMode(keyboard, (inputMode & ~kInputModeOff) | kInputModeOn) != 0;
}

/// Makes the window 80 by 25 from the row where it was, enlarging the buffer
/// where it is smaller (a console that cannot show that much keeps what it
/// can), then clears the window and hides the cursor.
void Terminal::Device::takeScreen() {
  const ConsoleLayout run = runLayout(layoutFound);
  if (run.bufferCols != layoutFound.bufferCols || run.bufferRows != layoutFound.bufferRows) {
    bufferChanged = SetConsoleScreenBufferSize(screen, coord(run.bufferCols, run.bufferRows)) != 0;
  }
  const SMALL_RECT w = smallRect(run.window);
  SetConsoleWindowInfo(screen, TRUE, &w);
  SetConsoleMode(screen, outputMode | kOutputModeOn);
  screenTaken = true;
  measureWindow();
  clearWindow();
  showCursor(false, cursorFound.dwSize);
}

/// The window's size and place as the console reports them; a console that
/// reports none keeps what it had (80 by 25 at first).
void Terminal::Device::measureWindow() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(screen, &info)) return;
  const ConsoleLayout now = layoutOf(info);
  origin = coord(now.window.left, now.window.top);
  window = WindowSize{std::max(now.window.rows(), 1), std::max(now.window.cols(), 1)};
  bufferRows = now.bufferRows;
}

/// Blanks the buffer's rows that the window shows, all their width, and
/// notes that the window shows blanks.
void Terminal::Device::clearWindow() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  const int cols = GetConsoleScreenBufferInfo(screen, &info) ? info.dwSize.X : kScreenCols;
  const DWORD cells = static_cast<DWORD>(cols * window.rows);
  DWORD done = 0;
  FillConsoleOutputCharacterW(screen, L' ', cells, coord(0, origin.Y), &done);
  FillConsoleOutputAttribute(screen, attributes, cells, coord(0, origin.Y), &done);
  drawn = ConsoleFrame{};
  drawn.rows = std::min(window.rows, kScreenRows);
  drawn.cols = std::min(window.cols, kScreenCols);
  drawn.chars.fill(u' ');
  drawnValid = true;
}

/// Writes the rows of the frame that differ from what the window shows, in
/// one call; what the program prints is written with the cursor hidden.
void Terminal::Device::draw(const ConsoleFrame& frame, bool printed) {
  const bool sameShape = drawnValid && drawn.rows == frame.rows && drawn.cols == frame.cols;
  int first = frame.rows;
  int last = -1;
  for (int r = 0; r < frame.rows; ++r) {
    const auto begin = frame.chars.begin() + r * frame.cols;
    if (sameShape && std::equal(begin, begin + frame.cols, drawn.chars.begin() + r * frame.cols)) {
      continue;
    }
    first = std::min(first, r);
    last = r;
  }
  if (last < 0) return;
  if (printed && cursorVisibleShown != 0) showCursor(false, cursorSizeShown);
  std::vector<CHAR_INFO> cells(static_cast<size_t>((last - first + 1) * frame.cols));
  for (size_t i = 0; i < cells.size(); ++i) {
    cells[i].Char.UnicodeChar = static_cast<WCHAR>(frame.chars[first * frame.cols + i]);
    cells[i].Attributes = attributes;
  }
  SMALL_RECT region{origin.X, static_cast<SHORT>(origin.Y + first),
                    static_cast<SHORT>(origin.X + frame.cols - 1),
                    static_cast<SHORT>(origin.Y + last)};
  WriteConsoleOutputW(screen, cells.data(), coord(frame.cols, last - first + 1), coord(0, 0),
                      &region);
  drawn = frame;
  drawnValid = true;
}

void Terminal::Device::showCursor(bool visible, int size) {
  const int shown = visible ? 1 : 0;
  if (size <= 0) size = static_cast<int>(cursorFound.dwSize);
  if (cursorVisibleShown == shown && cursorSizeShown == size) return;
  const CONSOLE_CURSOR_INFO info{static_cast<DWORD>(size), visible ? TRUE : FALSE};
  SetConsoleCursorInfo(screen, &info);
  cursorVisibleShown = shown;
  cursorSizeShown = size;
}

/// The cursor to a cell of the window; a row below the buffer's last scrolls
/// the buffer up by one, as a line end there would.
void Terminal::Device::placeCursor(int row, int col) {
  int y = origin.Y + row;
  if (y >= bufferRows && bufferRows > 0) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (GetConsoleScreenBufferInfo(screen, &info)) {
      const SMALL_RECT all{0, 0, static_cast<SHORT>(info.dwSize.X - 1),
                           static_cast<SHORT>(info.dwSize.Y - 1)};
      CHAR_INFO blank{};
      blank.Char.UnicodeChar = L' ';
      blank.Attributes = attributes;
      ScrollConsoleScreenBufferW(screen, &all, &all, coord(0, -1), &blank);
    }
    y = bufferRows - 1;
  }
  SetConsoleCursorPosition(screen, coord(origin.X + col, y));
}

/// Reads the console's input records that are there: key events become keys,
/// each as often as its repeat count says; a change of the window's size
/// repaints.
bool Terminal::Device::readKeys() {
  INPUT_RECORD records[kReadRecords];
  DWORD n = 0;
  if (!ReadConsoleInputW(keyboard, records, kReadRecords, &n)) return false;
  for (DWORD i = 0; i < n; ++i) {
    if (records[i].EventType == WINDOW_BUFFER_SIZE_EVENT) resized = true;
    if (records[i].EventType != KEY_EVENT) continue;
    const KEY_EVENT_RECORD& k = records[i].Event.KeyEvent;
    const ConsoleKeyEvent event{k.bKeyDown != 0, k.wVirtualKeyCode, k.dwControlKeyState,
                                static_cast<char16_t>(k.uChar.UnicodeChar)};
    keys.add(event, k.wRepeatCount);
  }
  return true;
}

std::unique_ptr<Terminal> Terminal::open(bool inRedirected, bool outRedirected) {
  auto d = std::make_unique<Device>();
  if (!inRedirected) {
    d->keyboard = openConsole(L"CONIN$");
    if (d->keyboard != INVALID_HANDLE_VALUE && !GetConsoleMode(d->keyboard, &d->inputMode)) {
      closeConsole(&d->keyboard);
    }
  }
  // The screen is the console when standard output is, and also when only
  // standard input is: the typing is shown there.
  if (!outRedirected || !inRedirected) {
    d->screen = openConsole(L"CONOUT$");
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (d->screen != INVALID_HANDLE_VALUE && (!GetConsoleScreenBufferInfo(d->screen, &info) ||
                                              !GetConsoleMode(d->screen, &d->outputMode) ||
                                              !GetConsoleCursorInfo(d->screen, &d->cursorFound))) {
      closeConsole(&d->screen);
    }
    d->layoutFound = layoutOf(info);
    d->attributes = info.wAttributes;
  }
  if (d->screen == INVALID_HANDLE_VALUE && d->keyboard == INVALID_HANDLE_VALUE) return nullptr;
  std::unique_ptr<Terminal> t(new Terminal(std::move(d)));
  Device& dev = *t->device_;
  dev.takeKeyboard();
  if (t->hasScreen()) dev.takeScreen();
  return t;
}

Terminal::Terminal(std::unique_ptr<Device> device) : device_(std::move(device)) {}

Terminal::~Terminal() {
  restore();
  closeConsole(&device_->keyboard);
  closeConsole(&device_->screen);
}

bool Terminal::hasScreen() const { return device_->screen != INVALID_HANDLE_VALUE; }

bool Terminal::hasKeyboard() const { return device_->keyboard != INVALID_HANDLE_VALUE; }

void Terminal::render() {
  if (!hasScreen()) return;
  Device& d = *device_;
  const bool printed = model_.outputCount() != d.renderedOutputs;
  d.renderedOutputs = model_.outputCount();
  d.renderedScrolls = model_.scrollCount();
  const ConsoleFrame frame = consoleFrame(model_, d.window);
  d.draw(frame, printed);
  if (pendingBell_) {
    DWORD written = 0;
    WriteConsoleW(d.screen, L"\a", 1, &written, nullptr);
  }
  pendingBell_ = false;
  if (frame.cursorVisible) {
    d.placeCursor(frame.cursorRow, frame.cursorCol);
    d.showCursor(true, frame.cursorSize);
  } else {
    d.showCursor(false, d.cursorSizeShown);
  }
}

void Terminal::renderIfScrolled() {
  if (model_.scrollCount() != device_->renderedScrolls) render();
}

Woken Terminal::waitForKeys(int timeoutMs) {
  // Without a keyboard the next read tells that there is no input.
  if (!hasKeyboard()) return Woken::kReady;
  return waitForHandle(device_->keyboard, timeoutMs);
}

bool Terminal::readKeyboard() {
  if (!hasKeyboard()) return false;
  Device& d = *device_;
  const bool read = d.readKeys();
  if (d.resized) {
    d.resized = false;
    repaint();
  }
  return read;
}

std::optional<Key> Terminal::nextKey() { return device_->keys.next(); }

/// The console gives whole keys: nothing is ever half read.
bool Terminal::keyPending() const { return false; }

void Terminal::keyTimeout() {}

void Terminal::discardTypeAhead() {
  device_->keys.clear();
  if (hasKeyboard()) FlushConsoleInputBuffer(device_->keyboard);
}

void Terminal::repaint() {
  Device& d = *device_;
  d.takeKeyboard();
  if (!hasScreen()) return;
  if (d.screenTaken) {
    d.measureWindow();
    d.clearWindow();
  } else {
    d.takeScreen();
  }
  d.cursorVisibleShown = d.cursorSizeShown = -1;
  render();
}

/// Windows has no stop of a process: this gives the console back and takes
/// it again at once, as a stop and a continue would.
void Terminal::suspend() {
  restore();
  repaint();
}

void Terminal::restore() {
  Device& d = *device_;
  if (d.screenTaken) {
    const ConsoleFrame last = finalFrame(model_, d.window);
    d.draw(last, true);
    d.placeCursor(last.cursorRow, last.cursorCol);
    SetConsoleCursorInfo(d.screen, &d.cursorFound);
    SetConsoleMode(d.screen, d.outputMode);
    // The window as found, where it shows the cursor; then the buffer, which
    // must hold the window.
    CONSOLE_SCREEN_BUFFER_INFO info{};
    const int cursorRow = GetConsoleScreenBufferInfo(d.screen, &info) ? info.dwCursorPosition.Y
                                                                      : d.layoutFound.window.top;
    const SMALL_RECT back = smallRect(windowBack(d.layoutFound, cursorRow));
    SetConsoleWindowInfo(d.screen, TRUE, &back);
    if (d.bufferChanged) {
      SetConsoleScreenBufferSize(d.screen,
                                 coord(d.layoutFound.bufferCols, d.layoutFound.bufferRows));
      d.bufferChanged = false;
    }
    d.screenTaken = false;
    d.drawnValid = false;
    d.cursorVisibleShown = d.cursorSizeShown = -1;
  }
  if (d.keyboardTaken) {
    SetConsoleMode(d.keyboard, d.inputMode);
    d.keyboardTaken = false;
  }
}
