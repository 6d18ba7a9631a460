#include <windows.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "io/keys/console_keys.h"
#include "io/keys/key_queue.h"
#include "io/platform.h"
#include "io/screen/cell_frame.h"
#include "io/screen/renderer.h"
#include "io/win/waits.h"

/// The Windows console: its screen and its input. The screen is drawn by
/// the renderer of the terminals, through escape sequences, wherever the
/// console takes them (conhost and Windows Terminal on Windows 10 and later,
/// wine); a console that takes none gets its cells written in place. Either
/// way the console's window and buffer keep the size they have: the 80 by 25
/// screen goes at the window's top left. Keys are read as the console's input
/// records. What the console had when the run began is kept here and given
/// back.
struct Terminal::Device {
  HANDLE screen = INVALID_HANDLE_VALUE;    // CONOUT$
  HANDLE keyboard = INVALID_HANDLE_VALUE;  // CONIN$

  // As found.
  DWORD inputMode = 0;
  DWORD outputMode = 0;
  CONSOLE_CURSOR_INFO cursorFound{};
  WORD attributes = 0;  // the colours of the text, kept for every cell written

  bool keyboardTaken = false;  // the input mode changed for the run
  bool screenTaken = false;    // the screen set up for the run

  // The renderer, when the console takes escape sequences; else none, and
  // the cells are written in place.
  std::unique_ptr<Renderer> renderer;

  // The window the screen is drawn into, measured at start and at every update.
  COORD origin{};  // its top left cell in the buffer
  WindowSize window;
  int bufferRows = 0;

  // With cells: the frame last drawn, and the cursor.
  ConsoleFrame drawn;
  bool drawnValid = false;
  int cursorVisibleShown = -1;  // -1 unknown, 0 hidden, 1 visible
  int cursorSizeShown = -1;
  uint64_t renderedScrolls = 0;  // the model's scroll count at the last update
  uint64_t renderedOutputs = 0;  // its output count

  ConsoleKeyQueue keys;  // keys read and not yet taken
  bool resized = false;  // a size event was read: the window is to be repainted
  DWORD writeError = 0;  // the error of a write to the screen that failed

  void writeFailed();

  void takeKeyboard();
  void takeScreen();
  bool measureWindow();
  bool takesEscapes();
  void writeOut(const std::string& utf8);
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

/// Escape sequences, and a line feed that only moves down, as on a terminal;
/// a console that takes the sequences but not the second mode (older
/// conhost) ends a line with a carriage return too, which the renderer's
/// moves never rely on either way.
constexpr DWORD kVtModes[] = {
    ENABLE_VIRTUAL_TERMINAL_PROCESSING | DISABLE_NEWLINE_AUTO_RETURN,
    ENABLE_VIRTUAL_TERMINAL_PROCESSING,
};

/// The renderer's bytes are UTF-8 (the code page 437 glyphs as Unicode); the
/// console takes them as UTF-16 through WriteConsoleW, which shows them in
/// every console whatever its output code page, so that the page is never
/// changed (and cannot be left changed).
std::wstring wideOf(const std::string& utf8) {
  if (utf8.empty()) return std::wstring();
  const int n =
      MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(std::max(n, 0)), L'\0');
  if (n > 0) {
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  }
  return out;
}

constexpr DWORD kReadRecords = 64;

}  // namespace

void Terminal::Device::takeKeyboard() {
  if (keyboard == INVALID_HANDLE_VALUE) return;
  keyboardTaken = SetConsoleMode(keyboard, (inputMode & ~kInputModeOff) | kInputModeOn) != 0;
}

/// Takes the screen as it is: escape sequences where the console takes
/// them, else its cells, cleared in the window and the cursor hidden.
void Terminal::Device::takeScreen() {
  measureWindow();
  for (const DWORD modes : kVtModes) {
    if (!SetConsoleMode(screen, outputMode | kOutputModeOn | modes)) continue;
    if (takesEscapes()) renderer = std::make_unique<VtRenderer>(TerminalCaps{});
    break;
  }
  screenTaken = true;
  if (renderer) {
    writeOut(renderer->start(window));
    return;
  }
  SetConsoleMode(screen, outputMode | kOutputModeOn);
  clearWindow();
  showCursor(false, cursorFound.dwSize);
}

