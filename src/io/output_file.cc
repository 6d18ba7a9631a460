#include "io/output_file.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "io/console_state.h"
#include "io/platform.h"
#include "model/texts.h"

namespace {

/// A failure: the error code of the call that failed and where it was.
struct Failure {
  int err = 0;
  Location where{};
  bool diskFull = false;  ///< fewer bytes written than asked
  bool stopped = false;   ///< a break or an end by signal came while the write waited
  /// The error number of a write to standard output or to the screen that
  /// failed before the file's bytes went; 0 when none did.
  int consoleError = 0;
};

/// Writes the buffer to the disk, cutting the file to length zero first
/// the first time. The buffer is emptied before the cut and the write, so
/// the bytes of a failed one are lost and the closing never writes them
/// over an old file that could not be cut.
bool flushBuffer(OutputFile& f, Failure* failure) {
  // What was printed reaches standard output and the screen before the
  // file's bytes do; a failure there leaves the file as it stands.
  if (std::optional<int> failed = sendConsole(*f.console); failed && !f.console->ending) {
    *failure = {0, kAtOutput, false, false, *failed};
    return false;
  }
  size_t count = f.fill;
  f.fill = 0;
  if (f.notYetWritten) {
    f.notYetWritten = false;
    int err = 0;
    if (f.regular && !f.calls->cutToZero(f.fd, &err)) {
      *failure = {err, kAtCut};
      return false;
    }
  }
  if (count == 0) return true;
  // A regular file takes its bytes in one write; a pipe or a device may take
  // them in parts.
  WriteResult r = f.calls->write(f.fd, std::string_view(f.buffer.data(), count), f.regular);
  if (r.stopped) {
    *failure = {0, kAtWrite, false, true};
    return false;
  }
  if (r.error != 0) {
    *failure = {r.error, kAtWrite};
    return false;
  }
  if (r.written < count) {
    *failure = {0, kAtWrite, true};
    return false;
  }
  return true;
}

/// Flushes, moves to the end and closes; the file is closed whatever fails.
bool closeFile(OutputFile& f, Failure* failure) {
  if (f.fd < 0) return true;
  bool ok = flushBuffer(f, failure);
  int err = 0;
  if (ok && f.regular && !f.calls->moveToEnd(f.fd, &err)) {
    *failure = {err, kAtClose};
    ok = false;
  }
  if (!f.calls->closeDescriptor(f.fd, &err) && ok) {
    *failure = {err, kAtClose};
    ok = false;
  }
  f.fd = -1;
  f.fill = 0;
  return ok;
}

[[noreturn]] void fail(Console& c, OutputFile& f, const Failure& failure) {
  if (failure.stopped) {
    // Not a failure of the file: act on the signal, whose ending closes it.
    checkSignals(c);
    std::abort();  // not reached: a break or an end by signal is recorded
  }
  if (failure.diskFull || failure.consoleError != 0) {
    // The disk took only part, or the console failed before the bytes went:
    // close at once, keeping what the disk has (an old file not yet written
    // is not cut). Already reported: a failing close adds nothing.
    int ignored = 0;
    if (f.fd >= 0) f.calls->closeDescriptor(f.fd, &ignored);
    f.fd = -1;
    reportFatal(c, failure.diskFull ? kDiskFull : failure.consoleError, failure.where);
  }
  reportFatal(c, f.calls->errorNumber(failure.err), failure.where);
}

}  // namespace

namespace {

/// The path the file system is handed for the name; a refused name ends the
/// run at the name.
std::string pathFor(Console& c, std::string_view name) {
  std::string path;
  if (int number = c.fileCalls->pathFor(name, &path)) reportFatal(c, number, kAtFileName);
  return path;
}

/// Whether a failure of the open with this message can be known before the
/// open: the name, the path and the access. A file held by another process,
/// a write-protected disk, no handle free and the faults of the disk are
/// found by the open alone.
bool knownBeforeOpen(int number) {
  return number == kBadFileName || number == kDeviceUnavailable || number == kPathNotFound ||
         number == kPathFileAccessError;
}

}  // namespace

void checkOutputName(Console& c, std::string_view name) {
  const std::string path = pathFor(c, name);
  const int err = c.fileCalls->probeOpen(path);
  if (err == 0) return;
  const int number = c.fileCalls->openErrorNumber(path, err);
  if (knownBeforeOpen(number)) reportFatal(c, number, kAtOpen);
}

OutputFile& openOutput(Console& c, std::string_view name) {
  // What was printed comes before the file is touched: a failure to show
  // it ends the run with the file as it was.
  flushOutput(c);
  const FileCalls& calls = *c.fileCalls;
  const std::string path = pathFor(c, name);
  const OpenedFile opened = calls.open(path);
  if (opened.fd < 0) {
    reportFatal(c, calls.openErrorNumber(path, opened.error),
                opened.failed == OpenStep::kLock ? kAtLock : kAtOpen);
  }
  int err = 0;
  if (opened.regular && !calls.lock(opened.fd, &err)) {
    int ignored = 0;
    calls.closeDescriptor(opened.fd, &ignored);  // nothing written yet: the lock's failure is told
    reportFatal(c, calls.openErrorNumber(path, err), kAtLock);
  }
  return takeOutputFile(c, opened.fd, opened.regular);
}

OutputFile& takeOutputFile(Console& c, int fd, bool regular) {
  OutputFile& f = c.file;
  f.calls = c.fileCalls;
  f.console = &c;
  f.fd = fd;
  f.regular = regular;
  f.notYetWritten = true;
  f.fill = 0;
  return f;
}

void writeLine(Console& c, OutputFile& f, std::initializer_list<std::string_view> parts) {
  // The parts and the line end go into the buffer, which is written to the
  // disk whenever it is full and a further byte must be stored.
  Failure failure;
  auto put = [&](std::string_view bytes) {
    while (!bytes.empty()) {
      if (f.fill == f.buffer.size() && !flushBuffer(f, &failure)) fail(c, f, failure);
      size_t n = std::min(bytes.size(), f.buffer.size() - f.fill);
      std::memcpy(f.buffer.data() + f.fill, bytes.data(), n);
      f.fill += n;
      bytes.remove_prefix(n);
    }
  };
  for (std::string_view part : parts) put(part);
  put(kLineEnd);
}

void closeOutput(Console& c, OutputFile& f) {
  Failure failure;
  if (f.fd >= 0 && !closeFile(f, &failure)) fail(c, f, failure);
}

void closeQuietly(OutputFile& f) {
  Failure ignored;
  closeFile(f, &ignored);
}
