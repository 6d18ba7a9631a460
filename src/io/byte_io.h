#pragma once

#include <cstddef>
#include <string_view>

/// How a write of a whole buffer ended.
struct WriteResult {
  size_t written = 0;    ///< bytes that reached the descriptor
  int error = 0;         ///< the system's error code of a failed write; 0 when none failed
  bool stopped = false;  ///< a break or an end by signal came while it waited
};

/// The one write loop of the program: standard output, the terminal and the
/// output file all go through it. Writes the bytes in as few calls as the
/// descriptor takes; where it cannot go on (a full pipe, a stopped terminal,
/// a descriptor left non-blocking) it waits for room in a wait that also
/// watches the signals, and stops, without the rest, once a break or an end
/// by signal is recorded, so that the run can act on it; while one is
/// recorded, or its ending is under way, it waits for room only briefly.
/// With `once` the first write that takes anything is final: a regular file
/// that takes only part of the bytes is full.
WriteResult writeAll(int fd, std::string_view bytes, bool once = false);

/// How a read ended.
struct ReadResult {
  size_t count = 0;    ///< bytes read; 0 with `retry` false: the end of input or an error
  bool retry = false;  ///< nothing there after all (a signal, a descriptor left non-blocking)
};

/// One read of what fd has, at most `size` bytes.
ReadResult readSome(int fd, char* bytes, size_t size);
