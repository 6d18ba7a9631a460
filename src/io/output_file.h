#pragma once

#include <string_view>

#include "io/console.h"

/// Opens the output file by name (checked, then found blind to case) for
/// writing: an existing file is kept as it is until the first data reaches
/// the disk, a missing one is created empty at once. Every failure ends the
/// run through reportFatal.
OutputFile& openOutput(Console& c, std::string_view name);

/// Adds text and a carriage return and line feed, through the 512-byte buffer.
void writeLine(Console& c, OutputFile& file, std::string_view text);

/// Writes what the buffer holds, moves to the end and closes the file.
/// Closing a file that is not open does nothing.
void close(Console& c, OutputFile& file);

/// The same for the endings: what fails here is not reported again.
void closeQuietly(OutputFile& file);
