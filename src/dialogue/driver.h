#pragma once

#include "io/console.h"

/// The program: usage, questionnaire, permissions, confirmation, the file.
/// Returns the exit status; an ending by signal does not return.
int runProgram(int argc, char** argv);

/// The run on a console set up by the caller; ends by throwing ProgramExit.
[[noreturn]] void runDialogue(Console& c);

/// Prints the banner and the usage line and ends.
[[noreturn]] void showUsage(Console& c);