/// Whether the console acts on the escape sequences that its mode says it
/// takes: wine's console takes the mode but writes the sequences into its
/// cells. Tried with the one that hides the cursor, which the renderer's
/// start sends anyway: acted on, it leaves the cursor where it is; written
/// as cells, it moves the cursor on, and the cells it covered are given back.
bool Terminal::Device::takesEscapes() {
  constexpr wchar_t kProbe[] = L"\033[?25l";
  constexpr DWORD kProbeCells = static_cast<DWORD>(std::size(kProbe) - 1);
  CONSOLE_SCREEN_BUFFER_INFO before{};
  if (!GetConsoleScreenBufferInfo(screen, &before)) return false;
  const COORD at = before.dwCursorPosition;
  wchar_t chars[kProbeCells];
  WORD colours[kProbeCells];
  DWORD got = 0;
  DWORD gotColours = 0;
  ReadConsoleOutputCharacterW(screen, chars, kProbeCells, at, &got);
  ReadConsoleOutputAttribute(screen, colours, kProbeCells, at, &gotColours);
  DWORD written = 0;
  if (!WriteConsoleW(screen, kProbe, kProbeCells, &written, nullptr)) return false;
  CONSOLE_SCREEN_BUFFER_INFO after{};
  if (!GetConsoleScreenBufferInfo(screen, &after)) return false;
  if (after.dwCursorPosition.X == at.X && after.dwCursorPosition.Y == at.Y) return true;
  WriteConsoleOutputCharacterW(screen, chars, got, at, &written);
  WriteConsoleOutputAttribute(screen, colours, gotColours, at, &written);
  SetConsoleCursorPosition(screen, at);
  return false;
}

/// The window's size and place as the console reports them; a console that
/// reports none keeps what it had (80 by 25 at first). True when the size
/// changed.
bool Terminal::Device::measureWindow() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(screen, &info)) return false;
  const SMALL_RECT& w = info.srWindow;
  const WindowSize now{std::max(w.Bottom - w.Top + 1, 1), std::max(w.Right - w.Left + 1, 1)};
  const bool changed = now != window;
  origin = coord(w.Left, w.Top);
  window = now;
  bufferRows = info.dwSize.Y;
  return changed;
}

/// Notes the error of a write to the screen that failed: the console finds
/// it at its next flush, and nothing more is written.
void Terminal::Device::writeFailed() {
  if (writeError == 0) writeError = GetLastError();
  if (writeError == 0) writeError = ERROR_GEN_FAILURE;
}

/// The bytes of one update in one write.
void Terminal::Device::writeOut(const std::string& utf8) {
  if (writeError != 0) return;
  const std::wstring wide = wideOf(utf8);
  const wchar_t* p = wide.data();
  size_t left = wide.size();
  while (left > 0) {
    DWORD written = 0;
    if (!WriteConsoleW(screen, p, static_cast<DWORD>(left), &written, nullptr) || written == 0) {
      writeFailed();
      return;
    }
    p += written;
    left -= written;
  }
}

