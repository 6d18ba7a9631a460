#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>

#include "io/keys/console_keys.h"
#include "io/keys/key_queue.h"
#include "io/platform.h"
#include "io/win/console_screen.h"
#include "io/win/waits.h"

/// The Windows console: its screen and its input. The screen is drawn in
/// one of two ways, chosen once when the screen is first taken, by a probe
/// of what the console does with an escape sequence: through escape
/// sequences by the renderer of the terminals where the console acts on
/// them (conhost and Windows Terminal on Windows 10 and later; vt_screen.cc),
/// else by writing its cells in place (cell_screen.cc). Wine's console takes
/// the mode for escape sequences but stores them as text in its cells, so
/// under wine the cells are written. Either way the console's window and
/// buffer keep the size they have: the 80 by 25 screen goes at the window's
/// top left. Keys are read as the console's input records. What the console
/// had when the run began (its modes, the cursor's size and visibility) is
/// kept here and given back.
namespace {

class ConsoleTerminal final : public TerminalDevice {
 public:
  ~ConsoleTerminal() override;

  bool hasScreen() const override { return out.handle != INVALID_HANDLE_VALUE; }
  bool hasKeyboard() const override { return keyboard != INVALID_HANDLE_VALUE; }
  void draw(const ScreenModel& model, bool bell) override { drawing->render(model, bell); }
  int screenError() const override { return static_cast<int>(out.writeError); }
  Woken waitForKeys(int timeoutMs) override;
  bool readKeys(KeyInput& input, bool* resized) override;
  void discardKeys() override;
  void takeAgain() override;
  void giveBack(const ScreenModel& model, KeyInput& input) override;
  /// Windows has no stop of a process: the console is given back and taken
  /// again at once, as a stop and a continue would.
  void stop() override {}

  ConsoleOutput out;                       // the screen: CONOUT$
  HANDLE keyboard = INVALID_HANDLE_VALUE;  // CONIN$
  DWORD inputMode = 0;                     // as found

  bool keyboardTaken = false;  // the input mode changed for the run
  bool screenTaken = false;    // the screen set up for the run

  // The drawing chosen when the screen was first taken, and the output mode
  // it runs with.
  std::unique_ptr<ConsoleScreen> drawing;
  DWORD drawingMode = 0;

  bool windowSeenChanged = false;  // in the wait for keys: the next read repaints

  void takeKeyboard();
  void takeScreen();
  bool takesEscapes();
};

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

constexpr DWORD kReadRecords = 64;

/// How often the window is looked at while a key is awaited. conhost sends
/// a size event for a change of the buffer, but none for a change of the
/// window alone (with virtual-terminal input off, as here): a window made
/// taller or shorter within its tall buffer, or scrolled through it, is
/// found only by looking.
constexpr int kWindowLookMs = 250;

#ifdef VIVIVED_VT_RECORD
// The recording build, for tests, draws through escape sequences whatever
// the probe finds (its writes are recorded in console_output.cc).
constexpr bool kAlwaysEscapes = true;
#else
constexpr bool kAlwaysEscapes = false;
#endif

}  // namespace

void ConsoleTerminal::takeKeyboard() {
  if (keyboard == INVALID_HANDLE_VALUE) return;
  keyboardTaken = SetConsoleMode(keyboard, (inputMode & ~kInputModeOff) | kInputModeOn) != 0;
}

/// Takes the screen as it is. The first time, the drawing is chosen:
/// escape sequences where the console acts on them, else its cells; taken
/// again, the screen keeps that drawing and its output mode.
void ConsoleTerminal::takeScreen() {
  out.measureWindow();
  if (!drawing) {
    drawingMode = out.modeFound | kOutputModeOn;
    for (const DWORD modes : kVtModes) {
      if (!SetConsoleMode(out.handle, out.modeFound | kOutputModeOn | modes)) continue;
      if (takesEscapes() || kAlwaysEscapes) {
        drawing = makeVtScreen(&out);
        drawingMode = out.modeFound | kOutputModeOn | modes;
      }
      break;
    }
    if (!drawing) drawing = makeCellScreen(&out);
  }
  SetConsoleMode(out.handle, drawingMode);
  screenTaken = true;
  drawing->start();
}

