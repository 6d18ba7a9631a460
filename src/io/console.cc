#include "io/console.h"

#include <cstdio>
#include <cstdlib>
#include <optional>

#include "io/byte_io.h"
#include "io/console_state.h"
#include "io/line_editor.h"
#include "io/signals.h"
#include "model/texts.h"

namespace {

/// How long the rest of an escape sequence may take to arrive after Esc.
constexpr int kEscapeWaitMs = 40;
/// The pause before the key prompt waits, so that a key still held is not taken.
constexpr int kKeyPromptPauseMs = 300;

constexpr std::string_view kLineEnd = "\r\n";

/// Where the report goes when standard output itself failed.
constexpr int kStandardError = 2;

/// What standard output's bytes are gathered in from the start.
constexpr size_t kOutReserve = 8192;

bool screenShows(const Console& c) { return c.terminal && c.terminal->hasScreen(); }

/// The error number of a failed write to standard output, as for the
/// output file: a write that took nothing without an error is a full disk.
int outputErrorNumber(const Console& c, int err) {
  return err == 0 ? kDiskFull : c.fileCalls->errorNumber(err);
}

/// Sends what is waiting for standard output. Once standard output has
/// failed, what the ending writes goes to standard error, whose own failure
/// has nowhere to be told; once it stalled until a break or an end by
/// signal came, it takes nothing more, so that the ending does not wait for
/// it again. Returns the error number of a write that failed just now.
std::optional<int> sendOutput(Console& c) {
  std::optional<int> failed;
  if (c.out.empty()) return failed;
  if (c.outFailed) {
    writeAll(kStandardError, c.out);
  } else if (!c.outStalled) {
    const WriteResult r = writeAll(c.outFd, c.out);
    if (r.stopped) {
      c.outStalled = true;
    } else if (r.written < c.out.size()) {
      c.outFailed = true;
      failed = outputErrorNumber(c, r.error);
      // An ending already under way tells what it was writing there.
      if (c.ending) writeAll(kStandardError, c.out);
    }
  }
  c.out.clear();
  return failed;
}

/// Sends what is waiting for standard output and brings the screen up to
/// date. A failed write ends the run through the fatal report, unless an
/// ending is already under way.
void flushOutput(Console& c) {
  if (std::optional<int> failed = sendOutput(c); failed && !c.ending) {
    reportFatal(c, *failed, kAtOutput);
  }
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
  // An end by signal that came while the ending wrote ends the process by
  // that signal, so that the caller sees it.
  if (signal == 0) signal = takeSignals().terminate;
  c.end(ProgramExit{status, signal});
  std::abort();  // an end function that returns is a fault of its caller
}

/// Ends the run by a signal that ends the process: everything given back,
/// then the process ended by that signal.
[[noreturn]] void endBySignal(Console& c, int signal) {
  beginSignalEnding();
  c.ending = true;
  finish(c, 0, signal);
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
  if (c.inRedirected || c.outRedirected || c.outFailed || !c.terminal ||
      !c.terminal->hasKeyboard()) {
    return;
  }
  emit(c, kLineEnd);
  emit(c, kKeyPrompt);
  flushOutput(c);
  sleepMs(kKeyPromptPauseMs);
  c.terminal->discardTypeAhead();
  for (;;) {
    if (c.terminal->waitForKeys(-1) == Woken::kReady) {
      // Input that makes no key (a key released, a change of focus, a
      // terminal's answer) goes on waiting; the end of input does not.
      if (c.terminal->readKeyboard() && !c.terminal->nextKey() && !c.terminal->keyPending()) {
        continue;
      }
      sleepMs(kEscapeWaitMs);  // the rest of a key's escape sequence
      break;
    }
    // A resize or a stop goes on waiting for the key; an end by signal ends
    // at once, and a further break only ends the wait.
    PendingSignals s = takeSignals();
    if (s.terminate) endBySignal(c, s.terminate);
    if (s.interrupt) break;
    keepTerminal(c, s);
  }
  c.terminal->discardTypeAhead();
  emit(c, kLineEnd);
}

/// The next key of the line being read. Checks for signals while it waits;
/// the end of the input ends the run with kInputPastEnd.
Key nextKey(Console& c) {
  for (;;) {
    if (std::optional<Key> key = c.keys->next()) return *key;
    // Nothing read yet: this is where the run waits, so check here.
    checkSignals(c);
    flushOutput(c);
    const KeySource::Fill fill = c.keys->fill();
    checkSignals(c);
    if (fill == KeySource::Fill::kEnd) reportFatal(c, kInputPastEnd, kAtReadLine);
  }
}

/// Redirected input, read a buffer at a time.
class RedirectedKeys final : public KeySource {
 public:
  explicit RedirectedKeys(int fd) : fd_(fd) {}

  std::optional<Key> next() override {
    if (pos_ == len_) return std::nullopt;
    return keyForByte(static_cast<uint8_t>(in_[pos_++]));
  }

  std::string_view stored() const override {
    return std::string_view(in_.data() + pos_, len_ - pos_);
  }

  void take(size_t n) override { pos_ += n; }

