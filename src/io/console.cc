#include "io/console.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "io/command_tail.h"
#include "io/line_editor.h"
#include "io/output_file.h"
#include "io/signals.h"
#include "io/write_all.h"
#include "model/texts.h"

namespace {

/// How long the rest of an escape sequence may take to arrive after Esc.
constexpr int kEscapeWaitMs = 40;
/// The pause before the key prompt waits, so that a key still held is not taken.
constexpr int kKeyPromptPauseMs = 300;

constexpr std::string_view kLineEnd = "\r\n";

bool screenShows(const Console& c) { return c.terminal && c.terminal->hasScreen(); }

/// Sends what is waiting for standard output and brings the screen up to date.
/// Standard output that failed, or stalled until a break or an end by signal
/// came, takes nothing more: the run is ending, and must not wait for it.
void flushOutput(Console& c) {
  if (!c.out.empty() && !c.outBroken) {
    WriteResult r = writeAll(c.outFd, c.out);
    c.outBroken = r.written < c.out.size();
  }
  c.out.clear();
  if (screenShows(c)) c.terminal->render();
}

/// Text for standard output: to the screen when standard output is the screen.
void emit(Console& c, std::string_view bytes) {
  if (!c.outRedirected && screenShows(c)) {
    c.terminal->screen().write(bytes);
  } else {
    c.out += bytes;
  }
}

void beep(Console& c) {
  if (!c.outRedirected && screenShows(c)) {
    c.terminal->bell();
  } else {
    c.out += '\a';
  }
}

void sleepMs(int ms) {
  struct timespec t = {ms / 1000, (ms % 1000) * 1000000L};
  while (nanosleep(&t, &t) != 0 && errno == EINTR) {
  }
}

/// Puts the screen's cursor after the text being edited, so that a message
/// that ends the run follows the typed text, and hides it: what comes now is
/// printed, and the key prompt waits with the cursor hidden.
void leaveEdit(Console& c) {
  if (screenShows(c)) {
    if (c.editing) c.terminal->screen().showEdit(*c.editing, c.editing->size());
    c.terminal->screen().setCursorVisible(false);
  }
  c.editing = nullptr;
}

/// Gives everything back and ends the process.
[[noreturn]] void finish(Console& c, int status, int signal) {
  closeQuietly(c.file);
  leaveEdit(c);
  // With standard output redirected the screen shows only the typing: end
  // its row, so that the shell's prompt does not follow the typed text.
  if (c.outRedirected && screenShows(c) && c.terminal->screen().col() != 0) {
    c.terminal->screen().newLine();
  }
  if (c.terminal) c.terminal->screen().setCursorVisible(false);
  flushOutput(c);
  if (c.terminal) c.terminal->restore();
  c.end(ProgramExit{status, signal});
  std::abort();  // an end function that returns is a fault of its caller
}

/// Acts on the signals that leave the run going: a stop gives the terminal
/// back first, a continue or a resize repaints.
void keepTerminal(Console& c, const PendingSignals& s) {
  if (c.terminal) {
    if (s.suspend) c.terminal->suspend();
    if (s.resume || s.resize) c.terminal->repaint();
  } else if (s.suspend) {
    stopProcess();
  }
}

/// "Press any key to return to system", when both sides are the console.
void keyPrompt(Console& c) {
  if (c.inRedirected || c.outRedirected || !c.terminal || !c.terminal->hasKeyboard()) return;
  emit(c, kLineEnd);
  emit(c, kKeyPrompt);
  flushOutput(c);
  sleepMs(kKeyPromptPauseMs);
  c.terminal->discardTypeAhead();
  for (;;) {
    if (waitForInput(c.terminal->keyboardFd(), -1) == Woken::kReady) {
      c.terminal->readKeyboard();
      sleepMs(kEscapeWaitMs);  // the rest of a key's escape sequence
      break;
    }
    // A resize or a stop goes on waiting for the key; an end by signal ends
    // at once, and a further break only ends the wait.
    PendingSignals s = takeSignals();
    if (s.terminate) finish(c, 0, s.terminate);
    if (s.interrupt) break;
    keepTerminal(c, s);
  }
  c.terminal->discardTypeAhead();
  emit(c, kLineEnd);
}

/// The next key of the line being read, from redirected input byte by byte
/// or from the keyboard through the decoder. Checks for signals while it
/// waits; the end of the input ends the run with error 62.
Key nextKey(Console& c) {
  for (;;) {
    if (c.inRedirected) {
      if (c.inPos < c.inLen) return keyForByte(static_cast<uint8_t>(c.in[c.inPos++]));
    } else if (std::optional<Key> key = c.terminal->decoder().next()) {
      return *key;
    }
    // Nothing buffered: this is where the run waits, so check here.
    checkSignals(c);
    flushOutput(c);
    bool pending = !c.inRedirected && c.terminal->decoder().pending();
    int fd = c.inRedirected ? c.inFd : c.terminal->keyboardFd();
    Woken woken = waitForInput(fd, pending ? kEscapeWaitMs : -1);
    if (woken == Woken::kTimeout) {
      c.terminal->decoder().timeout();
      continue;
    }
    checkSignals(c);
    // Read only what is there: a read that would block never keeps the run
    // from its checks.
    if (woken != Woken::kReady) continue;
    if (c.inRedirected) {
      ssize_t n = read(c.inFd, c.in.data(), c.in.size());
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n <= 0) reportFatal(c, kInputPastEnd, kAtReadLine);
      c.inPos = 0;
      c.inLen = static_cast<size_t>(n);
    } else if (!c.terminal->readKeyboard()) {
      reportFatal(c, kInputPastEnd, kAtReadLine);
    }
  }
}

}  // namespace