/// Blanks the cells the window shows, and notes that it shows blanks.
void Terminal::Device::clearWindow() {
  DWORD done = 0;
  for (int r = 0; r < window.rows; ++r) {
    const COORD at = coord(origin.X, origin.Y + r);
    FillConsoleOutputCharacterW(screen, L' ', static_cast<DWORD>(window.cols), at, &done);
    FillConsoleOutputAttribute(screen, attributes, static_cast<DWORD>(window.cols), at, &done);
  }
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
  if (last < 0 || writeError != 0) return;
  if (printed && cursorVisibleShown != 0) showCursor(false, cursorSizeShown);
  std::vector<CHAR_INFO> cells(static_cast<size_t>((last - first + 1) * frame.cols));
  for (size_t i = 0; i < cells.size(); ++i) {
    cells[i].Char.UnicodeChar = static_cast<WCHAR>(frame.chars[first * frame.cols + i]);
    cells[i].Attributes = attributes;
  }
  SMALL_RECT region{origin.X, static_cast<SHORT>(origin.Y + first),
                    static_cast<SHORT>(origin.X + frame.cols - 1),
                    static_cast<SHORT>(origin.Y + last)};
  if (!WriteConsoleOutputW(screen, cells.data(), coord(frame.cols, last - first + 1), coord(0, 0),
                           &region)) {
    writeFailed();
  }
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

// The key table's virtual key codes and control key states, kept as plain
// numbers so that the key events decode without a system header, are the
// system's.
static_assert(kVkCancel == VK_CANCEL && kVkBack == VK_BACK && kVkTab == VK_TAB);
static_assert(kVkClear == VK_CLEAR && kVkReturn == VK_RETURN && kVkShift == VK_SHIFT);
static_assert(kVkControl == VK_CONTROL && kVkMenu == VK_MENU && kVkPause == VK_PAUSE);
static_assert(kVkCapital == VK_CAPITAL && kVkEscape == VK_ESCAPE && kVkPrior == VK_PRIOR);
static_assert(kVkNext == VK_NEXT && kVkEnd == VK_END && kVkHome == VK_HOME);
static_assert(kVkLeft == VK_LEFT && kVkUp == VK_UP && kVkRight == VK_RIGHT && kVkDown == VK_DOWN);
static_assert(kVkInsert == VK_INSERT && kVkDelete == VK_DELETE && kVkLWin == VK_LWIN);
static_assert(kVkRWin == VK_RWIN && kVkApps == VK_APPS && kVkNumpad0 == VK_NUMPAD0);
static_assert(kVkNumpad9 == VK_NUMPAD9 && kVkMultiply == VK_MULTIPLY && kVkAdd == VK_ADD);
static_assert(kVkSubtract == VK_SUBTRACT && kVkDecimal == VK_DECIMAL && kVkDivide == VK_DIVIDE);
static_assert(kVkF1 == VK_F1 && kVkF12 == VK_F12 && kVkF13 == VK_F13 && kVkF24 == VK_F24);
static_assert(kVkNumLock == VK_NUMLOCK && kVkScroll == VK_SCROLL && kVkLShift == VK_LSHIFT);
static_assert(kVkRMenu == VK_RMENU && kVkOem1 == VK_OEM_1 && kVkOem4 == VK_OEM_4);
static_assert(kVkProcessKey == VK_PROCESSKEY && kVkPacket == VK_PACKET);
static_assert(kRightAltPressed == RIGHT_ALT_PRESSED && kLeftAltPressed == LEFT_ALT_PRESSED);
static_assert(kRightCtrlPressed == RIGHT_CTRL_PRESSED && kLeftCtrlPressed == LEFT_CTRL_PRESSED);
static_assert(kShiftPressed == SHIFT_PRESSED && kNumLockOn == NUMLOCK_ON);
static_assert(kScrollLockOn == SCROLLLOCK_ON && kCapsLockOn == CAPSLOCK_ON);
static_assert(kEnhancedKey == ENHANCED_KEY);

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
  // A window resized without a size event (conhost sends none when only the
  // window changes within its buffer) is found here, and drawn afresh.
  if (d.measureWindow() && !d.renderer) {
    d.clearWindow();
    d.cursorVisibleShown = d.cursorSizeShown = -1;
  }
  d.renderedScrolls = model_.scrollCount();
  if (d.renderer) {
    std::string bytes = d.renderer->update(model_, d.window);
    if (pendingBell_) bytes += '\a';
    pendingBell_ = false;
    d.writeOut(bytes);
    return;
  }
  const bool printed = model_.outputCount() != d.renderedOutputs;
  d.renderedOutputs = model_.outputCount();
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

int Terminal::screenError() const { return static_cast<int>(device_->writeError); }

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
  if (!d.screenTaken) {
    d.takeScreen();
  } else if (d.renderer) {
    d.measureWindow();
    d.writeOut(d.renderer->start(d.window));
    d.renderer->invalidate();
  } else {
    d.measureWindow();
    d.clearWindow();
    d.cursorVisibleShown = d.cursorSizeShown = -1;
  }
  render();
}

/// Windows has no stop of a process: this gives the console back and takes
/// it again at once, as a stop and a continue would.
void Terminal::suspend() {
  restore();
  repaint();
}

/// The last screen stays as drawn, with the cursor on the row after it (the
/// renderer's finish, or the last frame's cells); then the output mode, the
/// cursor's size and visibility and the input mode as found. The window and
/// the buffer were never changed.
void Terminal::restore() {
  Device& d = *device_;
  if (d.screenTaken) {
    if (d.renderer) {
      d.measureWindow();
      // No shape was asked for: the console's own (DECSCUSR 0), whose size
      // the cursor's settings below give back.
      d.renderer->setShapeAtStart(-1);
      d.writeOut(d.renderer->finish(model_, d.window));
      d.renderer.reset();
    } else {
      const ConsoleFrame last = finalFrame(model_, d.window);
      d.draw(last, true);
      d.placeCursor(last.cursorRow, last.cursorCol);
    }
    SetConsoleCursorInfo(d.screen, &d.cursorFound);
    SetConsoleMode(d.screen, d.outputMode);
    d.screenTaken = false;
    d.drawnValid = false;
    d.cursorVisibleShown = d.cursorSizeShown = -1;
  }
  if (d.keyboardTaken) {
    SetConsoleMode(d.keyboard, d.inputMode);
    d.keyboardTaken = false;
  }
}
