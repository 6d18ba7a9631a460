#pragma once

#include <span>

#include "io/console.h"

/// The program: usage, questionnaire, permissions, confirmation, the file.
/// It ends the process itself, with its exit status or by a signal.
[[noreturn]] void runProgram(int argc, char** argv);

/// The run on a console set up by the caller; it ends through the console's
/// endings and never returns.
[[noreturn]] void runDialogue(Console& c);

/// Prints the banner and the usage line and ends.
[[noreturn]] void showUsage(Console& c);

/// What the arguments after the program's name ask for. Only a single
/// argument that is exactly --help or --version asks about the program;
/// every other command line, ./--help included, names the file to write.
enum class Request { kRun, kHelp, kVersion };
Request requestOf(std::span<const char* const> arguments);
