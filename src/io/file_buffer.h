#pragma once

// The output file's 512-byte buffer and its writes to the disk: the cut
// before the first write, the flush, the move to the end and the close.
// Each gives back what failed and where; the reports are output_file.cc's.

#include <string_view>

#include "io/location.h"

struct Console;
struct OutputFile;

/// A failure: the error code of the call that failed and where it was.
struct FileFailure {
  int err = 0;
  Location where{};
  bool diskFull = false;  ///< fewer bytes written than asked
  bool stopped = false;   ///< a break or an end by signal came while the write waited
  /// The error number of a write to standard output or to the screen that
  /// failed before the file's bytes went; 0 when none did.
  int consoleError = 0;
};

/// Makes the opened descriptor the console's output file, not yet written,
/// reached through the console's file calls.
OutputFile& takeOutputFile(Console& c, int fd, bool regular);

/// Adds the bytes to the buffer, which is written to the disk whenever it
/// is full and a further byte must be stored; false when that write failed.
bool addToBuffer(OutputFile& f, std::string_view bytes, FileFailure* failure);

/// Writes the buffer to the disk, cutting the file to length zero first
/// the first time. The buffer is emptied before the cut and the write, so
/// the bytes of a failed one are lost and the closing never writes them
/// over an old file that could not be cut.
bool flushBuffer(OutputFile& f, FileFailure* failure);

/// Flushes, moves to the end and closes; the file is closed whatever fails.
/// Closing a file that is not open does nothing.
bool closeFile(OutputFile& f, FileFailure* failure);

/// Closes the output file for an ending: what fails here is not reported
/// again.
void closeQuietly(OutputFile& f);