void openStandardStreams() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    // The lowest free descriptor, which is fd: the ones below it are open.
    int opened = open("/dev/null", O_RDWR);
    if (opened >= 0 && opened != fd) ::close(opened);
  }
}

void openTerminal(Console& c) { c.terminal = Terminal::open(c.inRedirected, c.outRedirected); }

std::string commandTail(const Console& c) { return commandTail(c.argc, c.argv); }

void clearScreen(Console& c) {
  if (screenShows(c)) c.terminal->screen().clear();
}

void printLine(Console& c, std::string_view text) {
  checkSignals(c);
  if (c.outRedirected || !screenShows(c)) {
    c.out += text;
    c.out += kLineEnd;
  } else {
    c.terminal->screen().printLine(text);
    c.terminal->renderIfScrolled();
  }
}

std::string readLine(Console& c, std::string_view prompt) {
  checkSignals(c);
  emit(c, prompt);
  ScreenModel* screen = screenShows(c) ? &c.terminal->screen() : nullptr;
  LineEditor editor;
  c.editing = &editor.text;
  if (screen) {
    screen->beginEdit();
    screen->setCursorVisible(true);
    screen->setInsertShape(false);
  }
  for (;;) {
    if (c.inRedirected && c.inPos < c.inLen) {
      // A run of plain characters read from redirected input: taken whole.
      size_t n = appendStored(editor, std::string_view(c.in.data() + c.inPos, c.inLen - c.inPos));
      if (n > 0) {
        c.inPos += n;
        if (screen) screen->showEdit(editor.text, editor.cursor);
        continue;
      }
    }
    EditOutcome outcome = applyKey(editor, nextKey(c));
    if (outcome == EditOutcome::kDone) break;
    if (outcome == EditOutcome::kBreak) breakProgram(c);
    if (outcome == EditOutcome::kBeep) beep(c);
    if (screen) {
      if (outcome == EditOutcome::kFunctionLine) screen->toggleFunctionLine();
      screen->showEdit(editor.text, editor.cursor);
      screen->setInsertShape(editor.insert);
    }
  }
  c.editing = nullptr;
  if (screen) {
    screen->endEdit(editor.text);
    screen->setCursorVisible(false);
    c.terminal->renderIfScrolled();
  }
  if (c.outRedirected) {
    c.out += editor.text;
    c.out += kLineEnd;
  }
  return editor.text;
}

void checkSignals(Console& c) {
  PendingSignals s = takeSignals();
  if (s.terminate) {
    c.editing = nullptr;
    finish(c, 0, s.terminate);
  }
  if (s.interrupt) breakProgram(c);
  keepTerminal(c, s);
}

void exitProcess(const ProgramExit& exit) {
  if (exit.signal) dieBySignal(exit.signal);
  _exit(exit.status);
}

void endProgram(Console& c) { finish(c, 0, 0); }

std::string fatalReport(int errorNumber, Location where) {
  char location[16];
  std::snprintf(location, sizeof location, "%04X:%04X", where.segment, where.offset);
  std::string report(kLineEnd);
  report += errorMessage(errorNumber);
  report += kReportWhere;
  report += kModuleName;
  report += kReportAt;
  report += location;
  report += kLineEnd;
  return report;
}

void reportFatal(Console& c, int errorNumber, Location where) {
  leaveEdit(c);
  emit(c, fatalReport(errorNumber, where));
  closeQuietly(c.file);
  keyPrompt(c);
  finish(c, 255, 0);
}

void breakProgram(Console& c) {
  if (c.terminal && c.terminal->hasKeyboard()) c.terminal->discardTypeAhead();
  leaveEdit(c);
  emit(c, kBreakMessage);
  closeQuietly(c.file);
  keyPrompt(c);
  finish(c, 0, 0);
}
