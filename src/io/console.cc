// The console's operations: the console made, the terminal taken, the
// screen cleared, a line printed, a line read.

#include "io/console.h"

#include <optional>
#include <string>

#include "io/command_tail.h"
#include "io/console_output.h"
#include "io/console_state.h"
#include "io/endings.h"
#include "io/key_sources.h"
#include "io/line_editor.h"
#include "io/platform.h"
#include "model/texts.h"

namespace {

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
    if (fill == KeySource::Fill::kFailed) reportFatal(c, kTooManyFiles, kAtReadLine);
  }
}

/// The route of the output, from the redirection of standard output and
/// whether a screen is taken.
Route routeFor(bool outRedirected, bool screen) {
  if (outRedirected) return screen ? Route::kBoth : Route::kOutput;
  return screen ? Route::kScreen : Route::kPlain;
}

/// A console on these descriptors, its keys read from inFd as redirected
/// input until the terminal is taken.
Console* newConsole(std::span<const char* const> argv, int inFd, int outFd) {
  auto* c = new Console;
  c->argv.assign(argv.begin(), argv.end());
  c->inFd = inFd;
  c->outFd = outFd;
  c->keys = redirectedKeys(inFd);
  c->line.text.reserve(kMaxLineLength);
  c->fileCalls = &platformFileCalls();
  return c;
}

/// Sets the redirection of the two sides, found once at start, and the
/// route that follows from it until the terminal is taken.
void setRedirection(Console& c, bool inRedirected, bool outRedirected) {
  c.inRedirected = inRedirected;
  c.outRedirected = outRedirected;
  c.route = routeFor(outRedirected, false);
}

}  // namespace

Console& processConsole(int argc, char** argv) {
  const StandardStreams streams = openStandardStreams();
  installSignalHandlers();
  // The arguments serve only to tell --help and --version, which are ASCII;
  // the command tail is formed from the system's own command line where
  // the system keeps one.
  Console* c =
      newConsole(std::span(const_cast<const char* const*>(argv), static_cast<size_t>(argc)),
                 streams.inFd, streams.outFd);
  setRedirection(*c, streams.inRedirected, streams.outRedirected);
  c->end = exitProcess;
  c->systemCommandLine = true;
  return *c;  // lives until the process ends, which unwinds nothing
}

void ConsoleDeleter::operator()(Console* c) const { delete c; }

ConsoleHandle makeConsole(const ConsoleSetup& setup) {
  ConsoleHandle c(newConsole(setup.argv, setup.inFd, setup.outFd));
  setRedirection(*c, true, true);
  c->end = setup.end;
  return c;
}

std::span<const char* const> commandArguments(const Console& c) {
  return std::span(c.argv).subspan(c.argv.empty() ? 0 : 1);
}

std::string commandTail(const Console& c) {
  if (c.systemCommandLine) {
    // The command line as the system keeps it, read afresh each time.
    if (std::optional<std::string> tail = systemCommandTail()) return *tail;
  }
  return commandTail(static_cast<int>(c.argv.size()), c.argv.data());
}

void openTerminal(Console& c) {
  c.terminal = Terminal::open(c.inRedirected, c.outRedirected);
  if (c.terminal && !c.inRedirected) c.keys = keyboardKeys(*c.terminal);
  c.route = routeFor(c.outRedirected, c.terminal && c.terminal->hasScreen());
  c.keyPrompt = !c.inRedirected && !c.outRedirected && c.terminal && c.terminal->hasKeyboard();
}

void clearScreen(Console& c) {
  if (screenShows(c)) c.terminal->screen().clear();
}

void printLine(Console& c, std::initializer_list<std::string_view> parts) {
  checkSignals(c);
  if (!textOnScreen(c)) {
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

void printSystemLine(Console& c, std::string_view text) {
  checkSignals(c);
  c.out += text;
  c.out += systemLineEnd();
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
  if (lineToOutput(c)) {
    c.out += editor.text;
    c.out += kLineEnd;
  }
  return editor.text;
}
