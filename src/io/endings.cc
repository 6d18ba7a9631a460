// The endings of a run: the normal end, the fatal report, the break, the end
// by signal, the key prompt they share, and the failure of standard output
// that starts a fatal report of its own.

#include "io/endings.h"

#include <cstdio>
#include <cstdlib>
#include <optional>

#include "io/console_output.h"
#include "io/console_state.h"
#include "io/file_buffer.h"
#include "io/key_sources.h"
#include "io/platform.h"
#include "model/texts.h"

namespace {

/// The pause before the key prompt waits, so that a key still held is not taken.
constexpr int kKeyPromptPauseMs = 300;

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
  if (c.route == Route::kBoth && c.terminal->screen().col() != 0) {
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
  if (!c.keyPrompt || c.outFailed) return;
  emit(c, kLineEnd);
  emit(c, kKeyPrompt);
  flushOutput(c);
  sleepMs(kKeyPromptPauseMs);
  c.terminal->discardTypeAhead();
  for (;;) {
    // Only a whole key ends the wait: input that makes no key (a key
    // released, a change of focus, a mouse report, a terminal's answer)
    // goes on waiting, also when it comes in parts; the end of input, or a
    // wait that cannot be made, does not.
    if (c.keys->next()) break;
    const KeySource::Fill fill = c.keys->fill();
    if (fill == KeySource::Fill::kEnd || fill == KeySource::Fill::kFailed) break;
    if (!signalRecorded()) continue;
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

}  // namespace

void flushOutput(Console& c) {
  if (std::optional<int> failed = sendConsole(c); failed && !c.ending) {
    reportFatal(c, *failed, kAtOutput);
  }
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