  Fill fill() override {
    // Read only what is there: a read that would block never keeps the
    // run from its checks.
    if (waitForInput(fd_, -1) != Woken::kReady) return Fill::kNothing;
    ReadResult r = readSome(fd_, in_.data(), in_.size());
    if (r.retry) return Fill::kNothing;
    if (r.count == 0) return Fill::kEnd;
    pos_ = 0;
    len_ = r.count;
    return Fill::kRead;
  }

 private:
  int fd_;
  std::array<char, 4096> in_;  // only the bytes read are ever looked at
  size_t pos_ = 0;
  size_t len_ = 0;
};

/// The keyboard: bytes as the terminal sends them, through its decoder; a
/// lone Esc is a key once the rest of a sequence has not come in time.
class KeyboardKeys final : public KeySource {
 public:
  explicit KeyboardKeys(Terminal& terminal) : terminal_(terminal) {}

  std::optional<Key> next() override { return terminal_.nextKey(); }

  Fill fill() override {
    const bool pending = terminal_.keyPending();
    const Woken woken = terminal_.waitForKeys(pending ? kEscapeWaitMs : -1);
    if (woken == Woken::kTimeout) terminal_.keyTimeout();
    if (woken != Woken::kReady) return Fill::kNothing;
    return terminal_.readKeyboard() ? Fill::kRead : Fill::kEnd;
  }

 private:
  Terminal& terminal_;
};

}  // namespace

std::unique_ptr<KeySource> redirectedKeys(int fd) { return std::make_unique<RedirectedKeys>(fd); }

std::unique_ptr<KeySource> keyboardKeys(Terminal& terminal) {
  return std::make_unique<KeyboardKeys>(terminal);
}

void ConsoleDeleter::operator()(Console* c) const { delete c; }

Console* newConsole(std::span<const char* const> argv, int inFd, int outFd) {
  auto* c = new Console;
  c->argv.assign(argv.begin(), argv.end());
  c->inFd = inFd;
  c->outFd = outFd;
  c->keys = redirectedKeys(inFd);
  // Room for the whole transcript of a scripted run, so that it is not
  // copied as it grows.
  c->out.reserve(kOutReserve);
  c->line.text.reserve(kMaxLineLength);
  c->fileCalls = &platformFileCalls();
  return c;
}

ConsoleHandle makeConsole(const ConsoleSetup& setup) {
  ConsoleHandle c(newConsole(setup.argv, setup.inFd, setup.outFd));
  c->inRedirected = true;
  c->outRedirected = true;
  c->end = setup.end;
  return c;
}

std::span<const char* const> commandArguments(const Console& c) {
  return std::span(c.argv).subspan(c.argv.empty() ? 0 : 1);
}

void openTerminal(Console& c) {
  c.terminal = Terminal::open(c.inRedirected, c.outRedirected);
  if (c.terminal && !c.inRedirected) c.keys = keyboardKeys(*c.terminal);
}

void clearScreen(Console& c) {
  if (screenShows(c)) c.terminal->screen().clear();
}

void printLine(Console& c, std::initializer_list<std::string_view> parts) {
  checkSignals(c);
  if (c.outRedirected || !screenShows(c)) {
    for (std::string_view part : parts) c.out += part;
    c.out += kLineEnd;
  } else {
    // The screen wraps the line as a whole.
    std::string text;
    for (std::string_view part : parts) text += part;
    c.terminal->screen().printLine(text);
    c.terminal->renderIfScrolled();
  }
}

std::string_view readLine(Console& c, std::string_view prompt) {
  checkSignals(c);
  emit(c, prompt);
  ScreenModel* screen = screenShows(c) ? &c.terminal->screen() : nullptr;
  // Each line starts empty in overwrite mode, in the room of the last one.
  LineEditor& editor = c.line;
  editor.text.clear();
  editor.cursor = 0;
  editor.insert = false;
  c.editing = &editor.text;
  if (screen) {
    screen->beginEdit();
    screen->setCursorVisible(true);
    screen->setInsertShape(false);
  }
  for (;;) {
    if (std::string_view stored = c.keys->stored(); !stored.empty()) {
      // A run of plain characters read from redirected input, up to and
      // with its line end: taken whole.
      const StoredRun run = takeStored(editor, stored);
      if (run.taken > 0) {
        c.keys->take(run.taken);
        if (screen) screen->showEdit(editor.text, editor.cursor);
        if (run.done) break;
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
  if (!signalRecorded()) return;
  PendingSignals s = takeSignals();
  if (s.terminate) {
    c.editing = nullptr;
    endBySignal(c, s.terminate);
  }
  if (s.interrupt) breakProgram(c);
  keepTerminal(c, s);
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
  // What was printed before goes first and alone: if standard output fails
  // on it, the report follows on standard error.
  if (!c.ending) sendOutput(c);
  c.ending = true;
  emit(c, fatalReport(errorNumber, where));
  closeQuietly(c.file);
  keyPrompt(c);
  finish(c, 255, 0);
}

void breakProgram(Console& c) {
  beginSignalEnding();
  c.ending = true;
  if (c.terminal && c.terminal->hasKeyboard()) c.terminal->discardTypeAhead();
  leaveEdit(c);
  emit(c, kBreakMessage);
  closeQuietly(c.file);
  keyPrompt(c);
  finish(c, 0, 0);
}
