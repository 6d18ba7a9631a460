#pragma once

#include "io/console.h"

/// The program: usage, questionnaire, permissions, confirmation, the file.
/// It ends the process itself, with its exit status or by a signal.
[[noreturn]] void runProgram(int argc, char** argv);

/// The run on a console set up by the caller; it ends through the console's
/// endings and never returns.
[[noreturn]] void runDialogue(Console& c);

/// Prints the banner and the usage line and ends.
[[noreturn]] void showUsage(Console& c);

/// What the command line asks for. Only a command line of exactly one
/// argument, --help or --version, asks about the program; every other one,
/// ./--help included, names the file to write.
enum class Request { kRun, kHelp, kVersion };
Request requestOf(int argc, const char* const* argv);
