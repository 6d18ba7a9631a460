#pragma once

// What a console holds: private to the I/O layer. The dialogue and the
// writer see only console.h and output_file.h. It includes only what a
// console is made of, so that every operation on a console stands above it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "io/key_sources.h"
#include "io/line_editor.h"
#include "io/platform.h"
#include "io/program_exit.h"
#include "io/terminal.h"

struct Console;

/// The output file: at most one open at a time, held by the console.
struct OutputFile {
  const FileCalls* calls = nullptr;
  /// The console it belongs to, whose output goes before each of its writes.
  Console* console = nullptr;
  int fd = -1;
  bool regular = false;        ///< a regular file, which can be cut to length zero
  bool notYetWritten = false;  ///< cut to length zero before the first data reaches the disk
  size_t fill = 0;
  std::array<char, 512> buffer;  ///< its first `fill` bytes are the data not yet written
};

/// Where the run's output goes: worked out once from the redirection of the
/// two sides and from what the terminal has, when the terminal is taken
/// (before that, from the redirection alone). Every writer asks it.
enum class Route : uint8_t {
  /// Standard output is the screen: the text, the typing and the beeps are
  /// shown there.
  kScreen,
  /// Standard output is redirected and a screen stands beside it: the text
  /// and the beeps go to the output, the typing is shown on the screen, and
  /// the finished line goes to both.
  kBoth,
  /// Standard output is redirected and no screen is taken: the text, the
  /// beeps and the finished line go to the output; the typing shows nowhere.
  kOutput,
  /// Standard output is not redirected but no screen is drawn on it (the
  /// usage banner, before the terminal is taken): the text goes to it as
  /// plain bytes, and a typed line is written nowhere.
  kPlain,
};

struct Console {
  std::vector<const char*> argv;  ///< the command line as given, the program's name first
  int inFd = 0;
  int outFd = 1;
  bool inRedirected = false;    ///< standard input is not the keyboard
  bool outRedirected = false;   ///< standard output is not the screen
  Route route = Route::kPlain;  ///< where the output goes
  /// The key prompt of an ending is shown: both sides are the console, and
  /// the terminal has its keyboard.
  bool keyPrompt = false;
  /// Standard output stalled until a break or an end by signal came: it
  /// takes nothing more, so that the ending does not wait for it again.
  bool outStalled = false;
  /// A write to standard output failed: the run ends through the fatal
  /// report, and what the ending writes goes to standard error instead.
  bool outFailed = false;
  /// A break, an end by signal or a fatal report is under way: a failure of
  /// standard output then starts no report of its own.
  bool ending = false;
  std::string out;  ///< bytes for standard output not yet written
  /// The line being read, and readLine's result until the next: its room
  /// reserved once.
  LineEditor line;
  std::unique_ptr<Terminal> terminal;
  std::unique_ptr<KeySource> keys;
  OutputFile file;
  /// What the output file is written through.
  const FileCalls* fileCalls = nullptr;
  /// The text of the line being edited, while readLine waits, so that an
  /// ending can put the cursor after it.
  const std::string* editing = nullptr;
  /// The last step of every ending.
  void (*end)(const ProgramExit&) = nullptr;
  /// The console of the process: its command tail comes from the command
  /// line as the system keeps it, where the system keeps one.
  bool systemCommandLine = false;
};

// Where the output goes, asked by every writer.

/// Whether the run shows a screen (the typing at least).
inline bool screenShows(const Console& c) {
  return c.route == Route::kScreen || c.route == Route::kBoth;
}

/// Whether printed text, prompts and beeps are shown on the screen, rather
/// than written to standard output.
inline bool textOnScreen(const Console& c) { return c.route == Route::kScreen; }

/// Whether a finished line goes to standard output after the prompt.
inline bool lineToOutput(const Console& c) {
  return c.route == Route::kBoth || c.route == Route::kOutput;
}
