#pragma once

#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "io/endings.h"
#include "io/program_exit.h"

/// Everything the program reaches the outside world through: the command
/// line, standard input and output, the terminal, and the output file. The
/// dialogue sees only the operations declared here, the endings
/// (endings.h, included here) and output_file.h; what the console holds is
/// private to the I/O layer.
struct Console;

/// The console of this process: its command line, its standard input and
/// output (either may be redirected), the signal handlers installed. Made
/// once, first thing; it lives until the process ends.
Console& processConsole(int argc, char** argv);

/// A console on descriptors of the caller's, both taken as redirected, for
/// tests and fuzz targets that run the dialogue in-process. `end` is the
/// last step of every ending in place of ending the process: it must not
/// return (it throws). No signal handlers are installed.
struct ConsoleSetup {
  std::span<const char* const> argv;  ///< the program's name first
  int inFd = -1;
  int outFd = -1;
  void (*end)(const ProgramExit&) = nullptr;
};

struct ConsoleDeleter {
  void operator()(Console* c) const;
};
using ConsoleHandle = std::unique_ptr<Console, ConsoleDeleter>;
ConsoleHandle makeConsole(const ConsoleSetup& setup);

/// The arguments after the program's name.
std::span<const char* const> commandArguments(const Console& c);

/// The command tail, formed afresh from the command line on every call.
std::string commandTail(const Console& c);

/// Takes the terminal for the run (after the usage check).
void openTerminal(Console& c);

/// Blanks the screen; writes nothing to a redirected output.
void clearScreen(Console& c);

/// Writes the parts, one after the other, and ends the line.
void printLine(Console& c, std::initializer_list<std::string_view> parts);

/// Writes the text and ends the line.
inline void printLine(Console& c, std::string_view text) { printLine(c, {text}); }

/// Writes the text and the system's own line end (a line feed on POSIX, CR
/// LF on Windows) to standard output: a line of --help or --version, which
/// is read as any command-line program's output on that system is.
void printSystemLine(Console& c, std::string_view text);

/// Writes the prompt and returns the line the author edits, 0 to 255 bytes,
/// held by the console until the next readLine.
std::string_view readLine(Console& c, std::string_view prompt);
