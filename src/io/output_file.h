#pragma once

#include <initializer_list>
#include <string_view>

#include "io/console.h"

/// The output file: at most one open at a time, held by the console.
struct OutputFile;

/// Where each operation on the output file reports its failure.
inline constexpr Location kAtFileName{0x1000, 0x00E8};
inline constexpr Location kAtOpen{0x1000, 0x0142};
inline constexpr Location kAtLock{0x1000, 0x0164};
inline constexpr Location kAtCut{0x1000, 0x01A6};
inline constexpr Location kAtWrite{0x1000, 0x01F0};
inline constexpr Location kAtClose{0x1000, 0x0230};

/// Judges the name before the run asks anything: a name that the open would
/// refuse for what can be seen without touching a file (a refused name, a
/// drive or a directory that does not exist, an existing file or a directory
/// that cannot be written) ends the run here, through reportFatal, with the
/// report the open would give. Nothing is created, opened or changed. What
/// only the open can find (another process holding the file, a
/// write-protected or full disk) is left to it.
void checkOutputName(Console& c, std::string_view name);

/// Opens the output file by name (checked, then found blind to case) for
/// writing: an existing file is kept as it is until the first data reaches
/// the disk, a missing one is created empty at once. Every failure ends the
/// run through reportFatal.
OutputFile& openOutput(Console& c, std::string_view name);

/// Adds the parts, one after the other, and a carriage return and line feed,
/// through the 512-byte buffer.
void writeLine(Console& c, OutputFile& file, std::initializer_list<std::string_view> parts);

/// Adds text and a carriage return and line feed.
inline void writeLine(Console& c, OutputFile& file, std::string_view text) {
  writeLine(c, file, {text});
}

/// Writes what the buffer holds, moves to the end and closes the file.
/// Closing a file that is not open does nothing.
void closeOutput(Console& c, OutputFile& file);