/// Whether the console acts on the escape sequences that its mode says it
/// takes: wine's console takes the mode but stores the sequences as text in
/// its cells. Tried with the one that hides the cursor, which the renderer's
/// start sends anyway: acted on, it leaves the cursor where it was and the
/// cells as they were; stored as text, it moves the cursor on and its
/// characters stand in the cells. It is written where its six characters
/// and the cursor after them fit on the cursor's row, so that they never
/// wrap or scroll the buffer: at the cursor, or else at the row's start.
/// The cells it covered, their colours and the cursor are put back.
bool ConsoleTerminal::takesEscapes() {
  constexpr wchar_t kProbe[] = L"\033[?25l";
  constexpr int kProbeCells = static_cast<int>(std::size(kProbe) - 1);
  const HANDLE screen = out.handle;
  CONSOLE_SCREEN_BUFFER_INFO before{};
  if (!GetConsoleScreenBufferInfo(screen, &before)) return false;
  const COORD cursor = before.dwCursorPosition;
  if (before.dwSize.X <= kProbeCells) return false;
  const COORD at = coord(cursor.X + kProbeCells < before.dwSize.X ? cursor.X : 0, cursor.Y);
  wchar_t found[kProbeCells];
  WORD colours[kProbeCells];
  DWORD got = 0;
  DWORD gotColours = 0;
  if (!ReadConsoleOutputCharacterW(screen, found, kProbeCells, at, &got) ||
      !ReadConsoleOutputAttribute(screen, colours, kProbeCells, at, &gotColours)) {
    return false;
  }
  if (at.X != cursor.X && !SetConsoleCursorPosition(screen, at)) return false;
  DWORD written = 0;
  const bool wrote = out.writeOnce(kProbe, kProbeCells, &written);
  CONSOLE_SCREEN_BUFFER_INFO after{};
  wchar_t now[kProbeCells];
  DWORD gotNow = 0;
  const bool looked = GetConsoleScreenBufferInfo(screen, &after) &&
                      ReadConsoleOutputCharacterW(screen, now, kProbeCells, at, &gotNow);
  const bool stayed =
      looked && after.dwCursorPosition.X == at.X && after.dwCursorPosition.Y == at.Y;
  const bool cellsKept = looked && gotNow == got && std::equal(found, found + got, now);
  WriteConsoleOutputCharacterW(screen, found, got, at, &written);
  WriteConsoleOutputAttribute(screen, colours, gotColours, at, &written);
  SetConsoleCursorPosition(screen, cursor);
  return wrote && stayed && cellsKept;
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
/// repaints, and so does a change of the window found in the wait. After a
/// wait ended by that there may be no record, and then nothing is read (a
/// read would wait for one).
bool ConsoleTerminal::readKeys(KeyInput& input, bool* resized) {
  if (!hasKeyboard()) return false;
  if (windowSeenChanged) {
    windowSeenChanged = false;
    *resized = true;
    if (WaitForSingleObject(keyboard, 0) != WAIT_OBJECT_0) return true;
  }
  INPUT_RECORD records[kReadRecords];
  DWORD n = 0;
  if (!ReadConsoleInputW(keyboard, records, kReadRecords, &n)) return false;
  for (DWORD i = 0; i < n; ++i) {
    if (records[i].EventType == WINDOW_BUFFER_SIZE_EVENT) *resized = true;
    if (records[i].EventType != KEY_EVENT) continue;
    const KEY_EVENT_RECORD& k = records[i].Event.KeyEvent;
    const ConsoleKeyEvent event{k.bKeyDown != 0, k.wVirtualKeyCode, k.dwControlKeyState,
                                static_cast<char16_t>(k.uChar.UnicodeChar)};
    input.queue.add(event, k.wRepeatCount);
  }
  return true;
}

ConsoleTerminal::~ConsoleTerminal() {
  closeConsole(&keyboard);
  closeConsole(&out.handle);
}

/// Waits for the console's input, looking at the window between slices of
/// the wait: a change that the drawing repaints for ends the wait as if
/// input had come, and the read after it repaints.
Woken ConsoleTerminal::waitForKeys(int timeoutMs) {
  // Without a keyboard the next read tells that there is no input.
  if (!hasKeyboard()) return Woken::kReady;
  if (!screenTaken) return waitForHandle(keyboard, timeoutMs);
  const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(std::max(timeoutMs, 0));
  for (;;) {
    int slice = kWindowLookMs;
    if (timeoutMs >= 0) {
      const ULONGLONG now = GetTickCount64();
      slice = static_cast<int>(std::min<ULONGLONG>(now < end ? end - now : 0, kWindowLookMs));
    }
    const Woken woken = waitForHandle(keyboard, slice);
    if (woken != Woken::kTimeout) return woken;
    if (drawing->windowChanged()) {
      windowSeenChanged = true;
      return Woken::kReady;
    }
    if (timeoutMs >= 0 && GetTickCount64() >= end) return Woken::kTimeout;
  }
}

void ConsoleTerminal::discardKeys() {
  if (hasKeyboard()) FlushConsoleInputBuffer(keyboard);
}

void ConsoleTerminal::takeAgain() {
  takeKeyboard();
  if (!hasScreen()) return;
  if (!screenTaken) {
    takeScreen();
  } else {
    drawing->repaint();
  }
}

/// The last screen stays as drawn, with the cursor on the row after it;
/// then the output mode, the cursor's size and visibility and the input mode
/// as found. The window and the buffer were never changed.
void ConsoleTerminal::giveBack(const ScreenModel& model, KeyInput&) {
  if (screenTaken) {
    drawing->finish(model);
    SetConsoleCursorInfo(out.handle, &out.cursorFound);
    SetConsoleMode(out.handle, out.modeFound);
    screenTaken = false;
  }
  if (keyboardTaken) {
    SetConsoleMode(keyboard, inputMode);
    keyboardTaken = false;
  }
}

std::unique_ptr<TerminalDevice> openTerminalDevice(bool inRedirected, bool outRedirected,
                                                   KeyInput&) {
  auto d = std::make_unique<ConsoleTerminal>();
  if (!inRedirected) {
    d->keyboard = openConsole(L"CONIN$");
    if (d->keyboard != INVALID_HANDLE_VALUE && !GetConsoleMode(d->keyboard, &d->inputMode)) {
      closeConsole(&d->keyboard);
    }
  }
  // The screen is the console when standard output is, and also when only
  // standard input is: the typing is shown there.
  if (!outRedirected || !inRedirected) {
    ConsoleOutput& out = d->out;
    out.handle = openConsole(L"CONOUT$");
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (out.handle != INVALID_HANDLE_VALUE &&
        (!GetConsoleScreenBufferInfo(out.handle, &info) ||
         !GetConsoleMode(out.handle, &out.modeFound) ||
         !GetConsoleCursorInfo(out.handle, &out.cursorFound))) {
      closeConsole(&out.handle);
    }
    out.attributes = info.wAttributes;
  }
  if (d->out.handle == INVALID_HANDLE_VALUE && d->keyboard == INVALID_HANDLE_VALUE) return nullptr;
  d->takeKeyboard();
  if (d->hasScreen()) d->takeScreen();
  return d;
}
