// The output file's operations as the dialogue and the writer see them: the
// check of the name, the open and the lock, the lines and the close, each
// failure reported where it happened. The buffer and its writes to the disk
// are file_buffer.cc's.

#include "io/output_file.h"

#include <cstdlib>
#include <string>

#include "io/console_state.h"
#include "io/endings.h"
#include "io/file_buffer.h"
#include "io/platform.h"
#include "model/texts.h"

namespace {

/// Reports a failure of the buffer's writes, or acts on the signal that
/// stopped one.
[[noreturn]] void fail(Console& c, OutputFile& f, const FileFailure& failure) {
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

void writeLine(Console& c, OutputFile& f, std::initializer_list<std::string_view> parts) {
  // The parts and the line end go into the buffer, which is written to the
  // disk whenever it is full and a further byte must be stored.
  FileFailure failure;
  for (std::string_view part : parts) {
    if (!addToBuffer(f, part, &failure)) fail(c, f, failure);
  }
  if (!addToBuffer(f, kLineEnd, &failure)) fail(c, f, failure);
}

void closeOutput(Console& c, OutputFile& f) {
  FileFailure failure;
  if (f.fd >= 0 && !closeFile(f, &failure)) fail(c, f, failure);
}
