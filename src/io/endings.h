#pragma once

// The endings of a run, each reached from one place: the normal end, the
// fatal report, the break, the end by signal, and a failed standard output
// or screen, which starts a fatal report of its own.

#include <string>

#include "io/location.h"

struct Console;

/// Acts on recorded signals: break, end by signal, suspend, resize.
void checkSignals(Console& c);

/// Closes the file and ends the process with status 0.
[[noreturn]] void endProgram(Console& c);

/// Writes the fatal error report, closes the file, ends with status 255.
[[noreturn]] void reportFatal(Console& c, int errorNumber, Location where);

/// The break: "*Break*", the file closed with what it holds, status 0.
[[noreturn]] void breakProgram(Console& c);

/// The report line for an error: "\r\n" + message + ... + location + "\r\n".
std::string fatalReport(int errorNumber, Location where);

/// Sends what is waiting for standard output and brings the screen up to
/// date. A failed write ends the run through the fatal report, unless an
/// ending is already under way.
void flushOutput(Console& c);
